// Importing 10,000 accounts from a KeePassXC CSV export into a new database
// through the data module, in one transaction, and exporting them again.
// Prints the reading, importing and exporting times; the import's figure
// (accounts per second) last.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "data/interop/Csv.h"
#include "data/interop/Exporter.h"
#include "data/interop/ImportFile.h"
#include "data/interop/Importer.h"
#include "program_database.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  constexpr int kAccounts = 10000;
  QTemporaryDir root;
  TDM dm;
  // The fill callback writes nothing; the accounts come only from the import below.
  openBenchDatabase(root, dm, [](const std::string&, const std::string&) {});

  // A KeePassXC export: 50 groups, notes with line breaks and commas.
  QString csv = interop::QuotedCsvRow({"Group", "Title", "Username", "Password", "URL", "Notes", "TOTP", "Icon",
                                       "Last Modified", "Created"});
  // i % 50 spreads the rows over 50 groups of 200. The password contains a comma and quotes, so
  // the CSV quoting is exercised on every row.
  for (int i = 0; i < kAccounts; ++i)
    csv += interop::QuotedCsvRow({QStringLiteral("Passwords/Group %1").arg(i % 50), QStringLiteral("Account %1").arg(i),
                                  QStringLiteral("user%1@example.com").arg(i), QStringLiteral("p@ss,\"%1\"").arg(i * 7919),
                                  QStringLiteral("https://site%1.example/login").arg(i),
                                  QStringLiteral("Note line one, %1\nline two").arg(i), QString(), QStringLiteral("0"),
                                  QStringLiteral("2024-05-01T10:00:00Z"), QStringLiteral("2024-01-02T03:04:05Z")});
  const QString file = root.filePath("keepassxc.csv");
  {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(csv.toUtf8());
  }

  QElapsedTimer timer;
  timer.start();
  const interop::ImportSource source = interop::ReadImportFile(file);
  // Nanoseconds divided by 1e6 give milliseconds.
  const double readMs = timer.nsecsElapsed() / 1e6;

  timer.restart();
  const interop::ImportSummary summary = interop::ImportAccounts(dm, source, {});
  const double importMs = timer.nsecsElapsed() / 1e6;
  // Any account skipped or rejected fails the run.
  if (summary.imported != kAccounts) {
    std::fprintf(stderr, "imported %d of %d\n", summary.imported, kAccounts);
    return 1;
  }

  timer.restart();
  const interop::ExportData data = interop::ReadExportData(dm);
  interop::WriteExportFile(root.filePath("export.xml"), interop::ExportBytes(data, interop::ExportFormat::KeePassXml));
  // This time covers reading the accounts back, converting them to KeePass XML and writing the
  // file.
  const double exportMs = timer.nsecsElapsed() / 1e6;

  std::printf("read and recognise %d accounts (%lld KB): %.0f ms\n", kAccounts,
              static_cast<long long>(csv.toUtf8().size() / 1024), readMs);
  std::printf("export %d accounts as KeePass XML:       %.0f ms\n", kAccounts, exportMs);
  std::printf("import %d accounts in one transaction:   %.0f ms\n", kAccounts, importMs);
  // The rate uses the read and import times but not the export. For example, 200 ms + 800 ms gives
  // 10,000 / 1.0 = 10,000 accounts per second.
  std::printf("import: %.0f accounts per second\n", kAccounts / ((readMs + importMs) / 1000.0));
  return 0;
}
