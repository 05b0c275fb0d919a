// A command of keyhaven-cli: its name, arguments, options and the function
// that runs it. The commands are listed in one table (CommandTable.cpp);
// each lives in a file of its own under commands/.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

struct TOption {
  char shortName = 0;             // 0 for none
  const char* longName = nullptr;  // without the leading "--"
  const char* valueName = nullptr;  // null: a switch without a value
  const char* help = "";
};

class TArguments;

struct TCommand {
  const char* name;
  const char* synopsis;  // what follows the name in the usage line
  const char* summary;   // one line for the command list
  std::vector<TOption> options;
  int minArguments;
  int maxArguments;  // -1: any number
  int (*run)(const TArguments& arguments);
  // Needs a window-system connection (the clipboard).
  bool needsGui = false;
};

// A command line parsed against its command's options: the switches and
// values given (by long name) and the other arguments in order.
class TArguments {
 public:
  TArguments(const TCommand& command, const QStringList& words);

  const TCommand& Command() const noexcept { return *command_; }
  bool Has(const char* longName) const;
  // The last value given for the option, or `fallback`.
  QString Value(const char* longName, const QString& fallback = {}) const;
  // Every value given for the option, in order.
  QStringList Values(const char* longName) const;
  const QStringList& Positional() const noexcept { return positional_; }
  const QString& At(int index) const { return positional_.at(index); }
  int Count() const noexcept { return static_cast<int>(positional_.size()); }
  bool HelpAsked() const noexcept { return help_; }

 private:
  const TCommand* command_;
  std::map<QString, QStringList> values_;
  QStringList positional_;
  bool help_ = false;
};

// The usage text of one command (its synopsis, summary and options).
QString CommandUsage(const TCommand& command);
