// The program on a disk that is full: a close that fails keeps the database
// open and its master password, a change of password that does not fit says
// so and changes nothing, compaction and New say the disk is full and leave
// no partial file. The disk is a small tmpfs, which needs root; elsewhere the
// tests are skipped.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "ShellTestSupport.h"
#include "data/AccessLog.h"
#include "data/DataModule.h"
#include "data/DatabaseFiles.h"
#include "data/Settings.h"
#include "gui/ChangePassword.h"
#include "gui/EnterMasterPassword.h"
#include "gui/Main.h"
#include "gui/MessageBox.h"
#include "small_disk.h"

using kh::testsupport::SmallDisk;
using shelltest::TrayMain;
using shelltest::typeInto;
using shelltest::whenShown;

namespace {

const QString kFull = QStringLiteral("Not enough space on disk.");

}  // namespace

class DiskFullTest : public QObject {
  Q_OBJECT

  QTemporaryDir root_;
  QTemporaryDir work_;
  std::unique_ptr<SmallDisk> disk_;
  std::unique_ptr<TDM> dm_;
  std::unique_ptr<TfrmMain> main_;
  QString file_;

  // A database of 200 accounts made on the normal disk, then moved onto a
  // small one with `room` bytes to spare.
  bool vaultOnSmallDisk(const QString& password, std::uintmax_t room) {
    const QString made = work_.filePath(QStringLiteral("made.pdb"));
    QFile::remove(made);
    CreateDatabaseFile(made, password, true);
    {
      TDM dm;
      TDM::StoreAliasPath(made);
      dm.DB.setParams({QStringLiteral("CONNECT=;PWD=") + password});
      dm.DB.Open();
      dm.qryGroups.Open();
      dm.qryPasswords.Open();
      for (int i = 0; i < 200; ++i) {
        dm.qryPasswords.Append();
        dm.qryPasswords.FieldByName("Description").setAsString(QStringLiteral("Account %1").arg(i));
        dm.qryPasswords.FieldByName("Password").setAsString(QStringLiteral("pw-%1").arg(i));
        dm.qryPasswords.FieldByName("Notes").setAsString(QString(200, QChar(u'n')));
        dm.qryPasswords.Post();
      }
      dm.DB.Close();
    }
    const auto size = std::filesystem::file_size(made.toStdString());
    disk_ = std::make_unique<SmallDisk>(work_.filePath(QStringLiteral("small")).toStdString());
    if (!disk_->mount(size + room)) return false;
    file_ = QString::fromStdString(disk_->directory()) + QStringLiteral("/vault.pdb");
    std::filesystem::copy_file(made.toStdString(), file_.toStdString());
    TDM::StoreAliasPath(file_);
    return true;
  }

  TfrmMain& openMain(const QString& password) {
    dm_ = std::make_unique<TDM>();
    main_ = std::make_unique<TrayMain>(*dm_);
    main_->show();
    whenShown<TfrmEnterMasterPassword>([password](TfrmEnterMasterPassword* p) {
      typeInto(p->txtPassword, password);
      QTest::keyClick(p->txtPassword, Qt::Key_Return);
    });
    main_->ShowPrompt();
    return *main_;
  }

