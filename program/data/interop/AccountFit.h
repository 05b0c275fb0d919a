// How an account from another program is made to fit the store: group names
// of at most 50 characters, descriptions, IDs, passwords and web addresses of
// at most 100, notes of at most 2000 (what the notes box takes), and
// Windows-1252 text throughout. Nothing is cut or replaced silently: what
// does not fit is kept in the notes as "name: value" lines where it can be,
// and every change is described for the import's summary.
#pragma once

#include <QString>
#include <QStringList>

#include "ImportData.h"
#include "StoredAccount.h"

namespace interop {

constexpr int kNotesLength = 2000;
constexpr int kFieldLength = 100;

struct GroupChoice {
  // Not empty: every account goes into this group.
  QString oneGroup;
  // A source path "Email/Work" becomes "Work" instead of "Email/Work".
  bool lastPartOnly = false;
};

// The group for accounts the source keeps outside any folder.
inline const QString kDefaultGroup = QStringLiteral("Imported");

struct FittedAccount {
  StoredAccount account;
  // What was lost or moved, one short sentence each ("TOTP moved into the
  // notes"); empty when the account came in as it was.
  QStringList changes;
};

// The group name a source path becomes (before fitting).
QString GroupNameOf(const QStringList& path, const GroupChoice& choice);

// Text for a column of `maxLength` characters: characters outside
// Windows-1252 replaced by '?', then cut. `change` describes what happened
// (empty when nothing did).
QString FitText(const QString& text, int maxLength, const QString& what, QString* change);

FittedAccount FitAccount(const SourceAccount& source, const GroupChoice& choice);

}  // namespace interop
