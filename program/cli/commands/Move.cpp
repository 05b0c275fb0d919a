// mv DATABASE ACCOUNT GROUP: moves an account to another group, as the
// account list's Transfer menu does.
#include "CommandSupport.h"
#include "Commands.h"
#include "../ExitCode.h"

namespace {

int run(const TArguments& a) {
  TVault vault(a.At(0));
  vault.Open();
  const TAccountRef account = vault.Account(a.At(1));
  const TGroupRef group = vault.Group(a.At(2));
  if (group.groupId == account.groupId) return 0;
  if (!vault.AccountsIn(group.groupId, account.description).empty())
    throw ECliError(Exit::kFailure,
                    QStringLiteral("there is already an account %1/%2").arg(group.name, account.description));
  vault.SelectAccount(account);
  TQuery& accounts = vault.Data().qryPasswords;
  accounts.Edit();
  accounts.FieldByName(QStringLiteral("GroupID")).setAsInteger(group.groupId);
  accounts.Post();
  vault.MarkChanged();
  return 0;
}

}  // namespace

const TCommand kMoveCommand{"mv", "DATABASE ACCOUNT GROUP", "Move an account to another group.", {}, 3, 3, run};
