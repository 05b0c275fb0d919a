/*
 * Reads the chosen groups and their accounts through the data module's connection, turns them into
 * CSV or KeePass XML bytes, and writes those to a file that replaces the target only once it is
 * complete and flushed. ExportDatabase runs these steps in order: read, encode, write, then add
 * the access-log line. Because the log line is written last, a failing log leaves a finished
 * export file behind. Write failures raise EExportError, and the temporary file is removed when it
 * was created.
 */
#include "Exporter.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <cerrno>
#include <cstring>

#include "../AccessLog.h"
#include "../DataModule.h"
#include "Csv.h"
#include "KeePassXml.h"
#include "SourceDates.h"

namespace interop {

// One column, ordered by Name in the query, so the list comes back sorted however the store keeps
// the rows.
QStringList GroupNames(TDM& dm) {
  TQuery query(&dm.DB);
  query.setSQL(QStringLiteral("select Name from groups order by Name"));
  query.Open();
  QStringList names;
  for (query.First(); !query.Eof(); query.Next()) names.append(query.Fields()[0]->AsString());
  return names;
}

bool ExportFormatByKey(const QString& key, ExportFormat& format) {
  if (key.compare(QLatin1String("keepass-xml"), Qt::CaseInsensitive) == 0) {
    format = ExportFormat::KeePassXml;
    return true;
  }
  if (key.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) {
    format = ExportFormat::Csv;
    return true;
  }
  return false;
}

// Two passes: the first maps GroupID to name for each group that is kept, and the second keeps
// only accounts whose GroupID is in that map. Filtering groups therefore filters accounts too, and
// a requested name that matches no group is simply ignored.
ExportData ReadExportData(TDM& dm, const QStringList& groups) {
  ExportData data;
  data.databaseName = TDM::DisplayName(TDM::ReadAliasPath());
  QHash<int, QString> names;
  {
    TQuery query(&dm.DB);
    query.setSQL(QStringLiteral("select GroupID, Name from groups order by Name"));
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
      const QString name = query.Fields()[1]->AsString();
      // An empty list keeps every group; otherwise names must match exactly, case included.
      if (!groups.isEmpty() && !groups.contains(name)) continue;
      names.insert(query.Fields()[0]->AsInteger(), name);
      data.groups.append(name);
    }
  }
  TQuery query(&dm.DB);
  query.setSQL(QStringLiteral(
      "select GroupID, Description, ID, Password, URL, Notes, AssignDate, ExpireDate from passwords "
      "order by Description"));
  query.Open();
  for (query.First(); !query.Eof(); query.Next()) {
    const auto& f = query.Fields();
    const auto group = names.constFind(f[0]->AsInteger());
    // Accounts of groups that were filtered out, or whose GroupID names no group, are dropped
    // here.
    if (group == names.constEnd()) continue;
    StoredAccount a;
    a.group = group.value();
    a.description = f[1]->AsString();
    a.login = f[2]->AsString();
    a.password = f[3]->AsString();
    a.url = f[4]->AsString();
    a.notes = f[5]->AsString();
    // A null column leaves the QDate invalid, which marks the date as absent.
    if (!f[6]->IsNull()) a.assigned = f[6]->AsDateTime().date();
    if (!f[7]->IsNull()) a.expires = f[7]->AsDateTime().date();
    data.accounts.append(a);
  }
  return data;
}

// A header row, then one row per account, walking groups in data.groups order and each group's
// accounts by the indexes AccountsByGroup gives.
QByteArray WriteExportCsv(const ExportData& data) {
  QString out = QuotedCsvRow({QStringLiteral("Group"), QStringLiteral("Title"), QStringLiteral("Username"),
                              QStringLiteral("Password"), QStringLiteral("URL"), QStringLiteral("Notes"),
                              QStringLiteral("TOTP"), QStringLiteral("Icon"), QStringLiteral("Last Modified"),
                              QStringLiteral("Created"), QStringLiteral("Date Expires"),
                              QStringLiteral("Date Assigned")});
  const auto byGroup = data.AccountsByGroup();
  for (const QString& group : data.groups)
    for (const qsizetype i : byGroup.value(group)) {
      const StoredAccount& a = data.accounts[i];
      // Both "Last Modified" and "Created" carry the assigned date as a timestamp, or stay empty
      // when the account has none.
      const QString stamp = a.assigned.isValid() ? IsoTimestamp(a.assigned) : QString();
      // TOTP is always empty and Icon always "0"; the group gets a fixed root prefix, e.g. "Mail"
      // becomes "Keyhaven/Mail".
      out += QuotedCsvRow({QStringLiteral("Keyhaven/") + a.group, a.description, a.login, a.password, a.url, a.notes,
                           QString(), QStringLiteral("0"), stamp, stamp, IsoDate(a.expires), IsoDate(a.assigned)});
    }
  return out.toUtf8();
}

QByteArray ExportBytes(const ExportData& data, ExportFormat format) {
  // Any format other than Csv produces KeePass XML.
  return format == ExportFormat::Csv ? WriteExportCsv(data) : WriteKeePassXml(data);
}

// The temporary file sits in the target's own folder, so the final rename happens within one
// filesystem and replaces the target in a single step.
void WriteExportFile(const QString& path, const QByteArray& bytes) {
  const QFileInfo target(path);
  if (!target.absoluteDir().exists())
    throw EExportError(QStringLiteral("The folder of \"%1\" does not exist.").arg(path));
  if (target.isDir()) throw EExportError(QStringLiteral("\"%1\" is a folder.").arg(path));
  // mkstemp overwrites the six X characters in place, so after the call `temporary` holds the real
  // file name used by unlink and rename. For example, "/home/u/out.csv" gives
  // "/home/u/out.csv.XXXXXX" before the call.
  QByteArray temporary = QFile::encodeName(target.absoluteFilePath()) + ".XXXXXX";
  // Reads errno before unlink can change it, so the message reports the failure that actually
  // happened.
  auto failed = [&](const char* what, bool remove) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    if (remove) ::unlink(temporary.constData());
    return EExportError(QStringLiteral("Could not %1 \"%2\": %3").arg(QLatin1String(what), path, reason));
  };
  // mkstemp creates the file readable and writable by its owner only.
  const int fd = ::mkstemp(temporary.data());
  // Nothing was created, so there is nothing to remove.
  if (fd < 0) throw failed("write", false);
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    // A write interrupted by a signal is retried; a short write continues from `done` on the next
    // pass.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved around close so close cannot overwrite the write error that is reported.
      const int err = errno;
      ::close(fd);
      errno = err;
      throw failed("write", true);
    }
    done += n;
  }
  // The data is flushed to disk before the rename, so the target is never replaced by a file whose
  // contents are not yet stored.
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    throw failed("write", true);
  }
  if (::close(fd) != 0) throw failed("write", true);
  if (::rename(temporary.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
    throw failed("replace", true);
}

int ExportDatabase(TDM& dm, const QString& path, ExportFormat format, const QStringList& groups) {
  const ExportData data = ReadExportData(dm, groups);
  WriteExportFile(path, ExportBytes(data, format));
  // Only the file name reaches the log, not the folder.
  LogExport(QFileInfo(path).fileName());
  // The count of accounts read, each of which belongs to a kept group.
  return static_cast<int>(data.accounts.size());
}

void LogExport(const QString& target) { AccessLog::AppendExport(TDM::DisplayName(TDM::ReadAliasPath()), target); }

}  // namespace interop
