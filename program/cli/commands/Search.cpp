// search DATABASE TEXT: the accounts the program's Find lists for TEXT with
// the scope "All" (every field of the account and its group's name).
#include <QJsonArray>
#include <algorithm>

#include "CommandSupport.h"
#include "Commands.h"
#include "../ExitCode.h"
#include "../Output.h"
#include "data/AccountRules.h"
#include "data/FindStatement.h"

namespace {

int run(const TArguments& a) {
  // TrimName runs first; a text it leaves empty fails with Exit::kUsage (exit 2) before the vault
  // is opened, so no master password is read.
  const QString text = AccountRules::TrimName(a.At(1));
  if (text.isEmpty()) throw ECliError(Exit::kUsage, QStringLiteral("search: the text is empty"));
  TVault vault(a.At(0));
  vault.Open();
  std::vector<TAccountRecord> found;
  // A text outside Windows-1252 cannot be in the store: nothing is found.
  if (AccountRules::NameProblem(text, static_cast<int>(text.size()), QString()).isEmpty()) {
    TQuery& q = vault.Data().qryFind;
    // qryFind is closed before its SQL is replaced, and closed again once its rows are copied into
    // found.
    q.Close();
    q.setSQL(FindStatement::Build(text, FindStatement::fsAll));
    q.Open();
    for (; !q.Eof(); q.Next()) {
      TAccountRecord r;
      r.group = q.FieldByName(QStringLiteral("Name")).AsString();
      r.description = q.FieldByName(QStringLiteral("Description")).AsString();
      r.id = q.FieldByName(QStringLiteral("ID")).AsString();
      r.url = q.FieldByName(QStringLiteral("URL")).AsString();
      r.notes = q.FieldByName(QStringLiteral("Notes")).AsString();
      found.push_back(std::move(r));
    }
    q.Close();
  }
  // The vault closes as soon as the rows are copied, so sorting and printing need no open
  // database.
  vault.Close();
  // Rows are ordered by group, then description, both compared locale-aware; for example
  // "Mail/Work" sorts before "Misc Accounts/Work" because "Mail" comes before "Misc". stable_sort
  // keeps the query's order for equal pairs.
  std::stable_sort(found.begin(), found.end(), [](const TAccountRecord& x, const TAccountRecord& y) {
    const int byGroup = x.group.localeAwareCompare(y.group);
    return byGroup != 0 ? byGroup < 0 : x.description.localeAwareCompare(y.description) < 0;
  });
  if (a.Has("json")) {
    QJsonArray list;
    for (const TAccountRecord& r : found) {
      QJsonObject o = AccountJson(r, false);
      // No dates are read from qryFind, so the expires and assigned keys are removed from
      // AccountJson's object.
      o.remove(QStringLiteral("expires"));
      o.remove(QStringLiteral("assigned"));
      list.append(o);
    }
    Output::Json(QJsonDocument(list));
  } else {
    // The text form is GROUP/DESCRIPTION, the same name that show, rm and mv accept.
    for (const TAccountRecord& r : found) Output::Line(r.group + QLatin1Char('/') + r.description);
  }
  return 0;
}

}  // namespace

// Exactly two positional arguments, DATABASE and TEXT.
const TCommand kSearchCommand{"search",
                              "[--json] DATABASE TEXT",
                              "Find the accounts whose group, description, ID, password, web address or notes "
                              "hold TEXT (* and # are wildcards, as in Find).",
                              {{0, "json", nullptr, "print JSON"}},
                              2,
                              2,
                              run};
