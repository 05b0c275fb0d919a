// A single pass over the text with one state: inside or outside a quoted
// field. Debian's libcsv works on bytes only (it cannot read UTF-16 or
// report lines) and has not changed since 2015, so the reader is our own.
#include "Csv.h"

#include "ImportData.h"

namespace interop {

CsvTable ReadCsv(const QString& text, const CsvDialect& dialect, int maxRows) {
  CsvTable table;
  QStringList row;
  QString field;
  bool fieldQuoted = false;  // the current field began with a quote
  bool rowHasText = false;   // anything (a field, a separator) on this row
  int line = 1;
  int rowLine = 1;
  int quoteLine = 0;
  const qsizetype n = text.size();
  const QChar sep = dialect.separator;
  const QChar quote = dialect.quote;

  auto endField = [&] {
    if (row.size() >= kMaxCsvColumns)
      throw EImportError(QStringLiteral("Line %1 has more than %2 columns; this is not a file of accounts.")
                             .arg(rowLine)
                             .arg(kMaxCsvColumns));
    row.append(field);
    field.clear();
    fieldQuoted = false;
  };
  auto endRow = [&] {
    if (rowHasText) {
      endField();
      table.rows.append(row);
      table.lines.append(rowLine);
    }
    row.clear();
    field.clear();
    fieldQuoted = false;
    rowHasText = false;
  };

  qsizetype i = 0;
  while (i < n) {
    if (maxRows >= 0 && table.rows.size() >= maxRows) return table;
    const QChar c = text[i];
    if (c == quote && field.isEmpty() && !fieldQuoted) {
      // A quoted field: read to its closing quote.
      fieldQuoted = true;
      rowHasText = true;
      quoteLine = line;
      ++i;
      for (;;) {
        if (i >= n)
          throw EImportError(
              QStringLiteral("The file ends inside a quoted field that begins on line %1.").arg(quoteLine));
        const QChar q = text[i];
        if (q == quote) {
          if (i + 1 < n && text[i + 1] == quote) {
            field.append(quote);
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (q == u'\n' || (q == u'\r' && !(i + 1 < n && text[i + 1] == u'\n'))) ++line;
        field.append(q);
        ++i;
      }
      // Only a separator or the end of the row may follow.
      if (i < n && text[i] != sep && text[i] != u'\r' && text[i] != u'\n')
        throw EImportError(
            QStringLiteral("Line %1: a quoted field is followed by other text before the next separator.").arg(line));
      continue;
    }
    if (c == sep) {
      rowHasText = true;
      endField();
      ++i;
      continue;
    }
    if (c == u'\r' || c == u'\n') {
      endRow();
      i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
      ++line;
      rowLine = line;
      continue;
    }
    field.append(c);
    rowHasText = true;
    ++i;
  }
  if (maxRows < 0 || table.rows.size() < maxRows) endRow();
  return table;
}

QString QuotedCsvField(const QString& value) {
  QString out = value;
  out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return QLatin1Char('"') + out + QLatin1Char('"');
}

QString QuotedCsvRow(const QStringList& fields) {
  QStringList quoted;
  quoted.reserve(fields.size());
  for (const QString& f : fields) quoted.append(QuotedCsvField(f));
  return quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
}

}  // namespace interop
