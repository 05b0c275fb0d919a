// The options of the keyhaven program itself, read before anything else
// runs: --help and --version answer and end the program before settings,
// the current file, the single-instance lock or a running copy are touched;
// any other option starting with '-' is a usage error; the first other
// argument is the path of a database file.
#pragma once

#include <QString>
#include <QStringList>

namespace StartOptions {

enum class TAction { Run, Help, Version, UsageError };

struct TResult {
  TAction action = TAction::Run;
  // Run: the database file named on the command line (empty for none).
  QString path;
  // UsageError: what was wrong.
  QString problem;
};

// `arguments` without the program name. Qt's own window-system options
// (-platform NAME, -style NAME, -reverse, ...) are let through for Qt; "--"
// ends the options, so a file whose name starts with '-' can be given.
TResult Parse(const QStringList& arguments);

// The text of --help (also printed, on standard error, after a usage error).
QString UsageText();
// The text of --version: "keyhaven " + the version.
QString VersionText();

}  // namespace StartOptions
