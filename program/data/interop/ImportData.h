// What an import reads from another program's file before any of it reaches
// the store: the accounts as the source holds them (any length, any
// character), the items it passed over, and the error an unreadable file
// raises.
#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace interop {

// The file could not be read as the format it claims or was asked for; the
// message says why in words a user can act on. Nothing was imported.
class EImportError : public std::runtime_error {
 public:
  explicit EImportError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromUtf8(what()); }
};

// One account as the source holds it. `groupPath` runs from the top folder
// down (empty: the source has no folder for it); `extras` are the source's
// other fields ("name", "value") that Keyhaven has no column for, in source
// order. Dates are calendar dates (invalid: none).
struct SourceAccount {
  QStringList groupPath;
  QString description;
  QString login;
  QString password;
  QString url;
  QString notes;
  QDate assigned;
  QDate expires;
  QList<QPair<QString, QString>> extras;
  // In the source's recycle bin (imported only when the user asks).
  bool recycled = false;
};

// Everything one file yields.
struct ImportSource {
  QString format;  // the reader's name for the format, e.g. "KeePassXC CSV"
  QList<SourceAccount> accounts;
  // Items passed over because Keyhaven has no place for their kind (cards,
  // identities, ...), by the source's name for the kind, in first-seen order.
  QList<QPair<QString, int>> skippedByType;
  // Groups the source holds, as paths, including empty ones (so an export
  // imported again keeps them).
  QList<QStringList> groups;

  void countSkipped(const QString& kind);
};

}  // namespace interop
