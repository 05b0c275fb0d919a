// Exports: the whole database or chosen groups read through the data
// module's connection, written as KeePass 2 XML or as CSV in KeePassXC's
// layout, into a file readable by its owner only that is never left
// half-written.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "StoredAccount.h"

class TDM;

namespace interop {

enum class ExportFormat { KeePassXml, Csv };

// The names of the groups of the database open on `dm`, in order.
QStringList GroupNames(TDM& dm);

// "keepass-xml" or "csv" (the names `-f` takes); false for any other name.
bool ExportFormatByKey(const QString& key, ExportFormat& format);

// The groups (all when `groups` is empty, else those named, in the store's
// order by name) and their accounts, from the database open on `dm`.
ExportData ReadExportData(TDM& dm, const QStringList& groups = {});

// KeePassXC's ten columns ("Group","Title","Username","Password","URL",
// "Notes","TOTP","Icon","Last Modified","Created"), every field quoted, LF
// line ends, UTF-8 without a byte-order mark; then Keyhaven's own "Date
// Expires" and "Date Assigned" as "yyyy-MM-dd". Groups are written as
// "Keyhaven/<group>", as KeePassXC writes paths from its root group.
QByteArray WriteExportCsv(const ExportData& data);

QByteArray ExportBytes(const ExportData& data, ExportFormat format);

// Writes `bytes` to a new owner-only file beside `path`, makes it durable
// and renames it over `path`. Raises EExportError (nothing at `path` is
// changed then).
void WriteExportFile(const QString& path, const QByteArray& bytes);

// The whole export of the database open on `dm` (all groups when `groups`
// is empty) to the file `path`, and its line in the access log. Answers the
// number of accounts written. Raises EExportError, or EAccessLogError when
// the log cannot be written (the file is written by then).
int ExportDatabase(TDM& dm, const QString& path, ExportFormat format, const QStringList& groups = {});

// The access log's line for an export to `target` (a file name, or
// "standard output") of the current database.
void LogExport(const QString& target);

class EExportError : public std::runtime_error {
 public:
  explicit EExportError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromUtf8(what()); }
};

}  // namespace interop
