// The command table. A new command is a file under commands/ defining a
// TCommand, declared in commands/Commands.h and listed here (and in
// CMakeLists.txt).
#include "CommandTable.h"

#include "commands/Commands.h"

const std::vector<const TCommand*>& Commands() {
  static const std::vector<const TCommand*> table = {
      &kListCommand,     &kShowCommand,      &kSearchCommand,      &kAddCommand,
      &kEditCommand,     &kRemoveCommand,    &kMoveCommand,        &kMakeGroupCommand,
      &kRemoveGroupCommand, &kClipCommand,   &kGenerateCommand,    &kCreateDatabaseCommand,
      &kEstimateCommand,  &kHealthCommand,
  };
  return table;
}

const TCommand* FindCommand(const QString& name) {
  for (const TCommand* c : Commands())
    if (name == QLatin1String(c->name)) return c;
  return nullptr;
}
