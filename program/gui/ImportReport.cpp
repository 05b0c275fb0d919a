/*
 * Shows the finished import summary in a read-only plain-text box with Copy and Close buttons; the
 * caller passes the text and runs the dialog with exec(). Copy puts the box's whole text on the
 * clipboard, and Close accepts the dialog.
 */
#include "ImportReport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DialogPlacement.h"

TfrmImportReport::TfrmImportReport(const QString& summary, QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmImportReport"));
  setWindowTitle(QStringLiteral(" Import Summary"));
  auto* root = new QVBoxLayout(this);
  txtSummary = new QPlainTextEdit(this);
  txtSummary->setObjectName(QStringLiteral("txtSummary"));
  txtSummary->setReadOnly(true);
  // Without wrapping, each summary line stays on one line and long lines scroll sideways.
  txtSummary->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtSummary->setPlainText(summary);
  txtSummary->setMinimumSize(520, 260);
  root->addWidget(txtSummary);
  cmdCopy = DialogButton(QStringLiteral("&Copy"), QStringLiteral("cmdCopy"), this);
  cmdClose = new QPushButton(QStringLiteral("Close"), this);
  cmdClose->setObjectName(QStringLiteral("cmdClose"));
  cmdClose->setDefault(true);
  root->addLayout(ButtonRow({cmdCopy, cmdClose}));
  connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdCopy, &QPushButton::clicked, this, &TfrmImportReport::cmdCopyClick);
  CentreOnOwner(*this, owner);
}

// The whole text is copied, whatever part of it the user has selected.
void TfrmImportReport::cmdCopyClick() { QGuiApplication::clipboard()->setText(txtSummary->toPlainText()); }
