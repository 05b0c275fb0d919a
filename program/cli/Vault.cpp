/*
 * Opens one database file under a session-only engine alias with exclusive access, after reading
 * the master password through SecretInput, and logs every open attempt. The constructor only
 * checks the path, and Open must succeed before any lookup. Account, Group and NewAccountName turn
 * user-typed names into group and account references by running queries on the shared qryFind
 * dataset. SelectGroup and SelectAccount move the current record of qryGroups and qryPasswords.
 * Close, which the destructor also calls, may count a maintenance close and compact the file with
 * the kept password; the password is wiped afterwards.
 */
#include "Vault.h"

#include <QFileInfo>
#include <algorithm>
#include <string>

#include "ExitCode.h"
#include "Output.h"
#include "SecretInput.h"
#include "binding/Bde.h"
#include "data/AccessLog.h"
#include "data/DataAccess.h"
#include "data/DataSetSupport.h"
#include "data/DatabaseConnect.h"
#include "data/DatabaseFiles.h"

namespace {

// The session-only engine alias the command line opens its file under.
constexpr const char* kAlias = "khcli";

// Ends with WHERE, and callers append a condition that uses named parameters. The join gives each
// row its group's name next to the account's description.
const char* const kAccountSelect =
    "SELECT Groups.GroupID, Groups.Name, Passwords.PasswordID, Passwords.Description FROM Groups INNER JOIN "
    "Passwords ON Groups.GroupID = Passwords.GroupID WHERE ";

// Converts the text only to learn whether the conversion succeeds. The converted copy is wiped
// before returning.
bool representable(const QString& text) {
  std::string ansi;
  const bool ok = keyhaven::data::toAnsi(text, ansi);
  keyhaven::data::wipe(ansi);
  return ok;
}

// True when any of the engine error's native codes equals number.
bool hasNative(const EDBEngineError& e, unsigned number) {
  const auto& natives = e.nativeErrors();
  return std::find(natives.begin(), natives.end(), number) != natives.end();
}

// Candidates of one reading of a name that match it exactly, else those
// that match with letter case ignored.
template <typename Key>
std::vector<TAccountRef> closest(const std::vector<TAccountRef>& found, const QString& name, Key key, bool exact) {
  // An exact pass compares case-sensitively and the second pass ignores case, so rows the query
  // returned are filtered again by Qt's comparison of the key.
  std::vector<TAccountRef> out;
  for (const TAccountRef& a : found)
    if (key(a).compare(name, exact ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0) out.push_back(a);
  return out;
}

// Reported as a general failure, with each candidate on its own indented line.
[[noreturn]] void ambiguous(const QString& what, const QString& name, const QStringList& candidates) {
  throw ECliError(Exit::kFailure, QStringLiteral("%1 \"%2\" is ambiguous; it could be:\n  %3")
                                      .arg(what, name, candidates.join(QStringLiteral("\n  "))));
}

}  // namespace

// The path is made absolute first, so the file check, the character check and the later PATH=
// setting all use the same full path. The error message shows the path as the user gave it.
TVault::TVault(const QString& path) : path_(QFileInfo(path).absoluteFilePath()) {
  if (!QFileInfo(path_).isFile()) throw ECliError(Exit::kFailure, QStringLiteral("no database file %1").arg(path));
  if (!representable(path_) || path_.contains(QLatin1Char('"')))
    throw ECliError(Exit::kFailure,
                    QStringLiteral("the path %1 holds characters the engine cannot take (a double quote, or text "
                                   "outside Windows-1252)")
                        .arg(path));
}

// Close runs before the wipe because it may compact the file with password_.
TVault::~TVault() {
  Close();
  SecretInput::Wipe(password_);
}

// Records the attempt under the file's display name. Append may throw, and Open handles that on
// both the success and the failure path.
void TVault::logAttempt(bool success) {
  AccessLog::Append(TDM::DisplayName(path_), success, AccessLog::TSource::CommandLine);
}

// The steps run in this order: read the password, open the session, refuse a stored alias of the
// same name, connect, then log the attempt. Every failure ends in one ECliError that carries an
// exit code.
void TVault::Open() {
  password_ = SecretInput::Read(QStringLiteral("Master password of %1: ").arg(TDM::DisplayName(path_)));
  TSession::Instance().Open();
  // An alias of that name in the engine's stored configuration would win
  // over the session's definition and open another file.
  kbe::DBDesc desc{};
  // desc starts zeroed. A nonzero result or an empty physical name means no stored alias exists.
  if (Bde::DbiGetDatabaseDesc(kAlias, &desc) == 0 && desc.szPhyName[0] != '\0')
    throw ECliError(Exit::kFailure, QStringLiteral("the engine configuration defines an alias \"%1\" of its own; "
                                                   "remove it to use keyhaven-cli")
                                        .arg(QLatin1String(kAlias)));
  TDatabase& db = dm_.DB;
  db.setDatabaseName(QLatin1String(kAlias));
  int code = Exit::kDone;
  QString problem;
  try {
    // With EXCLUSIVE=True, another holder of the file makes the connect fail with the in-use
    // native codes checked below.
    ConnectDatabase(db, password_, {QStringLiteral("PATH=") + path_, QStringLiteral("EXCLUSIVE=True")});
  } catch (const EDBEngineError& e) {
    // The in-use codes are checked before the bad-password code. Any other engine error passes its
    // own message through.
    if (hasNative(e, ConnectFailure::kFileInUse) || hasNative(e, ConnectFailure::kExclusiveLocked)) {
      code = Exit::kInUse;
      problem = QStringLiteral("the database %1 is in use by another program (is it open in Keyhaven?); "
                               "nothing was changed")
                    .arg(path_);
    } else if (hasNative(e, ConnectFailure::kBadPassword)) {
      code = Exit::kWrongPassword;
      problem = QStringLiteral("wrong master password for %1").arg(path_);
    } else {
      code = Exit::kFailure;
      problem = e.message();
    }
  } catch (const EDatabaseError&) {
    // The password holds a character no database password can hold.
    code = Exit::kWrongPassword;
    problem = QStringLiteral("wrong master password for %1").arg(path_);
  } catch (const std::exception& e) {
    code = Exit::kFailure;
    problem = QString::fromUtf8(e.what());
  }
  // Open returns only after a successful connect has also been logged.
  if (code == Exit::kDone) {
    try {
      logAttempt(true);
      return;
    } catch (const std::exception& e) {
      // As in the program: an attempt that cannot be logged does not open.
      db.Close();
      code = Exit::kFailure;
      problem = QString::fromUtf8(e.what());
    }
  }
  // The password is wiped on every failure before the failed attempt is logged. A logging error is
  // added to the message on a new line, so the original exit code is kept.
  SecretInput::Wipe(password_);
  try {
    logAttempt(false);
  } catch (const std::exception& e) {
    problem += QStringLiteral("\n") + QString::fromUtf8(e.what());
  }
  throw ECliError(code, problem);
}

// names and values are parallel lists, and value i binds parameter names[i]. If any value cannot
// be converted, the result is empty at once, which callers read as "not found". qryFind is closed
// before its SQL changes and again after the rows are read.
std::vector<TAccountRef> TVault::accountsWhere(const QString& condition, const QStringList& names,
                                               const QStringList& values) {
  std::vector<TAccountRef> out;
  for (const QString& v : values)
    if (!representable(v)) return out;  // the store holds no such text
  TQuery& q = dm_.qryFind;
  q.Close();
  q.setSQL(QLatin1String(kAccountSelect) + condition);
  for (qsizetype i = 0; i < names.size(); ++i) q.ParamByName(names[i]).setAsString(values[i]);
  q.Open();
  for (; !q.Eof(); q.Next())
    out.push_back({q.FieldByName(QStringLiteral("GroupID")).AsInteger(),
                   q.FieldByName(QStringLiteral("PasswordID")).AsInteger(),
                   q.FieldByName(QStringLiteral("Name")).AsString(),
                   q.FieldByName(QStringLiteral("Description")).AsString()});
  q.Close();
  return out;
}

// Reads the name two ways: whole as a description, and split at each slash into group and
// description. "Mail/Work/Home" tries "Mail" with "Work/Home" and "Mail/Work" with "Home". If both
// passes find nothing, the result is "not found".
TAccountRef TVault::Account(const QString& name) {
  const std::vector<TAccountRef> whole =
      accountsWhere(QStringLiteral("Passwords.Description = :Description"), {QStringLiteral("Description")}, {name});
  std::vector<TAccountRef> qualified;
  for (qsizetype slash = name.indexOf(QLatin1Char('/')); slash >= 0; slash = name.indexOf(QLatin1Char('/'), slash + 1)) {
    const auto part = accountsWhere(QStringLiteral("Groups.Name = :Name AND Passwords.Description = :Description"),
                                    {QStringLiteral("Name"), QStringLiteral("Description")},
                                    {name.left(slash), name.mid(slash + 1)});
    qualified.insert(qualified.end(), part.begin(), part.end());
  }
  const auto byDescription = [](const TAccountRef& a) { return a.description; };
  const auto byName = [](const TAccountRef& a) { return a.Name(); };
  for (bool exact : {true, false}) {
    const auto w = closest(whole, name, byDescription, exact);
    // In each pass, a unique description match wins first. Otherwise a unique qualified match
    // wins, even when several descriptions matched. Candidates that are not unique on either side
    // make the name ambiguous, and only an empty pass lets the case-insensitive pass run.
    if (w.size() == 1) return w.front();
    const auto q = closest(qualified, name, byName, exact);
    if (q.size() == 1) return q.front();
    if (w.empty() && q.empty()) continue;
    QStringList candidates;
    for (const auto* list : {&w, &q})
      for (const TAccountRef& a : *list) candidates << a.Name();
    // The same account reached both ways is listed once.
    candidates.removeDuplicates();
    ambiguous(QStringLiteral("account"), name, candidates);
  }
  throw ECliError(Exit::kNotFound, QStringLiteral("no account %1").arg(name));
}

std::vector<TGroupRef> TVault::groupsNamed(const QString& name) {
  std::vector<TGroupRef> out;
  // A name that cannot be converted yields no groups.
  if (!representable(name)) return out;
  TQuery& q = dm_.qryFind;
  q.Close();
  q.setSQL(QStringLiteral("SELECT GroupID, Name FROM Groups WHERE Name = :Name"));
  q.ParamByName(QStringLiteral("Name")).setAsString(name);
  q.Open();
  for (; !q.Eof(); q.Next())
    out.push_back({q.FieldByName(QStringLiteral("GroupID")).AsInteger(), q.FieldByName(QStringLiteral("Name")).AsString()});
  q.Close();
  return out;
}

// An exact, case-sensitive match returns first, even among several rows. Without one, a single row
// is taken as the query returned it, and several rows are ambiguous.
TGroupRef TVault::Group(const QString& name) {
  const std::vector<TGroupRef> found = groupsNamed(name);
  for (const TGroupRef& g : found)
    if (g.name == name) return g;
  if (found.size() == 1) return found.front();
  if (found.empty()) throw ECliError(Exit::kNotFound, QStringLiteral("no group %1").arg(name));
  QStringList candidates;
  for (const TGroupRef& g : found) candidates << g.name;
  ambiguous(QStringLiteral("group"), name, candidates);
}

// Splits at each slash and keeps every split whose group exists. "Not found" is swallowed, while
// other errors, such as an ambiguous group, propagate. For "A/B/c", if only "A" exists the result
// is group A with description "B/c". If "A/B" also exists, the name is ambiguous.
std::pair<TGroupRef, QString> TVault::NewAccountName(const QString& name) {
  if (!name.contains(QLatin1Char('/')))
    throw ECliError(Exit::kUsage, QStringLiteral("name the new account as GROUP/DESCRIPTION"));
  std::vector<std::pair<TGroupRef, QString>> splits;
  for (qsizetype slash = name.indexOf(QLatin1Char('/')); slash >= 0; slash = name.indexOf(QLatin1Char('/'), slash + 1)) {
    try {
      splits.emplace_back(Group(name.left(slash)), name.mid(slash + 1));
    } catch (const ECliError& e) {
      if (e.code() != Exit::kNotFound) throw;
    }
  }
  if (splits.size() == 1) return splits.front();
  if (splits.empty())
    throw ECliError(Exit::kNotFound, QStringLiteral("no group for %1 (create it with mkgroup)").arg(name));
  QStringList candidates;
  for (const auto& [group, description] : splits)
    candidates << QStringLiteral("group \"%1\", description \"%2\"").arg(group.name, description);
  ambiguous(QStringLiteral("the name"), name, candidates);
}

// Keeps only the description matches whose group id equals groupId. A description that cannot be
// converted yields an empty list.
std::vector<TAccountRef> TVault::AccountsIn(int groupId, const QString& description) {
  std::vector<TAccountRef> out;
  for (const TAccountRef& a : accountsWhere(QStringLiteral("Passwords.Description = :Description"),
                                            {QStringLiteral("Description")}, {description}))
    if (a.groupId == groupId) out.push_back(a);
  return out;
}

// Opens qryGroups on first use and moves its current record to the group.
void TVault::SelectGroup(int groupId) {
  TQuery& groups = dm_.qryGroups;
  if (!groups.Active()) groups.Open();
  if (!groups.Locate(QStringLiteral("GroupID"), groupId))
    throw ECliError(Exit::kNotFound, QStringLiteral("the group is gone"));
}

// Positions qryGroups on the account's group first, then moves qryPasswords to the account by its
// id.
void TVault::SelectAccount(const TAccountRef& account) {
  SelectGroup(account.groupId);
  TQuery& accounts = dm_.qryPasswords;
  if (!accounts.Active()) accounts.Open();
  if (!accounts.Locate(QStringLiteral("PasswordID"), account.passwordId))
    throw ECliError(Exit::kNotFound, QStringLiteral("no account %1").arg(account.Name()));
}

// Does nothing when not connected. Only a run that changed something counts a maintenance close.
// Errors are printed as notes and never thrown, and the connection is closed before any compacting
// of the file.
void TVault::Close() noexcept {
  if (!dm_.DB.Connected()) return;
  bool compact = false;
  try {
    if (changed_) {
      if (!dm_.qryOptions.Active()) dm_.qryOptions.Open();
      compact = CountCloseForMaintenance(dm_.qryOptions);
    }
  } catch (const std::exception& e) {
    Output::Note(QStringLiteral("keyhaven-cli: %1").arg(QString::fromUtf8(e.what())));
  }
  dm_.DB.Close();
  if (!compact) return;
  try {
    const QString result = CompactDatabaseFile(path_, password_);
    // Only a result that starts with "Error" is reported. Any other result is silent.
    if (result.left(5) == QStringLiteral("Error")) Output::Note(QStringLiteral("keyhaven-cli: ") + result);
  } catch (const std::exception& e) {
    Output::Note(QStringLiteral("keyhaven-cli: compacting failed: %1").arg(QString::fromUtf8(e.what())));
  }
}
