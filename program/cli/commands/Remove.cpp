// rm DATABASE ACCOUNT: deletes an account.
#include "CommandSupport.h"
#include "Commands.h"

namespace {

int run(const TArguments& a) {
  TVault vault(a.At(0));
  vault.Open();
  // Account resolves GROUP/DESCRIPTION or a unique DESCRIPTION, and SelectAccount puts
  // qryPasswords on that row, so Delete removes it.
  vault.SelectAccount(vault.Account(a.At(1)));
  vault.Data().qryPasswords.Delete();
  vault.MarkChanged();
  return 0;
}

}  // namespace

const TCommand kRemoveCommand{"rm", "DATABASE ACCOUNT", "Delete an account.", {}, 2, 2, run};
