// keyhaven-cli: the password databases of keyhaven from a terminal or a
// script. keyhaven-cli COMMAND [OPTIONS] DATABASE [ARGS]; see CommandTable.cpp
// for the commands and ExitCode.h for what the exit status means.
#include <cstdio>
#include <memory>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include "CommandTable.h"
#include "ExitCode.h"
#include "Output.h"
#include "Version.h"
#include "data/DataAccess.h"

namespace {

// Built from the command table: each name is padded to ten columns and followed by its summary.
// The exit codes listed here are the ones the tests expect.
QString generalUsage() {
  QString text;
  QTextStream out(&text);
  out << "Usage: keyhaven-cli COMMAND [OPTIONS] DATABASE [ARGS]\n"
         "Reach the accounts of a Keyhaven password database from a terminal or a script.\n"
         "\nCommands:\n";
  for (const TCommand* c : Commands()) out << "  " << QString::fromLatin1(c->name).leftJustified(10) << ' ' << c->summary << '\n';
  out << "\nkeyhaven-cli COMMAND --help shows a command's options.\n"
         "The master password is asked on the terminal, or read from the first line of\n"
         "standard input when that is not a terminal.\n"
         "\nExit status: 0 done, 1 failure, 2 usage, 3 wrong master password,\n"
         "4 account or group not found, 5 database in use by another program.\n";
  return text;
}

// Writes UTF-8 bytes straight to a C stream, so it also works when no application object exists
// yet, as in every call made from main.
void print(std::FILE* stream, const QString& text) { std::fputs(text.toUtf8().constData(), stream); }

// Any one of these variables counts as a display; QT_QPA_PLATFORM also covers platforms such as
// offscreen, which the tests set.
bool displayAvailable() {
  return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
         qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

int runCommand(const TCommand& command, const QStringList& words, int& argc, char** argv) {
  // Arguments are parsed before any application object is built, so usage errors and --help need
  // no display.
  const TArguments arguments(command, words);
  if (arguments.HelpAsked()) {
    print(stdout, CommandUsage(command));
    return Exit::kDone;
  }
  std::unique_ptr<QCoreApplication> app;
  // Only commands flagged needsGui get a QGuiApplication; with no display variable set they fail
  // with exit 1 before Qt's GUI is started.
  if (command.needsGui) {
    if (!displayAvailable())
      throw ECliError(Exit::kFailure, QStringLiteral("%1 needs a display (DISPLAY or WAYLAND_DISPLAY)").arg(QLatin1String(command.name)));
    app = std::make_unique<QGuiApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  app->setApplicationName(QStringLiteral("Keyhaven"));
  return command.run(arguments);
}

}  // namespace

int main(int argc, char* argv[]) {
  QStringList words;
  // argv[0] is skipped, and every word is decoded from the local 8-bit encoding.
  for (int i = 1; i < argc; ++i) words << QString::fromLocal8Bit(argv[i]);
  if (words.isEmpty()) {
    print(stderr, generalUsage());
    return Exit::kUsage;
  }
  const QString first = words.takeFirst();
  if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
    // For "help ls" the ls usage is printed; an unknown name, or none, falls back to the general
    // usage, and both exit 0.
    const TCommand* about = words.isEmpty() ? nullptr : FindCommand(words.first());
    print(stdout, about ? CommandUsage(*about) : generalUsage());
    return Exit::kDone;
  }
  if (first == QLatin1String("--version")) {
    print(stdout, QStringLiteral("keyhaven-cli " KH_VERSION "\n"));
    return Exit::kDone;
  }
  const TCommand* command = FindCommand(first);
  if (!command) {
    print(stderr, QStringLiteral("keyhaven-cli: unknown command %1\n").arg(first) + generalUsage());
    return Exit::kUsage;
  }
  // Every catch below sets its own code.
  int code = Exit::kFailure;
  try {
    code = runCommand(*command, words, argc, argv);
  } catch (const ECliError& e) {
    Output::Note(QStringLiteral("keyhaven-cli: ") + e.message());
    code = e.code();
  } catch (const std::exception& e) {
    Output::Note(QStringLiteral("keyhaven-cli: ") + QString::fromUtf8(e.what()));
    code = Exit::kFailure;
  }
  // Buffered output is flushed before the session closes the engine.
  std::fflush(stdout);
  // The engine ends with the session, after every database has closed.
  TSession::Instance().Close();
  return code;
}
