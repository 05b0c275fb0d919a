// An account as the store holds it, with its group's name: what an export
// writes and what an import puts in the store after fitting.
#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

namespace interop {

struct StoredAccount {
  QString group;
  QString description;
  QString login;
  QString password;
  QString url;
  QString notes;
  QDate assigned;
  QDate expires;

  friend bool operator==(const StoredAccount&, const StoredAccount&) = default;
};

// What an export writes: the groups (in order, empty ones too) and their
// accounts.
struct ExportData {
  QString databaseName;
  QList<QString> groups;
  QList<StoredAccount> accounts;

  // The positions in `accounts` of each group's accounts, in order.
  QHash<QString, QList<qsizetype>> AccountsByGroup() const {
    QHash<QString, QList<qsizetype>> index;
    for (qsizetype i = 0; i < accounts.size(); ++i) index[accounts[i].group].append(i);
    return index;
  }
};

}  // namespace interop
