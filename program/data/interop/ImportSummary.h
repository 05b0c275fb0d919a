// What an import did, for the dialog the user can copy from and for the
// command line.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace interop {

struct ImportSummary {
  QString format;  // "KeePassXC CSV"
  QString source;  // the file's name
  int imported = 0;
  int duplicates = 0;  // identical to an account already in its group
  int recycled = 0;    // in the source's recycle bin, left out
  QList<QPair<QString, int>> skippedByType;
  QStringList groupsCreated;
  // Every account that lost or moved anything: "Group / Description" and
  // what happened to it.
  struct Change {
    QString account;
    QStringList what;
  };
  QList<Change> changes;

  // The summary as lines of plain text.
  QString Text() const;
};

}  // namespace interop
