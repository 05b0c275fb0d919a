// show DATABASE ACCOUNT: an account's fields, the password masked unless -s.
#include <QJsonObject>

#include "CommandSupport.h"
#include "Commands.h"
#include "../ExitCode.h"
#include "../Output.h"
#include "../SecretInput.h"

namespace {

// Printed in place of the password without -s; its length never depends on the password.
constexpr const char* kMask = "********";

// One printable field. Its index in kFields is the number valueOf switches on, so the two orders
// must stay in step.
struct TFieldName {
  const char* name;         // as printed
  const char* const* also;  // other names -a accepts
};

// Each alias list ends with nullptr, where fieldIndex's inner loop stops; kNone is a list with no
// aliases.
const char* const kNone[] = {nullptr};
const char* const kDescriptionNames[] = {"title", nullptr};
const char* const kIdNames[] = {"username", "login", nullptr};
const char* const kExpiresNames[] = {"expiredate", nullptr};
const char* const kAssignedNames[] = {"assigndate", nullptr};

// The printing order, which is also valueOf's case numbers: Group is 0 and Assigned is 7, the
// default case.
const TFieldName kFields[] = {{"Group", kNone},        {"Description", kDescriptionNames}, {"ID", kIdNames},
                              {"Password", kNone},     {"URL", kNone},                     {"Notes", kNone},
                              {"Expires", kExpiresNames}, {"Assigned", kAssignedNames}};

QString valueOf(const TAccountRecord& r, int field, bool showPassword) {
  switch (field) {
    case 0: return r.group;
    case 1: return r.description;
    case 2: return r.id;
    // Only the password depends on -s; without it the fixed mask is returned.
    case 3: return showPassword ? r.password : QString::fromLatin1(kMask);
    case 4: return r.url;
    case 5: return r.notes;
    case 6: return DateText(r.expires);
    default: return DateText(r.assigned);
  }
}

// Compares case-insensitively with the printed name, then with its aliases; for example "login"
// and "Username" both give 2, ID. An unknown name throws a usage error that lists the valid
// fields.
int fieldIndex(const QString& name) {
  for (int i = 0; i < static_cast<int>(std::size(kFields)); ++i) {
    if (name.compare(QLatin1String(kFields[i].name), Qt::CaseInsensitive) == 0) return i;
    for (const char* const* other = kFields[i].also; *other; ++other)
      if (name.compare(QLatin1String(*other), Qt::CaseInsensitive) == 0) return i;
  }
  throw ECliError(Exit::kUsage, QStringLiteral("show: no field %1 (Group, Description, ID, Password, URL, Notes, "
                                               "Expires, Assigned)")
                                    .arg(name));
}

int run(const TArguments& a) {
  // The fields asked for are checked before the password is.
  std::vector<int> asked;
  for (const QString& name : a.Values("attribute"))
    asked.push_back(fieldIndex(name));
  TVault vault(a.At(0));
  vault.Open();
  // ReadAccount copies the row, password included, into r, and the vault is closed right after, so
  // output runs with no open database.
  TAccountRecord r = ReadAccount(vault, vault.Account(a.At(1)));
  vault.Close();
  const bool show = a.Has("show-protected");
  // --json wins over -a. The whole account is printed, and the password appears only with -s.
  if (a.Has("json")) {
    QJsonObject o = AccountJson(r, show);
    Output::Json(QJsonDocument(o));
  } else if (!asked.empty()) {
    // -a prints bare values, one per line, in the order given and with repeats kept; an empty
    // value prints an empty line, as "show -a expires" does for an account that never expires.
    for (int field : asked) Output::Line(valueOf(r, field, show));
  } else {
    for (int i = 0; i < static_cast<int>(std::size(kFields)); ++i)
      Output::Line(QLatin1String(kFields[i].name) + QStringLiteral(": ") + valueOf(r, i, show));
  }
  // After printing, the password copy held in r is wiped.
  SecretInput::Wipe(r.password);
  return 0;
}

}  // namespace

const TCommand kShowCommand{"show",
                            "[-s] [-a FIELD]... [--json] DATABASE ACCOUNT",
                            "Show an account (named GROUP/DESCRIPTION, or DESCRIPTION when unique).",
                            {{'s', "show-protected", nullptr, "show the password instead of ********"},
                             {'a', "attribute", "FIELD", "print only this field, bare (may be repeated)"},
                             {0, "json", nullptr, "print JSON (the password only with -s)"}},
                            2,
                            2,
                            run};
