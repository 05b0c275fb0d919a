/*
 * Parses dates from ISO-8601, epoch-millisecond or month/day/year text into local calendar dates,
 * and formats dates back as ISO text. DateFromText builds on DateFromIso. Each parser returns an
 * invalid QDate rather than throwing when it cannot read the text.
 */
#include "SourceDates.h"

#include <QDateTime>

namespace interop {

QDate DateFromIso(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  // Ten characters are read as a plain date, so no time-zone shift is applied to it.
  if (t.size() == 10) return QDate::fromString(t, Qt::ISODate);
  QDateTime when = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!when.isValid()) return {};
  // A time stamp without an offset is taken as UTC, as the writers mean it.
  if (when.timeSpec() == Qt::LocalTime) when.setTimeSpec(Qt::UTC);
  return when.toLocalTime().date();
}

QDate DateFromEpochMilliseconds(const QString& text) {
  bool ok = false;
  const qint64 ms = text.trimmed().toLongLong(&ok);
  if (!ok || ms <= 0) return {};
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime().date();
}

QDate DateFromText(const QString& text) {
  const QDate iso = DateFromIso(text);
  if (iso.isValid()) return iso;
  return QDate::fromString(text.trimmed(), QStringLiteral("MM/dd/yyyy"));
}

QString IsoTimestamp(const QDate& date) {
  return QDateTime(date, QTime(0, 0)).toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QString IsoDate(const QDate& date) { return date.isValid() ? date.toString(Qt::ISODate) : QString(); }

}  // namespace interop
