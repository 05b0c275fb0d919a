// The import and export windows driven from the main window's File menu as
// a user drives them, over a real database file; message boxes answered
// through the program's seam. With KH_SCREENSHOTS set, the preview, the
// summary and the export warning are saved as pictures.
#include <stdlib.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "ShellTestSupport.h"
#include "data/AccessLog.h"
#include "data/interop/Csv.h"
#include "data/interop/Exporter.h"
#include "gui/Export.h"
#include "gui/Import.h"
#include "gui/ImportReport.h"
#include "gui/Main.h"
#include "gui/MessageBox.h"
#include "screenshot_support.h"
#include "test_database.h"

using namespace shelltest;

namespace {

// Directory of sample import files, fixed at build time.
const QString kData = QStringLiteral(KH_INTEROP_DATA);

// Reads through the export reader, so the test sees what an export would write; empty fields leave
// nothing between the separators, and sorting removes any dependence on stored order.
QStringList accounts(TDM& dm) {
  QStringList out;
  for (const interop::StoredAccount& a : interop::ReadExportData(dm).accounts)
    out.append(a.group + " / " + a.description + " / " + a.login + " / " + a.password + " / " + a.notes);
  out.sort();
  return out;
}

// Presses Down on a combo box `steps` times, as a user picks an entry.
void pickDown(QComboBox* box, int steps) {
  // Focus is needed so the key events reach the box; each Down on a closed combo box moves the
  // current entry by one.
  box->setFocus();
  for (int i = 0; i < steps; ++i) QTest::keyClick(box, Qt::Key_Down);
}

}  // namespace

