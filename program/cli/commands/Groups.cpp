// mkgroup DATABASE NAME and rmgroup [-f] DATABASE NAME.
#include "CommandSupport.h"
#include "Commands.h"
#include "../ExitCode.h"
#include "data/AccountRules.h"

namespace {

int make(const TArguments& a) {
  // The name is checked before the vault is opened, so an empty or unfit name fails without asking
  // for the master password.
  const QString name = AccountRules::TrimName(a.At(1));
  if (name.isEmpty()) throw ECliError(Exit::kFailure, QStringLiteral("Please enter a group name!"));
  const QString problem = AccountRules::NameProblem(name, AccountRules::kGroupNameLength, QStringLiteral("group name"));
  if (!problem.isEmpty()) throw ECliError(Exit::kFailure, problem);
  TVault vault(a.At(0));
  vault.Open();
  TDM& dm = vault.Data();
  // The duplicate check runs on qryTemp, leaving qryGroups as it is until the append below.
  TQuery& check = dm.qryTemp;
  check.Close();
  check.setSQL(QString::fromLatin1(AccountRules::kGroupExistsSQL));
  check.ParamByName(QStringLiteral("Name")).setAsString(name);
  check.Open();
  const bool taken = !check.IsEmpty();
  check.Close();
  // An existing name stops the command before anything is written, so MarkChanged is never
  // reached.
  if (taken) throw ECliError(Exit::kFailure, QStringLiteral("Sorry, there is already a group with that name."));
  dm.qryGroups.Open();
  dm.qryGroups.Append();
  dm.qryGroups.FieldByName(QStringLiteral("Name")).setAsString(name);
  dm.qryGroups.Post();
  vault.MarkChanged();
  return 0;
}

int remove(const TArguments& a) {
  TVault vault(a.At(0));
  vault.Open();
  const TGroupRef group = vault.Group(a.At(1));
  // Selecting the group makes it qryGroups's current record, the one Delete removes, and limits
  // qryPasswords to its accounts for the count.
  vault.SelectGroup(group.groupId);
  TDM& dm = vault.Data();
  dm.qryPasswords.Open();
  const int accounts = dm.qryPasswords.RecordCount();
  // Without -f only an empty group is deleted; the message gives the count so the user knows what
  // -f would remove.
  if (accounts > 0 && !a.Has("force"))
    throw ECliError(Exit::kFailure, QStringLiteral("the group %1 holds %2 account(s); give -f to delete them with it")
                                        .arg(group.name)
                                        .arg(accounts));
  // The accounts go with the group through the relation.
  dm.qryGroups.Delete();
  // Marked only after the delete has gone through.
  vault.MarkChanged();
  return 0;
}

}  // namespace

const TCommand kMakeGroupCommand{"mkgroup", "DATABASE NAME", "Add a group.", {}, 2, 2, make};

const TCommand kRemoveGroupCommand{"rmgroup",
                                   "[-f] DATABASE NAME",
                                   "Delete a group (one that holds accounts only with -f, and its accounts with it).",
                                   {{'f', "force", nullptr, "delete the group's accounts too"}},
                                   2,
                                   2,
                                   remove};
