// Comma-separated values as RFC 4180 describes them, read from text that is
// already decoded, and written as KeePassXC writes them.
#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

namespace interop {

struct CsvDialect {
  QChar separator = u',';
  QChar quote = u'"';
};

// Rows of fields, and the line each row starts on (from 1).
struct CsvTable {
  QList<QStringList> rows;
  QList<int> lines;
};

// A row may have at most this many fields; a wider one is refused, which
// bounds what a hostile file can make the reader build.
constexpr int kMaxCsvColumns = 1000;

// Reads `text`. Rows end at CR LF, LF or CR; a field wrapped in the quote
// character may hold separators, line breaks and doubled quotes; a quote
// inside an unquoted field is an ordinary character. Rows with nothing on
// them are passed over, and a last row needs no line end. `maxRows` stops
// the reading early (a preview); -1 reads everything.
// Raises EImportError for text after a closing quote, a quoted field the
// text ends inside, and a row wider than kMaxCsvColumns.
CsvTable ReadCsv(const QString& text, const CsvDialect& dialect = {}, int maxRows = -1);

// One field wrapped in double quotes, quotes inside doubled.
QString QuotedCsvField(const QString& value);
// The fields quoted and joined by commas, ended by LF.
QString QuotedCsvRow(const QStringList& fields);

}  // namespace interop
