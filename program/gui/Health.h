// The password health window: every account whose password is empty, weak,
// shared with other accounts, expired or expiring soon, worst first, with the
// counts at the top. "Go to Account" makes the chosen one the main window's
// current account; "Print..." previews the health report. The list is the
// state of the store when the window opened.
#pragma once

#include <QDialog>

#include "data/PasswordHealth.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class TDM;

class TfrmHealth : public QDialog {
  Q_OBJECT

 public:
  TfrmHealth(TDM& dm, QWidget* mainWindow, Health::TReport report);

  QLabel* lblSummary;
  QLabel* lblCounts;
  QTreeWidget* lstHealth;
  QPushButton* cmdGO;
  QPushButton* cmdPrint;
  QPushButton* cmdClose;

  const Health::TReport& Report() const noexcept { return report_; }

  void cmdGOClick();
  void cmdPrintClick();

 signals:
  // The preview of the report, before it is shown (tests and screenshots
  // look at it).
  void previewCreated(QDialog* preview);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildForm();
  void fillList();

  TDM& dm_;
  Health::TReport report_;
};

// Passwords menu "Password &Health...": reads every account anew, checks it
// and shows the window modally. Does nothing while no database is open.
void ShowPasswordHealth(TDM& dm, QWidget* mainWindow);
