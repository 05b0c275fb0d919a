/*
 * Shared helpers for the commands: reading one account's record by its id, turning dates to and
 * from command-line text, building an account's JSON, generating a password from options over
 * kh.ini's saved settings, and writing add and edit options into qryPasswords. ReadAccount works
 * through qryFind, so qryPasswords keeps its current record and state; WriteAccountFields instead
 * needs qryPasswords already in insert or edit state. NewAccountPassword is meant to run first,
 * and its result is passed to WriteAccountFields. Every bad option ends in ECliError with the
 * usage exit code, through usage().
 */
#include "CommandSupport.h"

#include <QDateTime>

#include "../ExitCode.h"
#include "../SecretInput.h"
#include "data/AccountRules.h"
#include "data/GeneratorSettings.h"
#include "data/PasswordGenerator.h"
#include "data/WordList.h"

namespace {

// Passwords.ID is the login ID (the --username option writes it); the join supplies the group's
// name, and :PasswordID is bound by ReadAccount.
const char* const kRecordSelect =
    "SELECT Groups.Name, Passwords.Description, Passwords.ID, Passwords.Password, Passwords.URL, Passwords.Notes, "
    "Passwords.ExpireDate, Passwords.AssignDate FROM Groups INNER JOIN Passwords ON Groups.GroupID = "
    "Passwords.GroupID WHERE Passwords.PasswordID = :PasswordID";

// A null field gives an invalid QDate, which DateText turns into an empty text and AccountJson
// into JSON null.
QDate dateOf(const TField& field) { return field.IsNull() ? QDate() : field.AsDateTime().date(); }

// Marked noreturn so choice and ParseDate can end with it and need no return statement after it.
[[noreturn]] void usage(const QString& problem) { throw ECliError(Exit::kUsage, problem); }

// An option matches by name or by index, trimmed and lowercased: " Upper " and "2" both give 2 for
// --case; the index is passed on as the generator's setting, so the list order is the setting's
// order. Without the option, the fallback comes back unchanged.
int choice(const TArguments& arguments, const char* option, const QStringList& names, int fallback) {
  if (!arguments.Has(option)) return fallback;
  const QString value = arguments.Value(option).trimmed().toLower();
  for (int i = 0; i < names.size(); ++i)
    if (value == names[i] || value == QString::number(i)) return i;
  usage(QStringLiteral("--%1 takes one of: %2").arg(QLatin1String(option), names.join(QStringLiteral(", "))));
}

// Giving both the on and the off switch is a usage error rather than letting one win.
bool classSwitch(const TArguments& arguments, const char* on, const char* off, bool fallback) {
  if (arguments.Has(on) && arguments.Has(off))
    usage(QStringLiteral("--%1 and --%2 contradict each other").arg(QLatin1String(on), QLatin1String(off)));
  if (arguments.Has(on)) return true;
  if (arguments.Has(off)) return false;
  return fallback;
}

}  // namespace

TAccountRecord ReadAccount(TVault& vault, const TAccountRef& account) {
  TQuery& q = vault.Data().qryFind;
  // Closed first because qryFind is shared; it is closed again after reading so no query stays
  // open on it.
  q.Close();
  q.setSQL(QLatin1String(kRecordSelect));
  q.ParamByName(QStringLiteral("PasswordID")).setAsInteger(account.passwordId);
  q.Open();
  // No row right after Open means the account is no longer in the file.
  if (q.Eof()) throw ECliError(Exit::kNotFound, QStringLiteral("no account %1").arg(account.Name()));
  TAccountRecord r;
  r.group = q.FieldByName(QStringLiteral("Name")).AsString();
  r.description = q.FieldByName(QStringLiteral("Description")).AsString();
  r.id = q.FieldByName(QStringLiteral("ID")).AsString();
  r.password = q.FieldByName(QStringLiteral("Password")).AsString();
  r.url = q.FieldByName(QStringLiteral("URL")).AsString();
  r.notes = q.FieldByName(QStringLiteral("Notes")).AsString();
  r.expires = dateOf(q.FieldByName(QStringLiteral("ExpireDate")));
  r.assigned = dateOf(q.FieldByName(QStringLiteral("AssignDate")));
  q.Close();
  return r;
}

