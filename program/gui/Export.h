// The export window: the whole database or chosen groups written as KeePass
// 2 XML or as CSV in KeePassXC's layout, after a warning that the file will
// hold every password in plain text.
#pragma once

#include <QDialog>

class QFileDialog;
class QListWidget;
class QPushButton;
class QRadioButton;
class TDM;

class TfrmExport : public QDialog {
  Q_OBJECT

 public:
  TfrmExport(TDM& dm, QWidget* mainWindow);

  // The warning (OK and Cancel), then the file (SaveDialogExport), then the
  // export; a message says how many accounts were written.
  void cmdExportClick();

  QRadioButton* optKeePassXml;
  QRadioButton* optCsv;
  QRadioButton* optAllGroups;
  QRadioButton* optChosenGroups;
  QListWidget* lstGroups;
  QPushButton* cmdExport;
  QPushButton* cmdCancel;
  QFileDialog* SaveDialogExport;

  // The warning shown before anything is written.
  static const QString kWarning;

 private:
  TDM& dm_;
};
