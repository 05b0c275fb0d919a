// The dates other programs write, read as the calendar dates Keyhaven keeps,
// and Keyhaven's dates written back in their forms. A time stamp in UTC
// becomes the date it falls on here (local time), as the other program shows
// it; a date becomes local midnight when a time stamp is needed.
#pragma once

#include <QDate>
#include <QString>

namespace interop {

// ISO-8601: "2024-05-01", "2024-05-01T10:00:00Z", with milliseconds or an
// offset. Invalid when the text is none of these.
QDate DateFromIso(const QString& text);
// Milliseconds since 1970-01-01 00:00 UTC, as decimal text (Firefox).
QDate DateFromEpochMilliseconds(const QString& text);
// What a user's own spreadsheet may hold: ISO-8601 or "MM/dd/yyyy".
QDate DateFromText(const QString& text);

// Local midnight of `date` in UTC, "2024-05-01T00:00:00Z" form.
QString IsoTimestamp(const QDate& date);
// "2024-05-01"; empty for an invalid date.
QString IsoDate(const QDate& date);

}  // namespace interop
