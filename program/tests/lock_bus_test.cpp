// The desktop's lock triggers on private session and system buses (Debian's
// dbus-daemon) with stand-in screen savers and logind
// (fake_desktop_services.py) sending the signals to the real main window.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "screenshot_support.h"
#include "data/AccessLog.h"
#include "data/DataModule.h"
#include "data/DatabaseFiles.h"
#include "data/LockTriggers.h"
#include "data/Settings.h"
#include "gui/LockOptions.h"
#include "gui/EnterMasterPassword.h"
#include "gui/Main.h"
#include "gui/Options.h"

namespace {

// A child process whose first line of output has been read.
struct Child {
  // A pid of -1 means no process; stop() returns at once for any pid <= 0, so stopping twice or
  // stopping after a failed fork does nothing.
  pid_t pid = -1;
  // Holds the characters up to, but not including, the first newline; it stays empty if the child
  // closed its output without writing one.
  std::string firstLine;
};

// Runs argv[0] as an absolute path, since execv does no PATH search, with the child's stdout sent
// into a pipe. It then blocks until the child prints its first line or closes the pipe, so each
// caller waits for a service to announce itself before going on.
Child spawn(const std::vector<std::string>& argv) {
  int out[2];
  if (::pipe(out) != 0) qFatal("pipe failed");
  Child child;
  // If fork fails, pid stays -1 and the read below sees end of file at once, because the only
  // write end is closed. firstLine is then empty, which every caller treats as a failed start.
  child.pid = ::fork();
  if (child.pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    // execv needs a null-terminated array of char*; the pointers borrow argv's strings, which live
    // until execv replaces the child.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // Reads one byte per call so the loop stops exactly at the newline; read returns 0 once the
  // child exits or closes stdout.
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') child.firstLine += c;
  ::close(out[0]);
  return child;
}

// Sends SIGTERM and then waits for the child, so it is reaped and leaves no zombie; waitpid blocks
// until the child has exited.
void stop(Child& child) {
  if (child.pid <= 0) return;
  ::kill(child.pid, SIGTERM);
  ::waitpid(child.pid, nullptr, 0);
  child.pid = -1;
}

// Two private buses and the services on them, for the life of the test.
struct Desktop {
  // Holds the bus sockets and the configuration file; it is removed only after the destructor body
  // has stopped the daemons.
  QTemporaryDir dir;
  Child sessionBus, systemBus, screenSavers, logind;

  // main calls this before QApplication exists, so the test's first sessionBus() and systemBus()
  // connections see the private addresses set below.
  void start() {
    const QString config = dir.filePath("bus.conf");
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the bus configuration");
    // Both daemons share this configuration, and each gets its own socket in the temporary
    // directory. The policy lets any client own any name and send to anyone.
    f.write(QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>\n"
                "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                "<allow own=\"*\"/></policy></busconfig>\n")
                .arg(dir.path())
                .toUtf8());
    f.close();
    // The daemon prints its address; --nofork keeps it our child.
    const std::string conf = "--config-file=" + config.toStdString();
    // --print-address=1 writes the bus address to file descriptor 1, which is the pipe, so
    // firstLine holds the address.
    sessionBus = spawn({"/usr/bin/dbus-daemon", conf, "--nofork", "--print-address=1"});
    systemBus = spawn({"/usr/bin/dbus-daemon", conf, "--nofork", "--print-address=1"});
    if (sessionBus.firstLine.empty() || systemBus.firstLine.empty()) qFatal("dbus-daemon did not start");
    setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus.firstLine.c_str(), 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus.firstLine.c_str(), 1);
    // KH_FAKE_DESKTOP is the script path given at build time, and the argument picks the bus it
    // serves. Any first line other than "ready", including an empty one from a failed start, stops
    // the run below.
    screenSavers = spawn({"/usr/bin/python3", KH_FAKE_DESKTOP, "session"});
    logind = spawn({"/usr/bin/python3", KH_FAKE_DESKTOP, "system"});
    if (screenSavers.firstLine != "ready" || logind.firstLine != "ready") qFatal("the fake services did not start");
  }

  // Stops the services before the daemons they are connected to.
  ~Desktop() {
    for (Child* c : {&screenSavers, &logind, &sessionBus, &systemBus}) stop(*c);
  }
};