// Each test gets a new temporary directory, a new sample database in it, and a shown main window
// over that database.
class ImportExportWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir root_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TDM> dm_;
  std::unique_ptr<TfrmMain> main_;

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    // Both variables point at root_ before any database is opened, so files the program writes
    // outside the database land in the temporary directory.
    setenv("KBE_ROOT", root_.path().toUtf8().constData(), 1);
    setenv("KEYHAVEN_HOME", root_.path().toUtf8().constData(), 1);
  }

  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    dm_ = OpenNewSampleDatabase(dir_->filePath("accounts.pdb"));
    main_ = std::make_unique<TfrmMain>(*dm_);
    main_->SetDatabaseOpenState();
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
  }

  void cleanup() {
    // Torn down in reverse order: the window before the database it was built on, and the database
    // before the directory holding its file.
    main_.reset();
    dm_.reset();
    dir_.reset();
  }

  void fileMenuHasImportAndExportOnlyWithADatabase() {
    QCOMPARE(main_->mnuFileImport->text(), QStringLiteral("&Import..."));
    QCOMPARE(main_->mnuFileExport->text(), QStringLiteral("&Export..."));
    QVERIFY(main_->mnuFileImport->isEnabled() && main_->mnuFileExport->isEnabled());
    main_->SetNoDatabaseState();
    QVERIFY(!main_->mnuFileImport->isEnabled() && !main_->mnuFileExport->isEnabled());
  }

  void anotherCsvIsMappedInThePreviewAndSummarised() {
    MessageBox::Script script;
    const QString file = dir_->filePath("mine.csv");
    // A copy gives the name "mine.csv" that the summary must report and leaves the sample
    // untouched.
    QVERIFY(QFile::copy(kData + "/generic.csv", file));
    QString summary;
    // The file dialog opens first from the menu item, and the import window after it.
    whenShown<QFileDialog>([file](QFileDialog* d) { chooseFile(d, file); });
    whenShown<TfrmImport>([&](TfrmImport* w) {
      QVERIFY(w->lblFormat->text().startsWith("CSV of another program"));
      QVERIFY(w->grpColumns->isVisible());
      // Windows-1252, semicolons, two lines before the names.
      pickDown(w->cboEncoding, 1);
      pickDown(w->cboSeparator, 1);
      w->spnSkip->setFocus();
      QTest::keyClick(w->spnSkip, Qt::Key_Up);
      QTest::keyClick(w->spnSkip, Qt::Key_Up);
      QCOMPARE(w->grdPreview->horizontalHeaderItem(0)->text(), QStringLiteral("Site"));
      QCOMPARE(w->grdPreview->item(0, 0)->text(), QStringLiteral("Café"));
      QCOMPARE(w->grdPreview->item(0, 2)->text(), QStringLiteral("a;b"));
      // Guessed from the names: Folder, Site, Login, Comment, Expires; the
      // password column is picked by hand.
      QCOMPARE(w->cboFields[0]->currentText(), QStringLiteral("6: Folder"));
      QCOMPARE(w->cboFields[1]->currentText(), QStringLiteral("1: Site"));
      QCOMPARE(w->cboFields[3]->currentText(), QStringLiteral("(none)"));
      // From "(none)", three Downs step through columns 1 and 2 and land on "3: Secret", so the
      // entries follow column order.
      pickDown(w->cboFields[3], 3);
      QCOMPARE(w->cboFields[3]->currentText(), QStringLiteral("3: Secret"));
      SaveScreenshot(*w, "import_preview");
      // Armed inside the import window's callback because the report only appears after cmdImport.
      whenShown<TfrmImportReport>([&](TfrmImportReport* r) {
        summary = r->txtSummary->toPlainText();
        QTest::mouseClick(r->cmdCopy, Qt::LeftButton);
        SaveScreenshot(*r, "import_summary");
        QTest::mouseClick(r->cmdClose, Qt::LeftButton);
      });
      QTest::mouseClick(w->cmdImport, Qt::LeftButton);
    });
    main_->mnuFileImport->trigger();
    QVERIFY2(script.Boxes().empty(), qPrintable(script.LastText()));
    QVERIFY(summary.startsWith("Imported from CSV: mine.csv\n2 accounts imported.\n"));
    // Expires has no target field, so it moves into the notes, and the account without a folder
    // goes into "Imported".
    QVERIFY(summary.contains("  Imported / Library: moved into the notes: Expires"));
    QCOMPARE(QGuiApplication::clipboard()->text(), summary);
    QCOMPARE(accounts(*dm_), (QStringList{"Food / Café / zoe / a;b / Said \"hi\"",
                                          "Imported / Library /  /  / Expires: soon"}));
    // The main window shows the new groups.
    QVERIFY(dm_->qryGroups.Locate("Name", "Food"));
  }

  void oneChosenGroupTakesEveryAccount() {
    MessageBox::Script script;
    whenShown<QFileDialog>([](QFileDialog* d) { chooseFile(d, kData + "/keepassxc.csv"); });
    whenShown<TfrmImport>([&](TfrmImport* w) {
      QCOMPARE(w->lblFormat->text(), QStringLiteral("KeePassXC CSV"));
      QVERIFY(!w->grpColumns->isVisible());
      // A KeePassXC file needs no column mapping; choosing one existing group sends every account
      // into it.
      QTest::mouseClick(w->optOneGroup, Qt::LeftButton);
      typeInto(w->cboGroup->lineEdit(), "Misc Accounts");
      whenShown<TfrmImportReport>([](TfrmImportReport* r) { r->cmdClose->click(); });
      QTest::mouseClick(w->cmdImport, Qt::LeftButton);
    });
    main_->mnuFileImport->trigger();
    QCOMPARE(interop::ReadExportData(*dm_, {"Misc Accounts"}).accounts.size(), 3);
    QCOMPARE(interop::ReadExportData(*dm_).groups.size(), 4);  // no group was created
  }

  void cancellingALargeImportLeavesTheDatabaseAsItWas() {
    MessageBox::Script script;
    QString csv = interop::QuotedCsvRow({"Group", "Title", "Username", "Password", "URL", "Notes"});
    // 3000 rows make the import large enough to show a progress dialog to cancel.
    for (int i = 0; i < 3000; ++i)
      csv += interop::QuotedCsvRow({"Root/Big", QString("Account %1").arg(i), "u", "p", "", ""});
    const QString file = dir_->filePath("big.csv");
    {
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(csv.toUtf8());
    }
    const QStringList before = accounts(*dm_);
    bool cancelled = false;
    whenShown<QFileDialog>([file](QFileDialog* d) { chooseFile(d, file); });
    whenShown<TfrmImport>([&](TfrmImport* w) {
      // Armed only once the import is under way; the dialog's first push button is its cancel
      // button.
      whenShown<QProgressDialog>([&](QProgressDialog* p) {
        cancelled = true;
        QTest::mouseClick(p->findChild<QPushButton*>(), Qt::LeftButton);
      });
      QTest::mouseClick(w->cmdImport, Qt::LeftButton);
      // The error was shown; the window stays open for another try.
      QVERIFY(w->isVisible());
      QTest::mouseClick(w->cmdCancel, Qt::LeftButton);
    });
    main_->mnuFileImport->trigger();
    QVERIFY(cancelled);
    QCOMPARE(script.LastText(), QStringLiteral("The import was cancelled; nothing was imported."));
    // Neither the accounts nor the groups list gains anything from "Root/Big".
    QCOMPARE(accounts(*dm_), before);
    QVERIFY(!dm_->qryGroups.Locate("Name", "Big"));
  }

  void exportWarnsFirstThenWritesChosenGroupsOwnerOnly() {
    dm_->qryGroups.Locate("Name", "Misc Accounts");
    dm_->qryPasswords.Append();
    dm_->qryPasswords.FieldByName("Description").setAsString("Bank");
    dm_->qryPasswords.FieldByName("Password").setAsString("s3cret");
    dm_->qryPasswords.Post();
    const QString file = dir_->filePath("out.csv");

    MessageBox::Script script;
    // The first warning is answered Cancel, so nothing is exported and the window stays open; the
    // second is answered Ok.
    script.Answer({QMessageBox::Cancel});
    whenShown<TfrmExport>([&](TfrmExport* w) {
      SaveScreenshot(*w, "export");
      QTest::mouseClick(w->optCsv, Qt::LeftButton);
      QTest::mouseClick(w->cmdExport, Qt::LeftButton);  // the warning, cancelled
      QVERIFY(w->isVisible());
      QTest::mouseClick(w->optChosenGroups, Qt::LeftButton);
      QListWidgetItem* misc = w->lstGroups->findItems("Misc Accounts", Qt::MatchExactly).value(0);
      QVERIFY(misc);
      misc->setCheckState(Qt::Checked);
      script.Answer({QMessageBox::Ok});
      whenShown<QFileDialog>([file](QFileDialog* d) { chooseFile(d, file); });
      QTest::mouseClick(w->cmdExport, Qt::LeftButton);
    });
    main_->mnuFileExport->trigger();

    // Two warnings plus the closing message about the export.
    QCOMPARE(script.Boxes().size(), std::size_t(3));
    for (int i : {0, 1}) {
      QCOMPARE(script.Boxes()[i].text, TfrmExport::kWarning);
      QCOMPARE(script.Boxes()[i].icon, QMessageBox::Warning);
    }
    QCOMPARE(script.LastText(), QStringLiteral("1 account exported to out.csv."));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray csv = f.readAll();
    // The group is written with a "Keyhaven/" prefix, and the empty login sits between title and
    // password.
    QVERIFY(csv.contains("\"Keyhaven/Misc Accounts\",\"Bank\",\"\",\"s3cret\""));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    // Only the owner may read or write the exported file.
    QCOMPARE(st.st_mode & 0777, 0600u);
    QVERIFY(AccessLog::ReadText().endsWith(" ... accounts ... exported to out.csv\r\n"));

    // The real boxes went through the script and were never on screen, so the picture is rebuilt
    // from the recorded text, icon and buttons.
    if (!ScreenshotDir().isEmpty()) {
      const MessageBox::Shown& shown = script.Boxes()[0];
      QMessageBox box(shown.icon, QStringLiteral("Keyhaven"), shown.text, shown.buttons, main_.get());
      box.show();
      QCoreApplication::processEvents();
      SaveScreenshot(box, "export_warning");
    }
  }
};

QTEST_MAIN(ImportExportWindowTest)
#include "import_export_window_test.moc"
