// Locking the main window over a real file: the command and the tray menu,
// time without use on a clock the test moves, edits pending at the lock, a
// lock during an unlock, the options page, and a desktop without any bus.
#include <stdlib.h>

#include <QFile>
#include <QMenu>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "ShellTestSupport.h"
#include "data/AccessLog.h"
#include "data/DataModule.h"
#include "data/DatabaseFiles.h"
#include "data/LockTriggers.h"
#include "data/Settings.h"
#include "gui/EditDescription.h"
#include "gui/EnterMasterPassword.h"
#include "gui/LockOptions.h"
#include "gui/Main.h"
#include "gui/MessageBox.h"
#include "gui/Options.h"
#include "gui/controls/DBControls.h"
#include "gui/controls/DBEditMove.h"

using shelltest::TrayMain;
using shelltest::logLines;
using shelltest::typeInto;
using shelltest::whenShown;

// init gives each test function a fresh directory, data module and file. openMain builds the
// window on an idle clock that only the test moves, and cleanup tears it down in reverse order.
class LockTest : public QObject {
  Q_OBJECT

  QTemporaryDir root_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TDM> dm_;
  std::unique_ptr<TfrmMain> main_;
  QString file_;
  // Milliseconds on the idle clock. init sets it to 1000000, and tests add seconds times 1000
  // before calling Check, so idle time passes without waiting.
  qint64 now_ = 0;

  // A file with two accounts in "Misc Accounts", opened in a main window with
  // a tray; the second account is current.
  TfrmMain& openMain(bool tray = true) {
    // Each call makes a new file with master password "master", which unlockWith("master") relies
    // on.
    CreateDatabaseFile(file_, "master", true);
    main_ = tray ? std::make_unique<TrayMain>(*dm_) : std::make_unique<TfrmMain>(*dm_);
    // Swaps the idle watch's clock for now_ before the window is shown. The lambda captures this,
    // and cleanup destroys the window while the test object still lives.
    main_->LockTriggers().Idle().setClock([this] { return now_; });
    main_->show();
    main_->activateWindow();
    // A window that is not active only gives a warning; tests that type into it may then fail on
    // their own checks.
    if (!QTest::qWaitForWindowActive(main_.get())) qWarning("the main window did not become active");
    if (!main_->OpenDatabase("master")) qFatal("the test file did not open");
    dm_->StoreSelectedGroup("Misc Accounts");
    QCoreApplication::processEvents();
    // The passwords are "pw-" plus the name, e.g. "pw-Mail" for the current account.
    for (const char* name : {"Bank", "Mail"}) {
      dm_->qryPasswords.Append();
      dm_->qryPasswords.FieldByName("Description").setAsString(name);
      dm_->qryPasswords.FieldByName("Password").setAsString(QStringLiteral("pw-") + name);
      dm_->qryPasswords.Post();
    }
    dm_->qryPasswords.Locate("Description", "Mail");
    return *main_;
  }

  QString current(const char* field) { return dm_->qryPasswords.FieldByName(field).AsString(); }

  // Types the password into the unlock prompt on screen and presses Enter.
  void unlockWith(const QString& password) {
    TfrmEnterMasterPassword* prompt = main_->Prompt();
    QVERIFY(prompt && prompt->isVisible());
    typeInto(prompt->txtPassword, password);
    QTest::keyClick(prompt->txtPassword, Qt::Key_Return);
  }

