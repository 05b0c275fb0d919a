// The CSV exports of other password managers, recognised by the names in
// their header row, and any other CSV read through a column mapping the
// user chose.
#pragma once

#include <QString>
#include <QStringList>

#include "Csv.h"
#include "ImportData.h"
#include "SourceText.h"

namespace interop {

// A known writer's layout; the key is the name `-f` takes.
struct CsvLayout {
  const char* key;   // "keepassxc-csv"
  const char* name;  // "KeePassXC CSV"
};

// The layout whose header names (compared without regard to case) the row
// holds; null when none does. The most specific layout wins: KeePassXC's ten
// columns before its six, 1Password 8 before 6 before 4, Chrome's five
// before its four.
const CsvLayout* RecogniseCsvHeader(const QStringList& header);
// The layout for a `-f` key ("keepassxc-csv", "bitwarden-csv", ...); null
// when there is none.
const CsvLayout* CsvLayoutByKey(const QString& key);

// Reads a table whose first row is `layout`'s header (the names may come in
// any order). Raises EImportError when a column the layout needs is missing.
ImportSource ReadCsvLayout(const CsvTable& table, const CsvLayout& layout);

// Any other CSV: which column holds which field (-1: none), how the text is
// read and which rows are data.
struct CsvMapping {
  TextEncoding encoding = TextEncoding::Utf8;
  CsvDialect dialect;
  bool headerRow = true;  // the first row (after the skipped ones) names the columns
  int skipRows = 0;       // rows before the header or the data
  int group = -1;
  int description = -1;
  int login = -1;
  int password = -1;
  int url = -1;
  int notes = -1;
  int assigned = -1;
  int expires = -1;
};

// A first guess at the mapping from header names (e.g. "Title", "User Name",
// "E-mail", "Website", "Comments").
void GuessCsvMapping(const QStringList& header, CsvMapping& mapping);

// The accounts of `table` as `mapping` reads them. Columns mapped to nothing
// that hold text become extra fields named by their header (or "Column N");
// a date that cannot be read is kept as an extra field too.
ImportSource ReadMappedCsv(const CsvTable& table, const CsvMapping& mapping);

}  // namespace interop
