/*
 * Turns desktop events into lockRequested signals: screen-saver activation on the session bus, and
 * logind's session Lock, LockedHint and PrepareForSleep signals on the system bus. Each bus is
 * wired at most once, the first time a watch that needs it is enabled, and afterwards the watch
 * flags decide which signals get through. For sleep it holds a logind delay inhibitor, which it
 * releases once the lock request has gone out and takes again on waking.
 */
#include "DesktopLockWatch.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The screen-saver interfaces and the object paths desktops publish them on.
struct ScreenSaver {
  const char* service;
  const char* path;
};
// Every pair is subscribed to, and ScreenSaverLive reports true when any one of these services is
// registered.
constexpr ScreenSaver kScreenSavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
    {"org.freedesktop.ScreenSaver", "/ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
    {"org.xfce.ScreenSaver", "/org/xfce/ScreenSaver"},
};

// Calls that answer at once or not at all: a bus without logind must not
// hold the program up.
constexpr int kCallTimeoutMs = 1500;

// Blocks for up to kCallTimeoutMs; a failure or timeout comes back as a non-reply message, which
// each caller checks for.
QDBusMessage callLogin1(const QString& path, const QString& interface, const QString& method,
                        const QVariantList& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(kLogin1, path, interface, method);
  call.setArguments(arguments);
  return QDBusConnection::systemBus().call(call, QDBus::Block, kCallTimeoutMs);
}

}  // namespace

const QString TDesktopLockWatch::kScreenSaver = QStringLiteral("screen saver");
const QString TDesktopLockWatch::kScreenLock = QStringLiteral("screen lock");
const QString TDesktopLockWatch::kSleep = QStringLiteral("sleep");

TDesktopLockWatch::TDesktopLockWatch(QObject* parent) : QObject(parent) {}

void TDesktopLockWatch::setWatchScreen(bool on) {
  watchScreen_ = on;
  // Turning the watch off leaves the bus connections in place; the flag alone then silences the
  // slots.
  if (!on) return;
  connectSessionBus();
  connectSystemBus();
}

void TDesktopLockWatch::setWatchSleep(bool on) {
  watchSleep_ = on;
  if (!on) {
    // Dropping the descriptor releases the inhibitor, so logind no longer delays sleep for this
    // process.
    inhibitor_ = QDBusUnixFileDescriptor();
    return;
  }
  connectSystemBus();
  if (!inhibitor_.isValid()) takeInhibitor();
}

void TDesktopLockWatch::connectSessionBus() {
  // The flag is set before the connection check, so a missing bus is not tried again.
  if (sessionBusTried_) return;
  sessionBusTried_ = true;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  for (const ScreenSaver& s : kScreenSavers)
    bus.connect(QString(), QString::fromLatin1(s.path), QString::fromLatin1(s.service), QStringLiteral("ActiveChanged"),
                this, SLOT(screenSaverActiveChanged(bool)));
}

void TDesktopLockWatch::connectSystemBus() {
  if (systemBusTried_) return;
  systemBusTried_ = true;
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  // Records a working system bus; takeInhibitor does nothing without one.
  systemBus_ = true;
  bus.connect(kLogin1, kLogin1Path, kManager, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
  findSession();
  // Without a session path, only PrepareForSleep is subscribed, so screen locks reach the program
  // only through the screen-saver signals.
  if (sessionPath_.isEmpty()) return;
  bus.connect(kLogin1, sessionPath_, kSession, QStringLiteral("Lock"), this, SLOT(sessionLock()));
  bus.connect(kLogin1, sessionPath_, kProperties, QStringLiteral("PropertiesChanged"), this,
              SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

void TDesktopLockWatch::findSession() {
  // The session this process belongs to, without relying on XDG_SESSION_ID.
  QDBusMessage reply = callLogin1(kLogin1Path, kManager, QStringLiteral("GetSessionByPID"),
                                  {QVariant::fromValue(static_cast<uint>(::getpid()))});
  // GetSessionByPID failed, so the lookup falls back to XDG_SESSION_ID through GetSession; if both
  // fail, sessionPath_ stays empty.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    const QByteArray id = qgetenv("XDG_SESSION_ID");
    if (id.isEmpty()) return;
    reply = callLogin1(kLogin1Path, kManager, QStringLiteral("GetSession"), {QString::fromLocal8Bit(id)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
  }
  sessionPath_ = qvariant_cast<QDBusObjectPath>(reply.arguments().first()).path();
}

void TDesktopLockWatch::takeInhibitor() {
  if (!systemBus_) return;
  const QDBusMessage reply =
      callLogin1(kLogin1Path, kManager, QStringLiteral("Inhibit"),
                 {QStringLiteral("sleep"), QStringLiteral("Keyhaven"),
                  QStringLiteral("Locks the password database before the computer sleeps"), QStringLiteral("delay")});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
  // A delay inhibitor makes logind wait, up to its own limit, until this descriptor is closed
  // before the machine sleeps.
  inhibitor_ = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().first());
}

bool TDesktopLockWatch::ScreenSaverLive() const {
  if (!watchScreen_) return false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  for (const ScreenSaver& s : kScreenSavers)
    if (bus.interface()->isServiceRegistered(QString::fromLatin1(s.service))) return true;
  return false;
}

// Releases the sleep inhibitor so a sleep that is pending can go ahead.
void TDesktopLockWatch::SleepLockDone() { inhibitor_ = QDBusUnixFileDescriptor(); }

void TDesktopLockWatch::screenSaverActiveChanged(bool active) {
  if (watchScreen_ && active) emit lockRequested(kScreenSaver);
}

void TDesktopLockWatch::sessionLock() {
  if (watchScreen_) emit lockRequested(kScreenLock);
}

void TDesktopLockWatch::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                 const QStringList&) {
  if (!watchScreen_ || interface != kSession) return;
  const auto hint = changed.find(QStringLiteral("LockedHint"));
  // Only LockedHint turning true counts; an unlock or any other property change is ignored.
  if (hint != changed.end() && hint->toBool()) emit lockRequested(kScreenLock);
}

void TDesktopLockWatch::prepareForSleep(bool start) {
  if (!watchSleep_) return;
  if (start) {
    // Slots connected directly run during the emit, so they finish before the inhibitor is
    // released.
    emit lockRequested(kSleep);
    // Whether or not there was anything to lock, the machine may now sleep.
    SleepLockDone();
  } else {
    // Awake again: the next sleep waits for a lock too.
    takeInhibitor();
  }
}
