// The import window: a file from another password manager brought into the
// open database. It names the format it recognised, lets the user choose
// where the accounts go (the file's folders or one group), and for a CSV no
// writer's header names, shows a preview where the columns are matched to
// Keyhaven's fields and the encoding, separator, quote, header row and rows
// to skip are chosen. Large files import with a progress window that can
// cancel; the summary follows in its own window.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <array>

#include "data/interop/ImportFile.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class TDM;

class TfrmImport : public QDialog {
  Q_OBJECT

 public:
  // Opens `file` (already chosen). A file that cannot be read at all is
  // reported at once and the window refuses to import.
  TfrmImport(TDM& dm, const QString& file, QWidget* mainWindow);

  // File "Import...": asks for the file (OpenDialogImport), then runs the
  // window. Nothing when no database is open.
  static void Run(TDM& dm, QWidget* mainWindow);

  // Imports with the choices made; on success shows the summary and closes.
  void cmdImportClick();

  QLabel* lblFormat;
  QRadioButton* optFolders;
  QRadioButton* optOneGroup;
  QComboBox* cboGroup;
  QCheckBox* chkLastPart;
  QCheckBox* chkRecycleBin;
  QGroupBox* grpColumns;
  QComboBox* cboEncoding;
  QComboBox* cboSeparator;
  QComboBox* cboQuote;
  QCheckBox* chkHeaderRow;
  QSpinBox* spnSkip;
  QTableWidget* grdPreview;
  // Group, description, ID, password, web address, notes, date assigned,
  // date expires: the column each comes from (index 0: none).
  std::array<QComboBox*, 8> cboFields{};
  QPushButton* cmdImport;
  QPushButton* cmdCancel;

  // The preview shows this many data rows.
  static constexpr int kPreviewRows = 20;

 private:
  void buildForm();
  void refreshPreview();
  interop::CsvMapping mapping() const;
  interop::ImportSource readSource() const;

  TDM& dm_;
  QString file_;
  QByteArray bytes_;
  interop::DetectedFormat detected_;
  bool readable_ = false;
};
