// The commands, one file each (two for add and edit, which share theirs).
#pragma once

#include "../Command.h"

extern const TCommand kListCommand;
extern const TCommand kShowCommand;
extern const TCommand kSearchCommand;
extern const TCommand kAddCommand;
extern const TCommand kEditCommand;
extern const TCommand kRemoveCommand;
extern const TCommand kMoveCommand;
extern const TCommand kMakeGroupCommand;
extern const TCommand kRemoveGroupCommand;
extern const TCommand kClipCommand;
extern const TCommand kGenerateCommand;
extern const TCommand kCreateDatabaseCommand;
extern const TCommand kEstimateCommand;
extern const TCommand kHealthCommand;
