/*
 * Reads the program's own command line in one pass. Parse walks the arguments, answering at once
 * for help, version or an unknown option, stepping over Qt's window-system options through among
 * and the two tables, and keeping the first non-option as the database path. UsageText and
 * VersionText give the fixed texts printed for those answers.
 */
#include "StartOptions.h"

#include "Version.h"

namespace StartOptions {
namespace {

// Options QGuiApplication and QApplication take for themselves, with and
// without a value; they are removed before the program reads its arguments.
const char* const kQtWithValue[] = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-style",
                                    "-stylesheet", "-session", "-display", "-qwindowgeometry", "-qwindowtitle",
                                    "-qwindowicon", "-geometry", "-title", "-name", "-qmljsdebugger"};
// Qt options that take no value, so the argument after them is not skipped.
const char* const kQtAlone[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

// Three spellings match a table entry: the plain name, the name with one more leading dash, and
// name=VALUE. E.g. "--style" matches the second test, "-style=Fusion" the third.
bool among(const QString& argument, const auto& table) {
  for (const char* name : table) {
    if (argument == QLatin1String(name)) return true;
    // Qt also takes "--style" and "-style=NAME".
    if (argument == QLatin1Char('-') + QLatin1String(name)) return true;
    if (argument.startsWith(QLatin1String(name) + QLatin1Char('='))) return true;
  }
  return false;
}

}  // namespace

TResult Parse(const QStringList& arguments) {
  TResult result;
  bool optionsEnded = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    // A lone "-" is too short to be an option and is taken as a path.
    if (!optionsEnded && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
      if (a == QLatin1String("--")) {
        optionsEnded = true;
      } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
        // The first of help, version or an unknown option decides: "--help --bogus" gives Help,
        // but "--bogus --help" gives UsageError.
        return {TAction::Help, {}, {}};
      } else if (a == QLatin1String("--version")) {
        return {TAction::Version, {}, {}};
      } else if (among(a, kQtWithValue)) {
        // "-style Fusion" also consumes the next argument, whatever it is; when it is the last
        // argument, the loop simply ends.
        if (!a.contains(QLatin1Char('='))) ++i;
      } else if (!among(a, kQtAlone)) {
        return {TAction::UsageError, {}, QStringLiteral("unknown option %1").arg(a)};
      }
      continue;
    }
    // Only the first non-option becomes the path; later ones are passed over. After "--", an
    // argument such as "-x" can be that path.
    if (result.path.isEmpty()) result.path = a;
  }
  return result;
}

QString UsageText() {
  return QStringLiteral(
      "Usage: keyhaven [OPTION]... [DATABASE]\n"
      "Keep the accounts you hold elsewhere in a password database.\n"
      "\n"
      "DATABASE (a .pdb file) becomes the current database; its master password is\n"
      "asked for at once.\n"
      "\n"
      "  -h, --help     show this help and exit\n"
      "      --version  show the version and exit\n"
      "\n"
      "For scripts and terminals see keyhaven-cli(1).\n");
}

QString VersionText() { return QStringLiteral("keyhaven " KH_VERSION "\n"); }

}  // namespace StartOptions