QString DateText(const QDate& date) { return date.isValid() ? date.toString(Qt::ISODate) : QString(); }

std::optional<QDate> ParseDate(const QString& text, const char* option) {
  const QString t = text.trimmed();
  // An empty text or "never" (any case) gives an invalid QDate, meaning no date; every path either
  // returns or throws, so callers may dereference the result, as WriteAccountFields does.
  if (t.isEmpty() || t.compare(QLatin1String("never"), Qt::CaseInsensitive) == 0) return QDate();
  // Formats are tried in order and the whole text must fit one; "M/d/yyyy" takes single-digit
  // months and days, and an impossible day fails all three.
  for (const char* format : {"yyyy-MM-dd", "MM/dd/yyyy", "M/d/yyyy"}) {
    const QDate date = QDate::fromString(t, QLatin1String(format));
    if (date.isValid()) return date;
  }
  usage(QStringLiteral("--%1: \"%2\" is not a date (use yyyy-mm-dd)").arg(QLatin1String(option), text));
}

// Missing dates become JSON null, not an empty string; the password key is present only when asked
// for.
QJsonObject AccountJson(const TAccountRecord& r, bool withPassword) {
  QJsonObject o{{QStringLiteral("group"), r.group},
                {QStringLiteral("description"), r.description},
                {QStringLiteral("id"), r.id},
                {QStringLiteral("url"), r.url},
                {QStringLiteral("notes"), r.notes},
                {QStringLiteral("expires"), r.expires.isValid() ? QJsonValue(DateText(r.expires)) : QJsonValue()},
                {QStringLiteral("assigned"), r.assigned.isValid() ? QJsonValue(DateText(r.assigned)) : QJsonValue()}};
  if (withPassword) o.insert(QStringLiteral("password"), r.password);
  return o;
}

const std::vector<TOption>& GeneratorOptions() {
  static const std::vector<TOption> options = {
    {'w', "words", nullptr, "a password made of words (else of random characters)"},
    {0, "pattern", "PATTERN", "words: word-digit, word-digit-word or word"},
    {'L', "length", "N", "random: the number of characters (1 to 99)"},
    {0, "case", "CASE", "random: letters lower, mixed or upper"},
    {0, "letters", nullptr, "random: use letters"},
    {0, "no-letters", nullptr, "random: no letters"},
    {0, "numbers", nullptr, "random: use digits"},
    {0, "no-numbers", nullptr, "random: no digits"},
    {0, "special", nullptr, "random: use special characters"},
    {0, "no-special", nullptr, "random: no special characters"},
  };
  return options;
}

