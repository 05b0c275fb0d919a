// The "Lock" page of the options dialog: what locks the open database by
// itself (kh.ini section "Lock") and, for each trigger, whether it can fire
// on this desktop now.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QSpinBox;
class TLockTriggers;

class TLockOptionsPage : public QWidget {
  Q_OBJECT

 public:
  // `triggers` are the main window's (null: the settings only, no states).
  TLockOptionsPage(TLockTriggers* triggers, QWidget* parent = nullptr);

  QSpinBox* txtIdleMinutes;
  QCheckBox* chkLockScreen;
  QCheckBox* chkLockSleep;
  // One line per trigger: live, or why not.
  QLabel* lblCommand;
  QLabel* lblIdle;
  QLabel* lblScreenSaver;
  QLabel* lblScreenLock;
  QLabel* lblSleep;

  // Writes the settings file and applies them to the triggers. Raises
  // ESettingsError.
  void Save();
  // Shows the states of the triggers as they are now.
  void ShowStates();

 private:
  TLockTriggers* triggers_;
};
