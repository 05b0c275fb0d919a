// Everything that locks the open database by itself, as the settings file
// asks: time without use, the screen saver or screen lock, and sleep. One
// signal carries the reason of each request.
#pragma once

#include <QObject>
#include <QString>

#include "DesktopLockWatch.h"
#include "IdleWatch.h"
#include "Settings.h"

class TLockTriggers : public QObject {
  Q_OBJECT

 public:
  static const QString kIdle;

  explicit TLockTriggers(QObject* parent = nullptr);

  // Reads section "Lock" of kh.ini and watches what it asks for.
  void Load();
  void Apply(const Settings::LockTriggers& settings);
  const Settings::LockTriggers& Current() const noexcept { return settings_; }

  TIdleWatch& Idle() noexcept { return idle_; }
  TDesktopLockWatch& Desktop() noexcept { return desktop_; }

 signals:
  void lockRequested(const QString& reason);

 private:
  Settings::LockTriggers settings_;
  TIdleWatch idle_;
  TDesktopLockWatch desktop_;
};
