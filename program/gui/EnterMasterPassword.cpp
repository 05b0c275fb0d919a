#include "EnterMasterPassword.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "DialogPlacement.h"
#include "ShellOperations.h"
#include "data/AccessLog.h"
#include "data/DataModule.h"

namespace {
const QString kWrong = QStringLiteral("Wrong password. Please try again.");
}  // namespace

QString TfrmEnterMasterPassword::CaptionFor(const QString& aliasPath) {
  return QStringLiteral("Keyhaven - ") + TDM::DisplayName(aliasPath);
}

TfrmEnterMasterPassword::TfrmEnterMasterPassword(TShellOperations& shell)
    : QDialog(shell.MainWindow(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), shell_(shell) {
  setObjectName(QStringLiteral("frmEnterMasterPassword"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* label = new QLabel(QStringLiteral("Enter Key"), this);
  txtPassword = new QLineEdit(this);
  txtPassword->setObjectName(QStringLiteral("txtPassword"));
  txtPassword->setMaxLength(14);
  txtPassword->setEchoMode(QLineEdit::Password);
  txtPassword->setMinimumWidth(180);
  label->setBuddy(txtPassword);
  // The label's text is the prompt's own; a screen reader says what the box
  // is for.
  txtPassword->setAccessibleName(QStringLiteral("Master password"));
  // A refused password is said here, in the prompt, besides the sound (which
  // may be off): the box alone would only have emptied.
  lblWrong = new QLabel(this);
  lblWrong->setObjectName(QStringLiteral("lblWrong"));
  lblWrong->setMinimumSize(lblWrong->fontMetrics().horizontalAdvance(kWrong), lblWrong->fontMetrics().height());
  auto* grid = new QGridLayout(this);
  grid->addWidget(label, 0, 0);
  grid->addWidget(txtPassword, 0, 1);
  grid->addWidget(lblWrong, 1, 1);
  grid->addLayout(ButtonRow(this, cmdOK, QStringLiteral("OK"), "cmdOK", cmdCancel, QStringLiteral("Cancel"), "cmdCancel"),
                  2, 0, 1, 2);
  setFixedSize(sizeHint());

  connect(cmdOK, &QPushButton::clicked, this, &TfrmEnterMasterPassword::cmdOKClick);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

  CentreOnOwner(*this, shell.MainWindow());
  setWindowTitle(CaptionFor(TDM::ReadAliasPath()));
  shell_.ResetFailedAttempts();
}

TfrmEnterMasterPassword::~TfrmEnterMasterPassword() {
  // The typed key goes with the dialog.
  txtPassword->clear();
}

void TfrmEnterMasterPassword::cmdOKClick() {
  const QString typed = txtPassword->text();
  if (shell_.HiddenInTray()) {
    // Unlocking: the database stays connected; only the key is compared.
    const QString name = TDM::DisplayName(TDM::ReadAliasPath());
    if (!shell_.MatchesMasterPassword(typed)) {
      shell_.AccessDenied();
      AccessLog::Append(name, false);
      refused();
      return;
    }
    shell_.AccessGranted();
    AccessLog::Append(name, true);
    shell_.ShowFromTray();
    txtPassword->clear();
    accept();
    return;
  }
  if (shell_.OpenDatabase(typed)) {
    txtPassword->clear();
    accept();
    return;
  }
  refused();
}

void TfrmEnterMasterPassword::refused() {
  txtPassword->clear();
  txtPassword->setFocus();
  lblWrong->setText(kWrong);
  txtPassword->setAccessibleDescription(lblWrong->text());
}