// Answers true from TrayAvailable on any platform, so the window offers its tray menu and tray
// behaviour.
class TrayMain : public TfrmMain {
 public:
  using TfrmMain::TfrmMain;
  bool TrayAvailable() const override { return true; }
};

// Any name other than "session" selects the system bus.
QDBusConnection busOf(const QString& which) {
  return which == "session" ? QDBusConnection::sessionBus() : QDBusConnection::systemBus();
}

// Makes a blocking call to the fake service's control object on the chosen bus. If the service is
// missing or rejects the call, the result is an error message, so callers compare its type with
// ReplyMessage.
QDBusMessage control(const QString& which, const QString& method, const QVariantList& args = {}) {
  QDBusMessage call =
      QDBusMessage::createMethodCall("org.keyhaven.FakeDesktop", "/control", "org.keyhaven.FakeDesktop", method);
  call.setArguments(args);
  return busOf(which).call(call);
}

// Returns false both when the service answers false and when the call fails, so a missing service
// counts as no inhibitor.
bool inhibitorHeld() {
  const QDBusMessage reply = control("system", "InhibitorHeld");
  return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

// Returns an empty string when the log is missing or has no lines; the split expects CRLF line
// endings.
QString lastLogLine() {
  QFile f(AccessLog::FilePath());
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  return lines.isEmpty() ? QString() : lines.last();
}

}  // namespace

class LockBusTest : public QObject {
  Q_OBJECT

  QTemporaryDir root_;
  // Recreated in init, so each test function's file lands in a fresh directory.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TDM> dm_;
  // cleanup resets this before dm_, because the window is built over *dm_.
  std::unique_ptr<TfrmMain> main_;

