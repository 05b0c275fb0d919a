/*
 * Builds the options page for locking: minutes without use, locking on the screen saver or screen
 * lock, locking before sleep, and a group of labels that tells which triggers work on this
 * desktop. The constructor loads its values from the running triggers when given, otherwise from
 * stored settings, and then fills the labels through ShowStates. Save writes the page's values to
 * the settings and, when triggers exist, applies them at once. ShowStates can be called again to
 * refresh the labels after the triggers change.
 */
#include "LockOptions.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "data/LockTriggers.h"
#include "data/Settings.h"

namespace {

// A live trigger reads "name: live" in green; one that is off reads "name: off - reason" in grey.
void showState(QLabel* label, const QString& trigger, bool live, const QString& why) {
  label->setText(live ? QStringLiteral("%1: live").arg(trigger) : QStringLiteral("%1: off - %2").arg(trigger, why));
  label->setStyleSheet(live ? QStringLiteral("color: #006400;") : QStringLiteral("color: #7f7f7f;"));
}

}  // namespace

TLockOptionsPage::TLockOptionsPage(TLockTriggers* triggers, QWidget* parent) : QWidget(parent), triggers_(triggers) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 14, 14, 14);
  layout->setSpacing(8);

  auto* idleLine = new QHBoxLayout;
  auto* idleLabel = new QLabel(QStringLiteral("Lock after"));
  txtIdleMinutes = new QSpinBox;
  txtIdleMinutes->setObjectName(QStringLiteral("txtIdleMinutes"));
  txtIdleMinutes->setRange(0, Settings::kMaxIdleMinutes);
  // The value 0 is shown as "never", and the range ends at Settings::kMaxIdleMinutes.
  txtIdleMinutes->setSpecialValueText(QStringLiteral("never"));
  idleLabel->setBuddy(txtIdleMinutes);
  idleLine->addWidget(idleLabel);
  idleLine->addWidget(txtIdleMinutes);
  idleLine->addWidget(new QLabel(QStringLiteral("minutes without use")));
  idleLine->addStretch();
  layout->addLayout(idleLine);

  chkLockScreen = new QCheckBox(QStringLiteral("Lock when the screen saver or the screen lock starts"));
  chkLockScreen->setObjectName(QStringLiteral("chkLockScreen"));
  layout->addWidget(chkLockScreen);
  chkLockSleep = new QCheckBox(QStringLiteral("Lock before the computer sleeps"));
  chkLockSleep->setObjectName(QStringLiteral("chkLockSleep"));
  layout->addWidget(chkLockSleep);

  auto* states = new QGroupBox(QStringLiteral("Triggers on this desktop"));
  auto* stateLines = new QVBoxLayout(states);
  stateLines->setSpacing(2);
  // Pointers to the label members let one loop create the five labels and add them in display
  // order.
  for (QLabel** label : {&lblCommand, &lblIdle, &lblScreenSaver, &lblScreenLock, &lblSleep}) {
    *label = new QLabel;
    stateLines->addWidget(*label);
  }
  lblCommand->setObjectName(QStringLiteral("lblCommand"));
  lblIdle->setObjectName(QStringLiteral("lblIdle"));
  lblScreenSaver->setObjectName(QStringLiteral("lblScreenSaver"));
  lblScreenLock->setObjectName(QStringLiteral("lblScreenLock"));
  lblSleep->setObjectName(QStringLiteral("lblSleep"));
  layout->addWidget(states);
  layout->addStretch();

  // With running triggers the page shows the settings in force; without them it falls back to what
  // is stored.
  const Settings::LockTriggers settings = triggers_ ? triggers_->Current() : Settings::ReadLockTriggers();
  txtIdleMinutes->setValue(settings.idleMinutes);
  chkLockScreen->setChecked(settings.screen);
  chkLockSleep->setChecked(settings.sleep);
  ShowStates();
}

void TLockOptionsPage::ShowStates() {
  showState(lblCommand, QStringLiteral("File, Lock (Ctrl+Shift+L) and the tray menu"), true, QString());
  // Without triggers only the command line is shown; the four desktop labels are emptied.
  if (!triggers_) {
    for (QLabel* l : {lblIdle, lblScreenSaver, lblScreenLock, lblSleep}) l->clear();
    return;
  }
  const TDesktopLockWatch& desktop = triggers_->Desktop();
  const Settings::LockTriggers& s = triggers_->Current();
  showState(lblIdle, QStringLiteral("Time without use"), triggers_->Idle().Live(), QStringLiteral("set to never"));
  // The reason depends on the setting: with the screen option on but the trigger not live it names
  // the session bus, otherwise it says the option is turned off.
  showState(lblScreenSaver, QStringLiteral("Screen saver"), desktop.ScreenSaverLive(),
            s.screen ? QStringLiteral("no screen saver on the session bus") : QStringLiteral("turned off"));
  showState(lblScreenLock, QStringLiteral("Screen lock"), desktop.SessionLockLive(),
            s.screen ? QStringLiteral("no login session found on the system bus") : QStringLiteral("turned off"));
  showState(lblSleep, QStringLiteral("Sleep"), desktop.SleepLive(),
            s.sleep ? QStringLiteral("the system bus gave no sleep delay") : QStringLiteral("turned off"));
}

void TLockOptionsPage::Save() {
  Settings::LockTriggers settings;
  settings.idleMinutes = txtIdleMinutes->value();
  settings.screen = chkLockScreen->isChecked();
  settings.sleep = chkLockSleep->isChecked();
  // The settings are written before applying, so they are stored even when no triggers exist.
  Settings::WriteLockTriggers(settings);
  if (triggers_) triggers_->Apply(settings);
}
