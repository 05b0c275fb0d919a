// The import's summary: what came in, what was skipped and every account
// that lost or moved something, in a text the user can select and copy.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TfrmImportReport : public QDialog {
  Q_OBJECT

 public:
  TfrmImportReport(const QString& summary, QWidget* owner);

  // Puts the whole summary on the clipboard.
  void cmdCopyClick();

  QPlainTextEdit* txtSummary;
  QPushButton* cmdCopy;
  QPushButton* cmdClose;
};