QString GeneratePassword(const TArguments& arguments, double* bits) {
  // The saved settings fill in whatever the options leave open; each value_or below is the default
  // for when kh.ini has no value either.
  const Generator::TSettings saved = Generator::ReadSettings();
  Generator::TSystemRandom random;
  // With --words the random-character options (length, case, classes) are not read at all.
  if (arguments.Has("words")) {
    const int pattern = choice(arguments, "pattern",
                               {QStringLiteral("word-digit"), QStringLiteral("word-digit-word"), QStringLiteral("word")},
                               saved.pattern.value_or(Generator::wpWordDigit));
    const QStringList& words = WordList::Load();
    // The strength is derived from the word list's size and the pattern; bits may be null when the
    // caller needs no rating.
    if (bits) *bits = Generator::WordPasswordBits(static_cast<int>(words.size()), pattern);
    return Generator::MakeWordPassword(words, pattern, random);
  }
  // Six characters when neither --length nor kh.ini gives a length.
  int length = saved.length.value_or(6);
  if (arguments.Has("length")) {
    bool ok = false;
    length = arguments.Value("length").toInt(&ok);
    // A non-number or a value outside kMinLength..kMaxLength is a usage error.
    if (!ok || length < Generator::kMinLength || length > Generator::kMaxLength)
      usage(QStringLiteral("--length takes a number from %1 to %2").arg(Generator::kMinLength).arg(Generator::kMaxLength));
  }
  const int letterCase = choice(arguments, "case", {QStringLiteral("lower"), QStringLiteral("mixed"), QStringLiteral("upper")},
                                saved.letterCase.value_or(Generator::lcLower));
  Generator::TCharClasses classes;
  // For each class an explicit switch overrides the saved setting, which otherwise stays.
  classes.letters = classSwitch(arguments, "letters", "no-letters", saved.classes.letters);
  classes.numbers = classSwitch(arguments, "numbers", "no-numbers", saved.classes.numbers);
  classes.special = classSwitch(arguments, "special", "no-special", saved.classes.special);
  // Turning every class off, e.g. --no-letters --no-numbers --no-special, is rejected before
  // anything is generated.
  if (!classes.any()) usage(QStringLiteral("Please specify any combination of letters, numbers or special characters"));
  if (bits) *bits = Generator::RandomPasswordBits(classes, letterCase, length);
  return Generator::MakeRandomPassword(classes, letterCase, length, random);
}

const std::vector<TOption>& AccountFieldOptions() {
  // Built once; the field options come first and the generator options after them, which is the
  // order their help lists them in.
  static const std::vector<TOption> options = Join(
    {
        {'u', "username", "ID", "the login ID"},
        {0, "url", "URL", "the web address"},
        {0, "notes", "TEXT", "the notes"},
        {0, "expires", "DATE", "the date the password expires (yyyy-mm-dd; \"never\" for none)"},
        {'p', "password-prompt", nullptr, "ask for the account's password (piped: the line after the master password)"},
        {'g', "generate", nullptr, "generate the account's password (with the generator options below)"},
    },
    GeneratorOptions());
  return options;
}

// -p and -g exclude each other; nullopt means the account's password field is not touched.
std::optional<QString> NewAccountPassword(const TArguments& arguments) {
  if (arguments.Has("password-prompt") && arguments.Has("generate"))
    usage(QStringLiteral("-p and -g contradict each other"));
  if (arguments.Has("password-prompt"))
    return SecretInput::ReadNew(QStringLiteral("Password of the account: "), QStringLiteral("Once more: "));
  if (arguments.Has("generate")) return GeneratePassword(arguments, nullptr);
  return std::nullopt;
}

void WriteAccountFields(TVault& vault, const TArguments& arguments, const std::optional<QString>& password) {
  TQuery& accounts = vault.Data().qryPasswords;
  // Only options that were given are written; an option given with an empty value writes an empty
  // text, clearing that field.
  const auto text = [&](const char* option, const char* field) {
    if (arguments.Has(option)) accounts.FieldByName(QLatin1String(field)).setAsString(arguments.Value(option));
  };
  text("username", "ID");
  text("url", "URL");
  text("notes", "Notes");
  if (password) accounts.FieldByName(QStringLiteral("Password")).setAsString(*password);
  if (arguments.Has("expires")) {
    // The dereference relies on ParseDate returning or throwing; a date is stored at midnight, and
    // "never" or an empty text clears the field to null.
    const QDate date = *ParseDate(arguments.Value("expires"), "expires");
    TField& field = accounts.FieldByName(QStringLiteral("ExpireDate"));
    if (date.isValid())
      field.setAsDateTime(QDateTime(date, QTime(0, 0)));
    else
      field.Clear();
  }
}

// `first` is taken by value, so the result is that copy with `second` appended.
std::vector<TOption> Join(std::vector<TOption> first, const std::vector<TOption>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}