  TfrmMain& openMain() {
    const QString file = dir_->filePath("accounts.pdb");
    // The master password is "master", the same string OpenDatabase is given below.
    CreateDatabaseFile(file, "master", true);
    TDM::StoreAliasPath(file);
    main_ = std::make_unique<TrayMain>(*dm_);
    main_->show();
    if (!main_->OpenDatabase("master")) qFatal("the test file did not open");
    return *main_;
  }

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    setenv("KBE_ROOT", root_.path().toUtf8().constData(), 1);
    setenv("KEYHAVEN_HOME", root_.path().toUtf8().constData(), 1);
    // These checks fail if main did not start the private buses before the application.
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(QDBusConnection::systemBus().isConnected());
  }

  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    // With no settings file the default triggers apply, so screen and sleep locking are on.
    QFile::remove(Settings::FilePath());
    QFile::remove(AccessLog::FilePath());
    dm_ = std::make_unique<TDM>();
  }

  void cleanup() {
    if (main_) main_->close();
    main_.reset();
    dm_.reset();
  }

  // Rows with an empty reason send a signal that must not lock: the screen saver ending and the
  // system waking.
  void eachTriggerLocksWithinHalfASecond_data() {
    QTest::addColumn<QString>("bus");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("reason");  // empty: no lock
    QTest::newRow("freedesktop screen saver") << "session" << "freedesktop" << "screen saver";
    QTest::newRow("gnome screen saver") << "session" << "gnome" << "screen saver";
    QTest::newRow("xfce screen saver") << "session" << "xfce" << "screen saver";
    QTest::newRow("screen saver ending") << "session" << "gnome:off" << "";
    QTest::newRow("logind session Lock") << "system" << "lock" << "screen lock";
    QTest::newRow("logind LockedHint") << "system" << "lockedhint" << "screen lock";
    QTest::newRow("logind PrepareForSleep") << "system" << "sleep" << "sleep";
    QTest::newRow("logind waking") << "system" << "wake" << "";
  }
  // Expects the lock within 500 ms, with the row's reason logged. For the no-lock rows it instead
  // waits 700 ms and expects the database still open.
  void eachTriggerLocksWithinHalfASecond() {
    QFETCH(QString, bus);
    QFETCH(QString, signal);
    QFETCH(QString, reason);
    TfrmMain& w = openMain();
    QVERIFY(inhibitorHeld());
    QElapsedTimer clock;
    clock.start();
    // The clock starts before the call, so the logged time covers the bus round trip as well as
    // the window's reaction.
    QCOMPARE(control(bus, "Emit", {signal}).type(), QDBusMessage::ReplyMessage);
    if (reason.isEmpty()) {
      QTest::qWait(700);
      QVERIFY(!w.Locked());
      QVERIFY(w.DatabaseOpen());
      return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(w.Locked(), 500);
    qInfo("locked after %lld ms", static_cast<long long>(clock.elapsed()));
    QVERIFY(!w.DatabaseOpen());
    // For the PrepareForSleep row the expected ending is "locked (sleep)".
    QVERIFY(lastLogLine().endsWith("locked (" + reason + ")"));
    if (reason == "sleep") {
      // The delay was held until the lock, then given back; waking takes a
      // new one for the next sleep.
      QVERIFY(!inhibitorHeld());
      control("system", "Emit", {"wake"});
      QTRY_VERIFY_WITH_TIMEOUT(inhibitorHeld(), 2000);
    }
  }

  // Idle at 0 minutes with screen and sleep off, so no inhibitor is taken at open, and none of the
  // six signals below may lock.
  void withEveryTriggerOffNothingLocks() {
    Settings::WriteLockTriggers({0, false, false});
    TfrmMain& w = openMain();
    QVERIFY(!inhibitorHeld());
    for (const char* s : {"freedesktop", "gnome", "xfce"}) control("session", "Emit", {QString::fromLatin1(s)});
    for (const char* s : {"lock", "lockedhint", "sleep"}) control("system", "Emit", {QString::fromLatin1(s)});
    QTest::qWait(700);
    QVERIFY(!w.Locked());
    QVERIFY(w.DatabaseOpen());
  }

  void optionsShowTheDesktopTriggersLive() {
    TfrmMain& w = openMain();
    TfrmOptions dialog(*dm_, nullptr, nullptr, &w);
    const TLockOptionsPage* page = dialog.pageLock;
    for (const QLabel* l : {page->lblCommand, page->lblIdle, page->lblScreenSaver, page->lblScreenLock, page->lblSleep})
      QVERIFY2(l->text().endsWith(": live"), qPrintable(l->text()));
    // This is the login session path the fake logind reports on the private system bus.
    QCOMPARE(w.LockTriggers().Desktop().SessionPath(), QString("/org/freedesktop/login1/session/_3fake"));
    // Turned off on the page: off at once, and the delay is given back.
    dialog.pageLock->chkLockScreen->setChecked(false);
    dialog.pageLock->chkLockSleep->setChecked(false);
    // OK applies the page, so both triggers stop before the next line runs.
    dialog.cmdOK->click();
    QVERIFY(!inhibitorHeld());
    control("system", "Emit", {"lock"});
    QTest::qWait(500);
    QVERIFY(!w.Locked());
  }

  // With KH_SCREENSHOTS set (scripts/lock-screenshots.sh, under Xvfb with a
  // window manager and a tray): the options dialog's Lock page with the
  // desktop's triggers live, and the whole screen while locked.
  void screenshots() {
    if (ScreenshotDir().isEmpty()) QSKIP("KH_SCREENSHOTS not set");
    TfrmMain& w = openMain();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    {
      TfrmOptions dialog(*dm_, nullptr, nullptr, &w);
      // Shows the Lock page, not the first page, for the screenshot.
      dialog.pages->setCurrentWidget(dialog.pageLock);
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      // Gives the window manager time to paint before the grab.
      QTest::qWait(300);
      SaveScreenshot(dialog, "TfrmOptions-Lock");
    }
    control("session", "Emit", {"gnome"});
    QTRY_VERIFY_WITH_TIMEOUT(w.Locked(), 500);
    QVERIFY(QTest::qWaitForWindowExposed(w.Prompt()));
    QTest::qWait(500);
    // grabWindow(0) captures the whole screen, so the prompt and the tray are in the picture.
    SaveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), "Locked");
  }
};

int main(int argc, char* argv[]) {
  // overwrite 0 keeps any platform the caller set, such as a run under Xvfb.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Declared before the application scope, so the services and buses stop only after the
  // application and its connections are gone.
  Desktop desktop;
  desktop.start();
  int result = 0;
  {
    QApplication app(argc, argv);
    LockBusTest test;
    result = QTest::qExec(&test, argc, argv);
  }
  return result;
}

#include "lock_bus_test.moc"
