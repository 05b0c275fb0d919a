// Appending, trimming and clearing the access log. Writes go through a
// sibling file renamed over the log, so a failure never leaves half a log.
#include "AccessLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "DataSetSupport.h"
#include "ProgramDirs.h"
#include "platform/oledate.h"

namespace AccessLog {
namespace {

[[noreturn]] void fail(const QString& what) {
  throw EAccessLogError(QStringLiteral("%1 %2: %3").arg(what, FilePath(), QString::fromLocal8Bit(std::strerror(errno))));
}

// Opens the log by name without waiting, and only when it is a regular file:
// a pipe or a device put in its place would hang or swallow the writes.
int openLog(int flags) {
  const QByteArray path = QFile::encodeName(FilePath());
  const int fd = ::open(path.constData(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
  struct stat st {};
  const bool known = fd >= 0 ? ::fstat(fd, &st) == 0 : ::stat(path.constData(), &st) == 0;
  if (known && !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    throw EAccessLogError(QStringLiteral("%1 is not a regular file").arg(FilePath()));
  }
  return fd;
}

void writeAll(int fd, const QByteArray& data) {
  qsizetype done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      errno = err;
      fail(QStringLiteral("Unable to write to"));
    }
    done += n;
  }
}

// The whole file.
QByteArray readAll() {
  const int fd = openLog(O_RDONLY);
  if (fd < 0) fail(QStringLiteral("Unable to read"));
  QByteArray data;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      errno = err;
      fail(QStringLiteral("Unable to read"));
    }
    if (n == 0) break;
    data.append(buffer, n);
  }
  ::close(fd);
  return data;
}

// Replaces the log with `data` through a synced sibling file.
void replaceWith(const QByteArray& data) {
  const QByteArray path = QFile::encodeName(FilePath());
  const QByteArray tmp = path + ".tmp";
  const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail(QStringLiteral("Unable to write to"));
  writeAll(fd, data);
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(tmp.constData());
    fail(QStringLiteral("Unable to write to"));
  }
  if (::rename(tmp.constData(), path.constData()) != 0) {
    const int err = errno;
    ::unlink(tmp.constData());
    errno = err;
    fail(QStringLiteral("Unable to write to"));
  }
}

}  // namespace

QString FilePath() { return ProgramDirs::ProgramDirectory() + QStringLiteral("/log.txt"); }

namespace {

// The beginning every line shares: date, time and the file's display name.
QString head(double when, const QString& displayName) {
  return QString::fromStdString(kh::formatLocalDateTime(when)) + QStringLiteral(" ... ") + displayName;
}

}  // namespace

QString Line(double when, const QString& displayName, bool success, TSource source) {
  return head(when, displayName) + (success ? QStringLiteral(" ... success") : QStringLiteral(" ... failed")) +
         (source == TSource::CommandLine ? QStringLiteral(" (command line)") : QString());
}

namespace {

// Appends `text` and CR LF; creates the file (owner only) when missing.
void appendLine(const QString& text) {
  std::string line;
  // A display name comes from a path the program accepted, so it is held in
  // Windows-1252; anything else is written as '?' rather than lost.
  if (!keyhaven::data::toAnsi(text, line)) line = text.toLatin1().toStdString();
  line += "\r\n";
  const int fd = openLog(O_WRONLY | O_CREAT | O_APPEND);
  if (fd < 0) fail(QStringLiteral("Unable to write to"));
  writeAll(fd, QByteArray::fromStdString(line));
  if (::close(fd) != 0) fail(QStringLiteral("Unable to write to"));
}

}  // namespace

void Append(const QString& displayName, bool success, TSource source) {
  appendLine(Line(kh::oleDateNow(), displayName, success, source));
}

QString LockedLine(double when, const QString& displayName, const QString& reason) {
  return head(when, displayName) + QStringLiteral(" ... locked (") + reason + QLatin1Char(')');
}

void AppendLocked(const QString& displayName, const QString& reason) {
  appendLine(LockedLine(kh::oleDateNow(), displayName, reason));
}

QString ExportLine(double when, const QString& displayName, const QString& target) {
  return head(when, displayName) + QStringLiteral(" ... exported to ") + target;
}

void AppendExport(const QString& displayName, const QString& target) {
  appendLine(ExportLine(kh::oleDateNow(), displayName, target));
}

void Trim(int lines) {
  if (!QFileInfo::exists(FilePath())) return;
  const QByteArray data = readAll();
  // Lines end in CR LF (a bare LF is taken as a line end too).
  qsizetype pos = 0;
  for (int i = 0; i < lines && pos < data.size(); ++i) {
    const qsizetype lf = data.indexOf('\n', pos);
    pos = lf < 0 ? data.size() : lf + 1;
  }
  QByteArray rest = data.mid(pos);
  // Every remaining line is written back ended by CR LF.
  if (!rest.isEmpty() && !rest.endsWith('\n')) rest += "\r\n";
  replaceWith(rest);
}

void TrimAtStartup() {
  const QFileInfo info(FilePath());
  if (info.exists() && info.size() > kStartupTrimSize) Trim(kStartupTrimLines);
}

void Clear() { replaceWith(QByteArray()); }

QString ReadText() { return keyhaven::data::fromAnsi(readAll().toStdString()); }

QString ReadNewest(qint64 maxBytes, bool* cut) {
  const int fd = openLog(O_RDONLY);
  if (fd < 0) fail(QStringLiteral("Unable to read"));
  struct stat st {};
  ::fstat(fd, &st);
  QByteArray data;
  const qint64 start = st.st_size > maxBytes ? st.st_size - maxBytes : 0;
  data.resize(static_cast<qsizetype>(st.st_size - start));
  qsizetype done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pread(fd, data.data() + done, static_cast<size_t>(data.size() - done), start + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  ::close(fd);
  data.truncate(done);
  // A cut starts with the first whole line.
  if (start > 0) data.remove(0, data.indexOf('\n') + 1);
  if (cut) *cut = start > 0;
  return keyhaven::data::fromAnsi(data.toStdString());
}

QString EntryCountText(int lines) {
  if (lines < 1) return QStringLiteral(" No entries");
  if (lines == 1) return QStringLiteral(" 1 log entry");
  return QStringLiteral(" %1 log entries").arg(lines);
}

}  // namespace AccessLog
