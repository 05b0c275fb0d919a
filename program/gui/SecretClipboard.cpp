#include "SecretClipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QTimer>

#include "data/ClipboardSecret.h"

namespace SecretClipboard {
namespace {

struct State {
  QByteArray hash;  // of the secret last copied; empty when none is pending
  QTimer* timer = nullptr;
};

State& state() {
  static State s;
  return s;
}

QByteArray hashOf(const QString& text) { return ClipboardSecret::Fingerprint(text); }

}  // namespace

int ClearDelaySeconds() { return ClipboardSecret::ClearDelaySeconds(); }

void Copy(const QString& text) {
  if (text.isEmpty()) return;
  QGuiApplication::clipboard()->setMimeData(ClipboardSecret::MakeMimeData(text));

  State& s = state();
  const int seconds = ClearDelaySeconds();
  // With 0 the secret stays until the user replaces it.
  s.hash = seconds > 0 ? hashOf(text) : QByteArray();
  if (!s.timer) {
    s.timer = new QTimer(qApp);
    s.timer->setSingleShot(true);
    QObject::connect(s.timer, &QTimer::timeout, [] { ClearIfStillHeld(); });
    // A secret still held when the program ends goes with it.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { ClearIfStillHeld(); });
  }
  s.timer->stop();
  if (seconds > 0) s.timer->start(seconds * 1000);
}

void ClearIfStillHeld() {
  State& s = state();
  if (s.timer) s.timer->stop();
  if (s.hash.isEmpty()) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (hashOf(clipboard->text()) == s.hash) clipboard->clear();
  s.hash.clear();
}

}  // namespace SecretClipboard
