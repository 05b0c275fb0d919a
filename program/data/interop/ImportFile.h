// Which format an import file is in, and reading it: the one entry point
// the window and the command line share.
#pragma once

#include <QString>
#include <QStringList>

#include "CsvFormats.h"
#include "ImportData.h"

namespace interop {

enum class SourceFormat { KnownCsv, OtherCsv, KeePassXml, BitwardenJson };

struct DetectedFormat {
  SourceFormat format = SourceFormat::OtherCsv;
  const CsvLayout* layout = nullptr;  // for KnownCsv
};

// The names `-f` takes: "keepassxc-csv", "bitwarden-csv", "1password-csv",
// "chrome-csv", "firefox-csv", "keepass-xml", "bitwarden-json".
QStringList ImportFormatKeys();

// Recognises decoded text: XML by its first character '<', JSON by '{',
// otherwise CSV recognised by its header row (OtherCsv when no writer's
// names match).
DetectedFormat DetectFormat(const QString& text);

// Reads the file at `path` in the format `formatKey` names, or recognised
// from its content when the key is empty. Raises EImportError for a file
// that cannot be read, an unknown key, and a CSV no writer's header matches
// (that one needs a column mapping: ReadMappedCsvFile).
ImportSource ReadImportFile(const QString& path, const QString& formatKey = {});

// The first `maxRows` rows of any CSV as `mapping` decodes and splits it
// (for the preview), and the whole file read with the mapping.
CsvTable PreviewCsvFile(const QString& path, const CsvMapping& mapping, int maxRows);
ImportSource ReadMappedCsvFile(const QString& path, const CsvMapping& mapping);

}  // namespace interop
