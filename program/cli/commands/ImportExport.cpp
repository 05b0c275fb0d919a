// import [-f FORMAT] SOURCE DATABASE: another password manager's export into
// a database (created when missing); export [-f keepass-xml|csv] [-o FILE]
// DATABASE: the whole database, to standard output or a file. Summaries go
// to standard error.
#include <QFileInfo>
#include <cstdio>

#include "CommandSupport.h"
#include "Commands.h"
#include "../ExitCode.h"
#include "../Output.h"
#include "../SecretInput.h"
#include "data/AccessLog.h"
#include "data/DatabaseFiles.h"
#include "data/interop/Exporter.h"
#include "data/interop/ImportFile.h"
#include "data/interop/Importer.h"

namespace {

// The shortest master password accepted for a database created here; the message below spells the
// same number out.
constexpr int kMinimumLength = 4;

int runImport(const TArguments& a) {
  interop::ImportSource source;
  // The file is read before any password is asked: a file that cannot be
  // imported changes nothing and creates nothing.
  try {
    // The format text is passed as given; an empty one lets ReadImportFile recognise the format
    // from the file.
    source = interop::ReadImportFile(a.At(0), a.Value("format"));
  } catch (const interop::EImportError& e) {
    throw ECliError(Exit::kFailure, e.message());
  }
  // Made absolute so the existence check, the creation and the open all use the same path.
  const QString path = QFileInfo(a.At(1)).absoluteFilePath();
  QString password;
  // Wipes the new master password however this function ends; for an existing database it stays
  // empty.
  struct Wiper {
    QString& s;
    ~Wiper() { SecretInput::Wipe(s); }
  } wiper{password};
  // A missing database is created only when its directory exists; the new password is asked twice
  // and checked before creation.
  if (!QFileInfo::exists(path)) {
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
      throw ECliError(Exit::kFailure, QStringLiteral("no directory %1").arg(QFileInfo(path).absolutePath()));
    password = SecretInput::ReadNew(QStringLiteral("New master password: "), QStringLiteral("Once more: "));
    if (password.size() < kMinimumLength)
      throw ECliError(Exit::kFailure,
                      QStringLiteral("The password must be at least 4 characters in length. Please try again!"));
    // No sample groups, so the file holds only the imported accounts.
    CreateDatabaseFile(path, password, false);
  }
  TVault vault(path);
  vault.Open(password);
  interop::ImportSummary summary;
  try {
    // Import errors become a failure exit; MarkChanged is reached only when the import completes.
    summary = interop::ImportAccounts(vault.Data(), source, {});
  } catch (const interop::EImportError& e) {
    throw ECliError(Exit::kFailure, e.message());
  }
  vault.MarkChanged();
  // Only the file name, not the whole path, goes into the summary.
  summary.source = QFileInfo(a.At(0)).fileName();
  // The summary goes to standard error through Note, as summaries do here.
  Output::Note(summary.Text().chopped(1));
  return Exit::kDone;
}

int runExport(const TArguments& a) {
  interop::ExportFormat format = interop::ExportFormat::KeePassXml;
  // An unknown -f is a usage error raised before the vault is opened; without -f the format is
  // KeePass XML.
  if (a.Has("format") && !interop::ExportFormatByKey(a.Value("format"), format))
    throw ECliError(Exit::kUsage, QStringLiteral("unknown export format \"%1\"; the formats are keepass-xml and csv")
                                      .arg(a.Value("format")));
  TVault vault(a.At(0));
  vault.Open();
  interop::ExportData data = interop::ReadExportData(vault.Data());
  // The database's display name is recorded in the export data.
  data.databaseName = TDM::DisplayName(vault.Path());
  const QByteArray bytes = interop::ExportBytes(data, format);
  QString target = QStringLiteral("standard output");
  if (a.Has("output")) {
    try {
      // A failed write to the -o file becomes a failure exit, and neither the log entry nor the
      // note below is written.
      interop::WriteExportFile(a.Value("output"), bytes);
    } catch (const interop::EExportError& e) {
      throw ECliError(Exit::kFailure, e.message());
    }
    target = QFileInfo(a.Value("output")).fileName();
  } else if (std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout) !=
                 static_cast<size_t>(bytes.size()) ||
             std::fflush(stdout) != 0) {
    // A short fwrite or a failed fflush ends the command with a failure; the flush makes a write
    // error show up before success is reported.
    throw ECliError(Exit::kFailure, QStringLiteral("could not write to standard output"));
  }
  // The access log records the export only after the bytes were written, with the file name or
  // "standard output" as target.
  AccessLog::AppendExport(TDM::DisplayName(vault.Path()), target);
  const qsizetype n = data.accounts.size();
  // "1 account" in the singular, otherwise "N accounts".
  Output::Note(QStringLiteral("%1 exported to %2.")
                   .arg(n == 1 ? QStringLiteral("1 account") : QStringLiteral("%1 accounts").arg(n), target));
  return Exit::kDone;
}

}  // namespace

// SOURCE comes first and DATABASE second; both are required.
const TCommand kImportCommand{
    "import",
    "[-f FORMAT] SOURCE DATABASE",
    "Import another password manager's export (the database is created when missing).",
    {{'f', "format", "FORMAT",
      "keepassxc-csv, bitwarden-csv, 1password-csv, chrome-csv, firefox-csv, keepass-xml or bitwarden-json "
      "(recognised from the file when not given)"}},
    2,
    2,
    runImport};

const TCommand kExportCommand{"export",
                              "[-f keepass-xml|csv] [-o FILE] DATABASE",
                              "Export every account as KeePass 2 XML or CSV (every password in plain text).",
                              {{'f', "format", "FORMAT", "keepass-xml (the default) or csv"},
                               {'o', "output", "FILE", "write to FILE (owner-only) instead of standard output"}},
                              1,
                              1,
                              runExport};
