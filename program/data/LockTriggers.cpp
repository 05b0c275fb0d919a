/*
 * Gathers the automatic lock triggers into one lockRequested signal. The idle watch's signal gets
 * the reason kIdle, while the desktop watch's requests are forwarded with their own reasons. Apply
 * stores the settings and passes each one to the watch it belongs to.
 */
#include "LockTriggers.h"

#include <QCoreApplication>

const QString TLockTriggers::kIdle = QStringLiteral("idle");

TLockTriggers::TLockTriggers(QObject* parent) : QObject(parent) {
  // Input anywhere in the program counts as use.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(&idle_);
  connect(&idle_, &TIdleWatch::idle, this, [this] { emit lockRequested(kIdle); });
  connect(&desktop_, &TDesktopLockWatch::lockRequested, this, &TLockTriggers::lockRequested);
}

void TLockTriggers::Load() { Apply(Settings::ReadLockTriggers()); }

// Stores the settings first so Current matches what is watched. An idleMinutes of 0 turns the idle
// watch off.
void TLockTriggers::Apply(const Settings::LockTriggers& settings) {
  settings_ = settings;
  idle_.setLimitMinutes(settings.idleMinutes);
  desktop_.setWatchScreen(settings.screen);
  desktop_.setWatchSleep(settings.sleep);
}
