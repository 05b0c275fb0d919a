// Every command keyhaven-cli knows, in the order --help lists them.
#pragma once

#include <vector>

#include "Command.h"

const std::vector<const TCommand*>& Commands();
const TCommand* FindCommand(const QString& name);