  // Whether the file opens with `password` and holds its 200 accounts.
  static bool opensWith(const QString& file, const QString& password) {
    TDM dm;
    TDM::StoreAliasPath(file);
    dm.DB.setParams({QStringLiteral("CONNECT=;PWD=") + password});
    try {
      dm.DB.Open();
      TQuery q;
      q.setDatabase(&dm.DB);
      q.setSQL(QStringLiteral("select count(*) as n from Passwords"));
      q.Open();
      const bool all = q.FieldByName(QStringLiteral("n")).AsInteger() == 200;
      q.Close();
      dm.DB.Close();
      return all;
    } catch (const std::exception&) {
      return false;
    }
  }

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    setenv("KBE_ROOT", root_.path().toUtf8().constData(), 1);
    setenv("KEYHAVEN_HOME", root_.path().toUtf8().constData(), 1);
  }

  void cleanup() {
    if (main_) {
      disk_.reset();  // room again, so the window can close its database
      main_->close();
    }
    main_.reset();
    dm_.reset();
    disk_.reset();
  }

  void failedCloseKeepsTheRealPasswordForTheTrayPrompt() {
    if (!vaultOnSmallDisk(QStringLiteral("master"), 256 * 1024)) QSKIP("mounting a tmpfs needs root");
    MessageBox::Script script;
    TfrmMain& w = openMain(QStringLiteral("master"));
    QVERIFY(w.DatabaseOpen());
    disk_->fill();

    w.mnuFileCloseDatabase->trigger();
    QVERIFY(w.DatabaseOpen());
    QVERIFY2(script.LastText().contains(kFull), qPrintable(script.LastText()));

    // Hidden to the tray and back: an empty box and a wrong one are refused,
    // the real password unlocks.
    w.HideToTray();
    QVERIFY(w.HiddenInTray());
    auto typed = std::make_shared<QStringList>();
    whenShown<TfrmEnterMasterPassword>([typed](TfrmEnterMasterPassword* p) {
      for (const QString& attempt : {QString(), QStringLiteral("wrong"), QStringLiteral("master")}) {
        if (!p->isVisible()) break;
        typeInto(p->txtPassword, attempt);
        p->cmdOK->click();
        typed->append(attempt);
      }
    });
    w.RestoreFromTray();
    QCOMPARE(*typed, (QStringList{QString(), QStringLiteral("wrong"), QStringLiteral("master")}));
    QVERIFY(w.isVisible());
    QVERIFY(!w.HiddenInTray());

    // With room again the close goes through and the password goes with it.
    std::filesystem::remove(disk_->directory() + "/filler");
    w.mnuFileCloseDatabase->trigger();
    QVERIFY(!w.DatabaseOpen());
    QVERIFY(!w.MatchesMasterPassword(QString()));
    QVERIFY(!w.MatchesMasterPassword(QStringLiteral("master")));
    QVERIFY(opensWith(file_, QStringLiteral("master")));
  }

  void changeOfPasswordWithoutRoomSaysSoAndKeepsTheOldOne() {
    if (!vaultOnSmallDisk(QStringLiteral("OldKey"), 16 * 1024)) QSKIP("mounting a tmpfs needs root");
    MessageBox::Script script;
    TfrmMain& w = openMain(QStringLiteral("OldKey"));
    QVERIFY(w.DatabaseOpen());
    auto stayedOpen = std::make_shared<bool>(false);
    whenShown<TfrmChangePassword>([stayedOpen](TfrmChangePassword* d) {
      typeInto(d->txtCurrent, QStringLiteral("OldKey"));
      typeInto(d->txtNew, QStringLiteral("NewKey"));
      typeInto(d->txtVerify, QStringLiteral("NewKey"));
      d->cmdOK->click();
      *stayedOpen = d->isVisible();
      d->reject();
    });
    w.mnuFileChangeMasterPassword->trigger();
    QVERIFY(*stayedOpen);
    QVERIFY2(script.LastText().contains(kFull), qPrintable(script.LastText()));
    for (const auto& box : script.Boxes()) QVERIFY(box.text != QStringLiteral("Master Password Changed!"));
    QVERIFY(w.MatchesMasterPassword(QStringLiteral("OldKey")));

    // Exit writes the maintenance counter; the file still opens with the old
    // password and holds every account.
    main_->close();
    main_.reset();
    dm_.reset();
    QVERIFY(opensWith(file_, QStringLiteral("OldKey")));
    QVERIFY(!opensWith(file_, QStringLiteral("NewKey")));
  }

  void compactionWithoutRoomSaysSoAndTheCloseCompletes() {
    if (!vaultOnSmallDisk(QStringLiteral("master"), 48 * 1024)) QSKIP("mounting a tmpfs needs root");
    MessageBox::Script script;
    TfrmMain& w = openMain(QStringLiteral("master"));
    dm_->qryOptions.Edit();
    dm_->qryOptions.FieldByName(QStringLiteral("dbmaintcount")).setAsInteger(0);
    dm_->qryOptions.Post();
    w.mnuFileCloseDatabase->trigger();
    QVERIFY(!w.DatabaseOpen());
    QVERIFY(!w.mnuFileCloseDatabase->isEnabled());
    QVERIFY2(script.LastText().contains(kFull), qPrintable(script.LastText()));
    QVERIFY(!QFile::exists(CompactionTemporaryPath(file_)));
    QVERIFY(opensWith(file_, QStringLiteral("master")));
  }

  void newFileThatDoesNotFitLeavesNothingAndKeepsTheFileItWouldReplace() {
    if (!vaultOnSmallDisk(QStringLiteral("master"), 256 * 1024)) QSKIP("mounting a tmpfs needs root");
    disk_->fill();
    const QString fresh = QString::fromStdString(disk_->directory()) + QStringLiteral("/fresh.pdb");
    for (const QString& target : {fresh, file_}) {
      QString error;
      try {
        CreateDatabaseFile(target, QStringLiteral("abcd"), true);
      } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
      }
      QVERIFY2(error.contains(kFull), qPrintable(error));
    }
    QVERIFY(!QFile::exists(fresh));
    QCOMPARE(QDir(QString::fromStdString(disk_->directory())).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("filler"), QStringLiteral("vault.pdb")}));
    QVERIFY(opensWith(file_, QStringLiteral("master")));
  }
};

QTEST_MAIN(DiskFullTest)
#include "diskfull_test.moc"
