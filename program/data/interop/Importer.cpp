// Everything is fitted first (no store involved), then written in one
// transaction through queries of the module's own connection; the module's
// data sets are read again afterwards, whether the import was committed or
// rolled back.
#include "Importer.h"

#include <QHash>
#include <QSet>
#include <vector>

#include "../AccountRules.h"
#include "../DataModule.h"

namespace interop {

namespace {

// The identity used for duplicate detection: the group id plus four fields joined with U+001F, so
// ("ab","c") and ("a","bc") give different keys. Notes and dates are not part of it, so accounts
// that differ only there count as duplicates. Text is compared exactly, case included.
QString accountKey(int groupId, const QString& description, const QString& login, const QString& password,
                   const QString& url) {
  const QChar sep(u'\x1f');
  return QString::number(groupId) + sep + description + sep + login + sep + password + sep + url;
}

// An empty value leaves the field as Append left it rather than writing an empty string.
void setText(TQuery& query, const char* name, const QString& value) {
  if (!value.isEmpty()) query.FieldByName(QString::fromLatin1(name)).setAsString(value);
}

void setDate(TQuery& query, const char* name, const QDate& value) {
  // Dates are stored at midnight; an invalid date leaves the field untouched.
  if (value.isValid()) query.FieldByName(QString::fromLatin1(name)).setAsDateTime(QDateTime(value, QTime(0, 0)));
}

// Only data sets that are open are refreshed.
void readModuleAgain(TDM& dm) {
  if (dm.qryGroups.Active()) dm.qryGroups.Refresh();
  if (dm.qryPasswords.Active()) dm.qryPasswords.Refresh();
}

}  // namespace

// Fits every account before the store is touched, then creates groups and appends accounts inside
// one transaction. Any exception, including cancellation, rolls everything back.
ImportSummary ImportAccounts(TDM& dm, const ImportSource& source, const ImportOptions& options,
                             const ImportProgress& progress) {
  if (!dm.DB.Connected()) throw EImportError(QStringLiteral("No database is open to import into."));
  dm.qryPasswords.CheckBrowseMode();
  dm.qryOptions.CheckBrowseMode();

  ImportSummary summary;
  summary.format = source.format;
  summary.skippedByType = source.skippedByType;

  std::vector<FittedAccount> fitted;
  fitted.reserve(static_cast<std::size_t>(source.accounts.size()));
  for (const SourceAccount& account : source.accounts) {
    // Recycled accounts are counted and dropped unless the options ask for them.
    if (account.recycled && !options.includeRecycled) {
      ++summary.recycled;
      continue;
    }
    fitted.push_back(FitAccount(account, options.groups));
  }
  // Groups the source holds without accounts come along too.
  QStringList emptyGroups;
  // Empty source groups come along only when accounts are not being put into one chosen group.
  // Their names are fitted to the group-name length like any other.
  if (options.groups.oneGroup.isEmpty())
    for (const QStringList& path : source.groups)
      emptyGroups.append(FitText(GroupNameOf(path, options.groups), AccountRules::kGroupNameLength, {}, nullptr));

  TQuery groups(&dm.DB);
  groups.setSQL(QStringLiteral("select * from groups"));
  groups.setRequestLive(true);
  TQuery existing(&dm.DB);
  existing.setSQL(QStringLiteral("select GroupID, Description, ID, Password, URL from passwords"));
  TQuery accounts(&dm.DB);
  // A live query used only to append new rows.
  accounts.setSQL(QStringLiteral("select * from passwords where PasswordID = 0"));
  accounts.setRequestLive(true);

  const qsizetype total = static_cast<qsizetype>(fitted.size());
  dm.DB.StartTransaction();
  try {
    // Keyed by case-folded name, so "Mail" in the source reuses an existing "mail" group under its
    // stored name.
    QHash<QString, int> groupIds;  // by case-folded name
    groups.Open();
    for (groups.First(); !groups.Eof(); groups.Next())
      groupIds.insert(groups.FieldByName(QStringLiteral("Name")).AsString().toCaseFolded(),
                      groups.FieldByName(QStringLiteral("GroupID")).AsInteger());
    // Holds the keys of existing accounts, and below also of each inserted one. A second identical
    // account in the source therefore counts as a duplicate too.
    QSet<QString> keys;
    existing.Open();
    for (existing.First(); !existing.Eof(); existing.Next())
      keys.insert(accountKey(existing.Fields()[0]->AsInteger(), existing.Fields()[1]->AsString(),
                             existing.Fields()[2]->AsString(), existing.Fields()[3]->AsString(),
                             existing.Fields()[4]->AsString()));
    existing.Close();

    // Creates a missing group on first use, reads its GroupID back after Post, and records it as
    // created, so each new name is inserted once per import.
    auto groupId = [&](const QString& name) {
      const QString key = name.toCaseFolded();
      if (const auto found = groupIds.constFind(key); found != groupIds.constEnd()) return found.value();
      groups.Append();
      groups.FieldByName(QStringLiteral("Name")).setAsString(name);
      groups.Post();
      const int id = groups.FieldByName(QStringLiteral("GroupID")).AsInteger();
      groupIds.insert(key, id);
      summary.groupsCreated.append(name);
      return id;
    };
    for (const QString& name : emptyGroups) groupId(name);

    accounts.Open();
    for (qsizetype i = 0; i < total; ++i) {
      // Progress is reported at i = 0, 25, 50, …; a false answer throws, and the catch below rolls
      // back.
      if (progress && i % 25 == 0 && !progress(i, total)) throw EImportCancelled();
      const FittedAccount& f = fitted[static_cast<std::size_t>(i)];
      const StoredAccount& a = f.account;
      // The group is looked up or created before the duplicate check, so the key uses the stored
      // GroupID.
      const int id = groupId(a.group);
      const QString key = accountKey(id, a.description, a.login, a.password, a.url);
      if (keys.contains(key)) {
        ++summary.duplicates;
        continue;
      }
      accounts.Append();
      accounts.FieldByName(QStringLiteral("GroupID")).setAsInteger(id);
      setText(accounts, "Description", a.description);
      setText(accounts, "ID", a.login);
      setText(accounts, "Password", a.password);
      setText(accounts, "URL", a.url);
      setText(accounts, "Notes", a.notes);
      setDate(accounts, "ExpireDate", a.expires);
      setDate(accounts, "AssignDate", a.assigned);
      accounts.Post();
      keys.insert(key);
      ++summary.imported;
      // Only imported accounts that were altered during fitting are listed, labelled "Group /
      // Description".
      if (!f.changes.isEmpty()) summary.changes.append({a.group + QStringLiteral(" / ") + a.description, f.changes});
    }
    // A final report at (total, total), which can still cancel the whole import.
    if (progress && !progress(total, total)) throw EImportCancelled();
    accounts.Close();
    groups.Close();
    dm.DB.Commit();
  } catch (...) {
    accounts.Close();
    existing.Close();
    groups.Close();
    dm.DB.Rollback();
    readModuleAgain(dm);
    throw;
  }
  // Refreshed after the commit so the module's data sets show the new groups and accounts.
  readModuleAgain(dm);
  return summary;
}

}  // namespace interop
