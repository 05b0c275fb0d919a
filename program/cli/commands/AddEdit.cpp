// add DATABASE GROUP/DESCRIPTION and edit DATABASE ACCOUNT: a new account,
// or new values for one, written through the data module's accounts (its
// after-insert and before-post rules apply).
#include <QDateTime>
#include <algorithm>

#include "CommandSupport.h"
#include "Commands.h"
#include "../ExitCode.h"
#include "../SecretInput.h"
#include "data/AccountRules.h"

namespace {

// A description as the program's dialogs take it: trimmed, not empty, short
// enough and in Windows-1252; unique within its group here, so that
// GROUP/DESCRIPTION names one account.
QString checkedDescription(TVault& vault, const QString& typed, int groupId, int exceptPasswordId) {
  // The trimmed text is what gets checked and returned, so the emptiness test, the length and
  // character check and the duplicate lookup all see the value that is later stored.
  const QString text = AccountRules::TrimName(typed);
  if (text.isEmpty()) throw ECliError(Exit::kFailure, QStringLiteral("Please enter a description!"));
  const QString problem = AccountRules::NameProblem(text, AccountRules::kDescriptionLength, QStringLiteral("description"));
  if (!problem.isEmpty()) throw ECliError(Exit::kFailure, problem);
  // AccountsIn ignores letter case, so "Mail" clashes with "mail"; `exceptPasswordId` lets edit
  // keep or recase its own account's description, while add passes -1 so any match counts.
  for (const TAccountRef& a : vault.AccountsIn(groupId, text))
    if (a.passwordId != exceptPasswordId)
      throw ECliError(Exit::kFailure, QStringLiteral("there is already an account %1").arg(a.Name()));
  return text;
}

int add(const TArguments& a) {
  // The '/' is checked before the vault is opened, so a malformed name fails with a usage error
  // and no master-password prompt.
  if (!a.At(1).contains(QLatin1Char('/')))
    throw ECliError(Exit::kUsage, QStringLiteral("add: name the new account as GROUP/DESCRIPTION"));
  TVault vault(a.At(0));
  vault.Open();
  // NewAccountName chooses the split whose group exists, so the description part may still contain
  // '/'.
  const auto [group, typed] = vault.NewAccountName(a.At(1));
  const QString description = checkedDescription(vault, typed, group.groupId, -1);
  // The password is asked for or generated before any record is appended, so a mismatched prompt
  // or a bad generator option leaves no half-made record.
  std::optional<QString> password = NewAccountPassword(a);
  TQuery& accounts = vault.Data().qryPasswords;
  // The group has to be current before Append: qryPasswords is the detail of qryGroups, and the
  // new record takes its group through that link.
  vault.SelectGroup(group.groupId);
  // SelectGroup may already have opened the detail query; it is opened here only when it has not
  // been.
  if (!accounts.Active()) accounts.Open();
  accounts.Append();
  accounts.FieldByName(QStringLiteral("Description")).setAsString(description);
  // Only a new account gets AssignDate; edit leaves it as it was.
  accounts.FieldByName(QStringLiteral("AssignDate")).setAsDateTime(QDateTime::currentDateTime());
  WriteAccountFields(vault, a, password);
  // The local copy is wiped once the field holds the value; Post writes the field's copy.
  if (password) SecretInput::Wipe(*password);
  accounts.Post();
  // MarkChanged comes only after a successful Post, so a throw on the way leaves the close without
  // the maintenance step.
  vault.MarkChanged();
  return 0;
}

int edit(const TArguments& a) {
  // The options that change something: --title is edit's own, the rest come from
  // AccountFieldOptions; generator options alone, such as --length, do not count because they only
  // shape -g.
  static const char* const kChanges[] = {"title", "username", "url", "notes", "expires", "password-prompt", "generate"};
  if (std::none_of(std::begin(kChanges), std::end(kChanges), [&](const char* o) { return a.Has(o); }))
    throw ECliError(Exit::kUsage, QStringLiteral("edit: nothing to change\nTry 'keyhaven-cli edit --help'."));
  TVault vault(a.At(0));
  vault.Open();
  const TAccountRef account = vault.Account(a.At(1));
  QString description;
  // The new title is checked within the account's own group, leaving the account itself out.
  if (a.Has("title")) description = checkedDescription(vault, a.Value("title"), account.groupId, account.passwordId);
  std::optional<QString> password = NewAccountPassword(a);
  vault.SelectAccount(account);
  TQuery& accounts = vault.Data().qryPasswords;
  accounts.Edit();
  // An empty description means no --title was given, since checkedDescription never returns an
  // empty text.
  if (!description.isEmpty()) accounts.FieldByName(QStringLiteral("Description")).setAsString(description);
  WriteAccountFields(vault, a, password);
  if (password) SecretInput::Wipe(*password);
  accounts.Post();
  vault.MarkChanged();
  return 0;
}

}  // namespace

// The two 2s are the smallest and largest number of positional arguments: exactly DATABASE and
// GROUP/DESCRIPTION.
const TCommand kAddCommand{"add",
                           "[OPTIONS] DATABASE GROUP/DESCRIPTION",
                           "Add an account to an existing group.",
                           AccountFieldOptions(),
                           2,
                           2,
                           add};

const TCommand kEditCommand{"edit",
                            "[OPTIONS] DATABASE ACCOUNT",
                            "Change an account's fields.",
                            Join({{'t', "title", "DESCRIPTION", "a new description"}}, AccountFieldOptions()),
                            2,
                            2,
                            edit};
