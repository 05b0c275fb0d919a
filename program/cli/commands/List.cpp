// ls DATABASE [GROUP]: the groups, or the accounts of one group.
#include <QJsonArray>

#include "CommandSupport.h"
#include "Commands.h"
#include "../Output.h"

namespace {

int run(const TArguments& a) {
  TVault vault(a.At(0));
  vault.Open();
  TDM& dm = vault.Data();
  const bool json = a.Has("json");
  QJsonArray list;
  // With DATABASE alone the groups are listed from qryGroups, each as a bare name or as a
  // {"group": name} object; a second argument switches to the accounts of that one group.
  if (a.Count() == 1) {
    dm.qryGroups.Open();
    for (TQuery& g = dm.qryGroups; !g.Eof(); g.Next()) {
      const QString name = g.FieldByName(QStringLiteral("Name")).AsString();
      if (json)
        list.append(QJsonObject{{QStringLiteral("group"), name}});
      else
        Output::Line(name);
    }
  } else {
    const TGroupRef group = vault.Group(a.At(1));
    // The group is selected before qryPasswords is opened, so the loop below walks that group's
    // accounts only; an empty group prints nothing, or [] with --json.
    vault.SelectGroup(group.groupId);
    TQuery& accounts = dm.qryPasswords;
    accounts.Open();
    for (; !accounts.Eof(); accounts.Next()) {
      const QString description = accounts.FieldByName(QStringLiteral("Description")).AsString();
      // Plain output needs only the description, so the other fields are read just for JSON.
      if (!json) {
        Output::Line(description);
        continue;
      }
      TAccountRecord r;
      r.group = group.name;
      r.description = description;
      r.id = accounts.FieldByName(QStringLiteral("ID")).AsString();
      r.url = accounts.FieldByName(QStringLiteral("URL")).AsString();
      r.notes = accounts.FieldByName(QStringLiteral("Notes")).AsString();
      const TField& expires = accounts.FieldByName(QStringLiteral("ExpireDate"));
      const TField& assigned = accounts.FieldByName(QStringLiteral("AssignDate"));
      // A null date leaves the record's date at its default; a set one keeps only its day part.
      if (!expires.IsNull()) r.expires = expires.AsDateTime().date();
      if (!assigned.IsNull()) r.assigned = assigned.AsDateTime().date();
      // false matches show without -s: the tests check that these objects carry no password key.
      list.append(AccountJson(r, false));
    }
  }
  if (json) Output::Json(QJsonDocument(list));
  return 0;
}

}  // namespace

const TCommand kListCommand{
    "ls", "[--json] DATABASE [GROUP]", "List the groups, or the accounts of GROUP.",
    {{0, "json", nullptr, "print JSON"}}, 1, 2, run};