  // Checks that every place that could show a secret is cleared, that the main window is hidden
  // behind the prompt, and that the log ends with the reason, e.g. " ... accounts ... locked
  // (idle)".
  void verifyLocked(const QString& reason) {
    TfrmMain& w = *main_;
    QVERIFY(w.Locked());
    QVERIFY(!w.DatabaseOpen());
    QVERIFY(w.MasterPassword().isEmpty());
    QVERIFY(!dm_->qryPasswords.Active());
    QVERIFY(w.txtPassword->text().isEmpty());
    // Clearing the text is not enough here, since undo could bring the password back.
    QVERIFY(!w.txtPassword->isUndoAvailable());
    QVERIFY(w.MemoNotes->toPlainText().isEmpty());
    QVERIFY(!w.isVisible());
    QVERIFY(w.Prompt() && w.Prompt()->isVisible());
    QCOMPARE(w.Prompt()->windowTitle(), TfrmEnterMasterPassword::CaptionFor(file_));
    QVERIFY2(logLines().last().endsWith(" ... accounts ... locked (" + reason + ")"), qPrintable(logLines().last()));
  }

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    setenv("KBE_ROOT", root_.path().toUtf8().constData(), 1);
    setenv("KEYHAVEN_HOME", root_.path().toUtf8().constData(), 1);
  }

  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    file_ = dir_->filePath("accounts.pdb");
    QFile::remove(AccessLog::FilePath());
    QFile::remove(Settings::FilePath());
    dm_ = std::make_unique<TDM>();
    TDM::StoreAliasPath(file_);
    now_ = 1000000;
  }

  // The window goes first, then the data module, then the directory holding the file.
  void cleanup() {
    if (main_) main_->close();
    main_.reset();
    dm_.reset();
    dir_.reset();
  }

  void commandAndTrayLockAndTheRightPasswordReturns_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("File, Lock") << "menu" << "command";
    QTest::newRow("Ctrl+Shift+L") << "key" << "command";
    QTest::newRow("tray menu") << "tray" << "tray";
  }
  void commandAndTrayLockAndTheRightPasswordReturns() {
    QFETCH(QString, how);
    QFETCH(QString, reason);
    TfrmMain& w = openMain();
    QCOMPARE(w.mnuFileLock->text(), QString("&Lock"));
    QCOMPARE(w.mnuFileLock->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    QCOMPARE(w.mnuLock->text(), QString("Lock"));
    QVERIFY(w.mnuFileLock->isEnabled());
    w.MemoNotes->setFocus();
    // "note" is typed but never saved, so it is still a pending edit when the lock comes.
    QTest::keyClicks(w.MemoNotes, "note");  // an edit with an undo history
    if (how == "menu") w.mnuFileLock->trigger();
    if (how == "key") QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    if (how == "tray") w.mnuLock->trigger();
    verifyLocked(reason);
    // A wrong password keeps it locked and is logged as a failure.
    unlockWith("wrong");
    QVERIFY(w.Locked());
    QVERIFY(logLines().last().endsWith(" ... failed"));
    unlockWith("master");
    QVERIFY(!w.Locked());
    QVERIFY(w.DatabaseOpen());
    QVERIFY(w.isVisible());
    // The prompt may go away only after queued events run, so this polls.
    QTRY_VERIFY(!w.Prompt());
    QCOMPARE(dm_->qryGroups.FieldByName("Name").AsString(), QString("Misc Accounts"));
    QCOMPARE(current("Description"), QString("Mail"));
    // The note typed before the lock comes back after reopening, so the lock saved it.
    QCOMPARE(current("Notes"), QString("note"));
    QCOMPARE(w.txtPassword->text(), QString("pw-Mail"));
    QVERIFY(logLines().last().endsWith(" ... success"));
  }

  void lockCancelsTheEditDialogAndPostsAnUnsavedEdit() {
    TfrmMain& w = openMain();
    // An account edit typed into the password box, not yet saved.
    typeInto(w.txtPassword, "changed-pw");
    QVERIFY(dm_->qryPasswords.Editing());
    // The description dialog open over it when the lock comes.
    bool shown = false;
    // Runs inside the modal dialog once it shows: it types a new description and then locks while
    // the dialog is still open.
    whenShown<TfrmEditDescription>([&](TfrmEditDescription* d) {
      shown = true;
      typeInto(d->txtDescription(), "Renamed");
      w.Lock(TLockTriggers::kIdle);
    });
    // Post first, so the dialog opens on a browsing account, then type a new pending password
    // edit.
    dm_->qryPasswords.Post();  // the dialog opens on a browsing account
    typeInto(w.txtPassword, "changed-again");
    w.mnuPasswordsEditDescription->trigger();
    QVERIFY(shown);
    verifyLocked("idle");
    // Apart from the prompt, no modal dialog is left.
    QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == w.Prompt());
    unlockWith("master");
    QVERIFY(w.DatabaseOpen());
    QCOMPARE(current("Description"), QString("Mail"));  // the dialog was cancelled
    QCOMPARE(current("Password"), QString("changed-again"));  // the edit was posted
    QVERIFY(!dm_->qryPasswords.Editing());
  }

  void lockWhileHiddenInTheTrayWaitsForTheTray() {
    TfrmMain& w = openMain();
    w.HideToTray();
    QVERIFY(w.HiddenInTray());
    w.Lock(TDesktopLockWatch::kScreenSaver);
    QVERIFY(w.Locked());
    QVERIFY(!w.DatabaseOpen());
    // While the window is hidden in the tray, no prompt is shown.
    QVERIFY(!w.Prompt() || !w.Prompt()->isVisible());
    // Restoring shows the prompt instead of the main window.
    w.RestoreFromTray();
    QVERIFY(!w.isVisible());
    unlockWith("master");
    QVERIFY(w.DatabaseOpen());
    QVERIFY(w.isVisible());
    QCOMPARE(current("Description"), QString("Mail"));
  }

  // A second lock while the first prompt is open replaces that prompt, and the half-typed "mas" is
  // dropped with it.
  void lockDuringAnUnlockCancelsIt() {
    TfrmMain& w = openMain();
    w.Lock("command");
    QPointer<TfrmEnterMasterPassword> first = w.Prompt();
    typeInto(first->txtPassword, "mas");
    w.Lock(TDesktopLockWatch::kScreenLock);
    QTRY_VERIFY(!first);
    QVERIFY(w.Prompt() && w.Prompt()->isVisible());
    QVERIFY(w.Prompt()->txtPassword->text().isEmpty());
    unlockWith("master");
    QVERIFY(w.DatabaseOpen());
  }

  // With a 5-minute limit of 300 s, steps 299 then 2 give 301 s and lock, while 299 alone does
  // not. With input between two steps of 200 s, neither stretch reaches 300. The 8-hour jump
  // counts time asleep, and 0 minutes never locks.
  void idleCountsSleepOnTheClock_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QList<int>>("steps");  // seconds the clock moves; -1 is input
    QTest::addColumn<bool>("locks");
    QTest::newRow("quiet past the limit") << 5 << QList<int>{299, 2} << true;
    QTest::newRow("quiet short of the limit") << 5 << QList<int>{299} << false;
    QTest::newRow("input restarts the period") << 5 << QList<int>{200, -1, 200} << false;
    QTest::newRow("asleep for a night") << 5 << QList<int>{60, 8 * 3600} << true;
    QTest::newRow("asleep for a minute") << 5 << QList<int>{-1, 60} << false;
    QTest::newRow("never") << 0 << QList<int>{8 * 3600} << false;
    QTest::newRow("one minute") << 1 << QList<int>{61} << true;
  }
  void idleCountsSleepOnTheClock() {
    QFETCH(int, minutes);
    QFETCH(QList<int>, steps);
    QFETCH(bool, locks);
    Settings::WriteLockTriggers({minutes, false, false});
    TfrmMain& w = openMain();
    QCOMPARE(w.LockTriggers().Idle().LimitMinutes(), minutes);
    for (int step : steps) {
      if (step < 0) {
        // A mouse move and a Shift press on txtID count as use and restart the idle period.
        QTest::mouseMove(w.txtID);
        QTest::keyClick(w.txtID, Qt::Key_Shift);
      } else {
        now_ += qint64(step) * 1000;
      }
      // Check runs after every step, so the decision uses the elapsed time at each point.
      w.LockTriggers().Idle().Check();
    }
    QCOMPARE(w.Locked(), locks);
    if (locks) verifyLocked("idle");
  }

  void closeDatabaseForgetsTheShownAccount() {
    TfrmMain& w = openMain();
    QCOMPARE(w.txtPassword->text(), QString("pw-Mail"));
    w.mnuFileCloseDatabase->trigger();
    QVERIFY(!w.DatabaseOpen());
    QVERIFY(w.MasterPassword().isEmpty());
    QVERIFY(w.txtPassword->text().isEmpty());
    QVERIFY(!w.Locked());
    // Lock has nothing to lock now.
    QVERIFY(!w.mnuFileLock->isEnabled());
    w.Lock("command");
    QVERIFY(!w.Locked());
  }

  void optionsPageWritesTheSettingsAndShowsWhatIsLive() {
    TfrmMain& w = openMain();
    TfrmOptions dialog(*dm_, nullptr, nullptr, &w);
    TLockOptionsPage* page = dialog.pageLock;
    QCOMPARE(dialog.pages->tabText(dialog.pages->indexOf(page)), QString("Lock"));
    // Defaults: five minutes, screen and sleep on.
    QCOMPARE(page->txtIdleMinutes->value(), 5);
    QVERIFY(page->chkLockScreen->isChecked());
    QVERIFY(page->chkLockSleep->isChecked());
    QVERIFY(page->lblCommand->text().endsWith(": live"));
    QVERIFY(page->lblIdle->text().endsWith(": live"));
    // No bus in this test: the desktop triggers say why they are off.
    QCOMPARE(page->lblScreenSaver->text(), QString("Screen saver: off - no screen saver on the session bus"));
    QCOMPARE(page->lblScreenLock->text(), QString("Screen lock: off - no login session found on the system bus"));
    QCOMPARE(page->lblSleep->text(), QString("Sleep: off - the system bus gave no sleep delay"));
    // Only idle and sleep are changed, so screen stays 1 in the settings.
    page->txtIdleMinutes->setValue(0);
    page->chkLockSleep->setChecked(false);
    dialog.cmdOK->click();
    // The -1 default tells a missing key apart from a written 0.
    QCOMPARE(Settings::ReadInt("Lock", "idle", -1), 0);
    QCOMPARE(Settings::ReadInt("Lock", "sleep", -1), 0);
    QCOMPARE(Settings::ReadInt("Lock", "screen", -1), 1);
    QVERIFY(!w.LockTriggers().Idle().Live());
    // A whole day passes, but with idle off Check must not lock.
    now_ += 24LL * 3600 * 1000;
    w.LockTriggers().Idle().Check();
    QVERIFY(!w.Locked());
  }

  // Invalid or negative values fall back to the defaults (5 minutes, screen and sleep on), and
  // 99999 is capped at 1440, the minutes in a day.
  void lockTriggerSettingsAreRead_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<int>("idle");
    QTest::addColumn<bool>("screen");
    QTest::addColumn<bool>("sleep");
    QTest::newRow("no file") << "" << 5 << true << true;
    QTest::newRow("all off") << "[Lock]\r\nidle=0\r\nscreen=0\r\nsleep=0\r\n" << 0 << false << false;
    QTest::newRow("negative minutes") << "[Lock]\r\nidle=-3\r\n" << 5 << true << true;
    QTest::newRow("more than a day") << "[Lock]\r\nidle=99999\r\n" << 1440 << true << true;
    QTest::newRow("not a number") << "[Lock]\r\nidle=soon\r\nscreen=x\r\n" << 5 << true << true;
  }
  void lockTriggerSettingsAreRead() {
    QFETCH(QString, ini);
    QFETCH(int, idle);
    QFETCH(bool, screen);
    QFETCH(bool, sleep);
    // An empty ini means no file at all, since init removed it.
    if (!ini.isEmpty()) {
      QFile f(Settings::FilePath());
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(ini.toLatin1());
    }
    const Settings::LockTriggers t = Settings::ReadLockTriggers();
    QCOMPARE(t.idleMinutes, idle);
    QCOMPARE(t.screen, screen);
    QCOMPARE(t.sleep, sleep);
  }
};

int main(int argc, char* argv[]) {
  // No bus at all: the program runs and locks by command and by time.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/keyhaven-session-bus", 1);
  // These paths do not exist, so both bus connections fail, and every desktop trigger reports
  // itself as off.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/keyhaven-system-bus", 1);
  // overwrite 0 keeps any platform the caller set.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  LockTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "lock_test.moc"
