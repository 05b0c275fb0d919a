// What the desktop says before the user leaves it: a screen saver or screen
// lock starting (session bus: ActiveChanged(true) of org.freedesktop,
// org.gnome and org.xfce ScreenSaver; system bus: the logind session's Lock
// signal and its LockedHint property), and the machine about to sleep
// (logind PrepareForSleep(true)). Before sleep a "delay" inhibitor is held so
// that the program can lock first; Released gives it back.
//
// A missing bus or service leaves its trigger out; the others still work.
#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class TDesktopLockWatch : public QObject {
  Q_OBJECT

 public:
  // The reasons given with lockRequested.
  static const QString kScreenSaver;
  static const QString kScreenLock;
  static const QString kSleep;

  explicit TDesktopLockWatch(QObject* parent = nullptr);

  // Starts or stops watching each kind. Connecting to a bus happens once;
  // a bus that cannot be reached is not tried again.
  void setWatchScreen(bool on);
  void setWatchSleep(bool on);

  // Whether a trigger can fire now: the screen saver when the session bus
  // has one of the screen-saver services; the screen lock when logind named
  // the program's session; sleep while the inhibitor is held.
  bool ScreenSaverLive() const;
  bool SessionLockLive() const { return watchScreen_ && !sessionPath_.isEmpty(); }
  bool SleepLive() const { return watchSleep_ && inhibitor_.isValid(); }
  // The logind session object the screen lock is read from (empty: none).
  const QString& SessionPath() const noexcept { return sessionPath_; }

  // The lock asked for before sleep is done: the inhibitor goes, so the
  // machine may sleep.
  void SleepLockDone();

 signals:
  void lockRequested(const QString& reason);

 private slots:
  void screenSaverActiveChanged(bool active);
  void sessionLock();
  void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
  void prepareForSleep(bool start);

 private:
  void connectSessionBus();
  void connectSystemBus();
  void findSession();
  void takeInhibitor();

  bool watchScreen_ = false;
  bool watchSleep_ = false;
  bool sessionBusTried_ = false;
  bool systemBusTried_ = false;
  bool systemBus_ = false;
  QString sessionPath_;
  QDBusUnixFileDescriptor inhibitor_;
};
