// Parsing a command's words: "--name value", "--name=value", "-x value",
// switches, "--" ending the options; options may stand before or after the
// other arguments.
#include <QTextStream>

#include "Command.h"
#include "ExitCode.h"

namespace {

// Searches the command's options in order and compares each long name as Latin-1. The first match
// wins. Null means no such option, which the constructor turns into a usage error.
const TOption* byLong(const TCommand& command, const QString& name) {
  for (const TOption& o : command.options)
    if (name == QLatin1String(o.longName)) return &o;
  return nullptr;
}

// Options whose shortName is 0 have no short form, so they are skipped and can never match.
const TOption* byShort(const TCommand& command, QChar c) {
  for (const TOption& o : command.options)
    if (o.shortName && c == QLatin1Char(o.shortName)) return &o;
  return nullptr;
}

// Throws a usage error that names the command twice. For command "show" and problem "missing
// arguments", the text is "show: missing arguments" followed by a line telling the user to run the
// command with --help.
[[noreturn]] void usage(const TCommand& command, const QString& problem) {
  throw ECliError(Exit::kUsage, QStringLiteral("%1: %2\nTry 'keyhaven-cli %1 --help'.").arg(
                                    QLatin1String(command.name), problem));
}

}  // namespace

// Makes a single pass over the words. Each word is positional, the "--" terminator, a help
// request, or an option. Every value is stored under the option's long name, so "-u x" and "--user
// x" fill the same entry. Any error throws from inside the loop, so no half-parsed object is ever
// returned.
TArguments::TArguments(const TCommand& command, const QStringList& words) : command_(&command) {
  bool optionsEnded = false;
  for (qsizetype i = 0; i < words.size(); ++i) {
    const QString& word = words[i];
    // A lone "-" has size 1 and counts as positional. After "--", every word is positional, even
    // one that starts with '-'.
    if (optionsEnded || word.size() < 2 || !word.startsWith(QLatin1Char('-'))) {
      positional_ << word;
      continue;
    }
    if (word == QLatin1String("--")) {
      optionsEnded = true;
      continue;
    }
    // Help is checked before any option lookup, so it works for every command even though it is
    // not in the options table.
    if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
      help_ = true;
      continue;
    }
    const TOption* option = nullptr;
    QString value;
    bool valueGiven = false;
    if (word.startsWith(QLatin1String("--"))) {
      const qsizetype eq = word.indexOf(QLatin1Char('='));
      // For "--user=bob", eq is 6 and mid(2, 4) gives "user". Without '=', mid(2, -1) takes the
      // rest of the word.
      const QString name = word.mid(2, eq < 0 ? -1 : eq - 2);
      option = byLong(command, name);
      if (!option) usage(command, QStringLiteral("unknown option --%1").arg(name));
      if (eq >= 0) {
        // Giving "=value" to a switch is an error rather than being ignored. "--user=" gives an
        // empty value that still counts as given.
        if (!option->valueName) usage(command, QStringLiteral("--%1 takes no value").arg(name));
        value = word.mid(eq + 1);
        valueGiven = true;
      }
    } else {
      // Short options cannot be bundled or joined to their value, so "-ab" and "-ubob" are
      // rejected.
      if (word.size() != 2) usage(command, QStringLiteral("unknown option %1").arg(word));
      option = byShort(command, word.at(1));
      if (!option) usage(command, QStringLiteral("unknown option %1").arg(word));
    }
    // The next word is taken as the value even when it starts with '-'. For example, "-p --" makes
    // "--" the value.
    if (option->valueName && !valueGiven) {
      if (i + 1 >= words.size()) usage(command, QStringLiteral("%1 needs a value (%2)").arg(word, QLatin1String(option->valueName)));
      value = words[++i];
    }
    // Switches record an empty string, so Has sees them. Each occurrence appends, so a repeated
    // option keeps every value in order.
    values_[QLatin1String(option->longName)] << value;
  }
  // When help is asked for, the argument counts are not checked, so "cmd --help" works without the
  // required arguments.
  if (help_) return;
  if (positional_.size() < command.minArguments) usage(command, QStringLiteral("missing arguments"));
  // A maxArguments of -1 skips the upper limit.
  if (command.maxArguments >= 0 && positional_.size() > command.maxArguments)
    usage(command, QStringLiteral("too many arguments"));
}

bool TArguments::Has(const char* longName) const { return values_.count(QLatin1String(longName)) > 0; }

QString TArguments::Value(const char* longName, const QString& fallback) const {
  auto it = values_.find(QLatin1String(longName));
  // The list is never empty once the key exists, so last() is defined. For "--n 1 --n 2", the
  // result is "2".
  return it == values_.end() ? fallback : it->second.last();
}

QStringList TArguments::Values(const char* longName) const {
  auto it = values_.find(QLatin1String(longName));
  return it == values_.end() ? QStringList() : it->second;
}

QString CommandUsage(const TCommand& command) {
  QString text;
  QTextStream out(&text);
  out << "Usage: keyhaven-cli " << command.name << ' ' << command.synopsis << '\n' << command.summary << '\n';
  if (!command.options.empty()) out << "\nOptions:\n";
  for (const TOption& o : command.options) {
    // The four spaces match the width of "-x, ", so long names line up whether or not an option
    // has a short form.
    QString names = o.shortName ? QStringLiteral("-%1, ").arg(QLatin1Char(o.shortName)) : QStringLiteral("    ");
    names += QStringLiteral("--") + QLatin1String(o.longName);
    if (o.valueName) names += QLatin1Char(' ') + QLatin1String(o.valueName);
    out << "  " << names.leftJustified(26) << ' ' << o.help << '\n';
  }
  // The help line is appended for every command, after any listed options.
  out << "  " << QStringLiteral("-h, --help").leftJustified(26) << " show this help\n";
  return text;
}
