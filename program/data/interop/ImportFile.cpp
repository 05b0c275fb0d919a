/*
 * Chooses a reader for an import file and runs it, either from an explicit format key or by
 * inspecting the decoded text. Detection looks at the first non-space character for XML or JSON;
 * otherwise it reads only the first CSV row and matches it against known headers. Known formats
 * are always decoded as UTF-8. The mapped-CSV preview and the full mapped read use the mapping's
 * encoding and dialect, so the preview splits rows exactly as the later read will.
 */
#include "ImportFile.h"

#include "BitwardenJson.h"
#include "KeePassXml.h"
#include "SourceText.h"

namespace interop {

namespace {

// Answers a null QChar for empty or all-whitespace text, which matches neither '<' nor '{'/'[', so
// such text is treated as CSV.
QChar firstVisible(const QString& text) {
  for (const QChar c : text)
    if (!c.isSpace()) return c;
  return {};
}

// A null layout means the header is recognised from the whole table's first row; an empty table
// ends in the error.
ImportSource readCsv(const QString& text, const CsvLayout* layout) {
  const CsvTable table = ReadCsv(text);
  if (!layout) layout = table.rows.isEmpty() ? nullptr : RecogniseCsvHeader(table.rows.first());
  if (!layout)
    throw EImportError(QStringLiteral(
        "The first row of this CSV file does not name the columns of KeePassXC, Bitwarden, 1Password, Chrome or "
        "Firefox. Import it in the program's import window, where its columns can be matched to Keyhaven's fields."));
  return ReadCsvLayout(table, *layout);
}

}  // namespace

QStringList ImportFormatKeys() {
  return {QStringLiteral("keepassxc-csv"), QStringLiteral("bitwarden-csv"), QStringLiteral("1password-csv"),
          QStringLiteral("chrome-csv"),    QStringLiteral("firefox-csv"),   QStringLiteral("keepass-xml"),
          QStringLiteral("bitwarden-json")};
}

DetectedFormat DetectFormat(const QString& text) {
  const QChar first = firstVisible(text);
  if (first == u'<') return {SourceFormat::KeePassXml, nullptr};
  if (first == u'{' || first == u'[') return {SourceFormat::BitwardenJson, nullptr};
  // Reading at most one row keeps detection cheap on large files.
  const CsvTable head = ReadCsv(text, {}, 1);
  const CsvLayout* layout = head.rows.isEmpty() ? nullptr : RecogniseCsvHeader(head.rows.first());
  return {layout ? SourceFormat::KnownCsv : SourceFormat::OtherCsv, layout};
}

ImportSource ReadImportFile(const QString& path, const QString& formatKey) {
  // The key is checked case-insensitively before the file is opened, so an unknown key fails
  // without touching the file.
  if (!formatKey.isEmpty() && !ImportFormatKeys().contains(formatKey.toLower()))
    throw EImportError(QStringLiteral("Unknown import format \"%1\"; the formats are %2.")
                           .arg(formatKey, ImportFormatKeys().join(QStringLiteral(", "))));
  const QString text = DecodeSourceText(ReadSourceFile(path), TextEncoding::Utf8);
  const QString key = formatKey.toLower();
  if (key == QLatin1String("keepass-xml")) return ReadKeePassXml(text);
  // The JSON reader takes bytes, so the decoded text is encoded again as UTF-8.
  if (key == QLatin1String("bitwarden-json")) return ReadBitwardenJson(text.toUtf8());
  if (!key.isEmpty()) return readCsv(text, CsvLayoutByKey(key));
  const DetectedFormat detected = DetectFormat(text);
  switch (detected.format) {
    case SourceFormat::KeePassXml: return ReadKeePassXml(text);
    case SourceFormat::BitwardenJson: return ReadBitwardenJson(text.toUtf8());
    // Both CSV outcomes go to readCsv. OtherCsv carries a null layout, so recognition is tried
    // again there and fails with the message that points to the import window.
    case SourceFormat::KnownCsv:
    case SourceFormat::OtherCsv: break;
  }
  return readCsv(text, detected.layout);
}

CsvTable PreviewCsvFile(const QString& path, const CsvMapping& mapping, int maxRows) {
  return ReadCsv(DecodeSourceText(ReadSourceFile(path), mapping.encoding), mapping.dialect, maxRows);
}

ImportSource ReadMappedCsvFile(const QString& path, const CsvMapping& mapping) {
  return ReadMappedCsv(ReadCsv(DecodeSourceText(ReadSourceFile(path), mapping.encoding), mapping.dialect), mapping);
}

}  // namespace interop
