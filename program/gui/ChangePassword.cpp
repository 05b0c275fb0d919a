/*
 * A fixed-size dialog that checks the current master password, a new password of at least four
 * characters and its repeat, in that order, stopping at the first check that fails and focusing
 * the box at fault. It then asks the data module's database to take the new password. Only when
 * that call throws nothing does the shell get the new value as its master password, and the dialog
 * closes. The three boxes, a strength hint under the new one and an OK/Cancel row sit in one grid.
 */
#include "ChangePassword.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "DialogPlacement.h"
#include "MessageBox.h"
#include "ShellOperations.h"
#include "StrengthHint.h"
#include "data/DataModule.h"
#include "data/DatabaseFiles.h"

TfrmChangePassword::TfrmChangePassword(TShellOperations& shell) : QDialog(shell.MainWindow()), shell_(shell) {
  setObjectName(QStringLiteral("frmChangePassword"));
  setWindowTitle(QStringLiteral("Change Master Password"));
  // Every box is built alike, holding at most 14 characters. The current password and its repeat
  // are masked, while the new password is shown as it is typed.
  auto box = [this](const char* name, bool masked) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(14);
    if (masked) edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumWidth(160);
    return edit;
  };
  txtCurrent = box("txtCurrent", true);
  txtNew = box("txtNew", false);
  txtVerify = box("txtVerify", true);

  auto* grid = new QGridLayout(this);
  int row = 0;
  // Each label goes in column 0 and its box in column 1. For the new-password box the row counter
  // moves twice, so the strength hint takes the row under it and the repeat box lands on row 3.
  for (auto [text, edit] : {std::pair{"Current Password", txtCurrent}, std::pair{"New Password", txtNew},
                            std::pair{"Verify", txtVerify}}) {
    auto* label = new QLabel(QString::fromLatin1(text), this);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row++, 1);
    if (edit == txtNew) {
      lblStrength = StrengthHint(txtNew, {TDM::DisplayName(TDM::ReadAliasPath())}, this);
      grid->addWidget(lblStrength, row++, 1);
    }
  }
  // After three boxes and the hint, row is 4, so the buttons take row 4, spanning both columns.
  grid->addLayout(ButtonRow(this, cmdOK, QStringLiteral("OK"), "cmdOK", cmdCancel, QStringLiteral("Cancel"), "cmdCancel"),
                  row, 0, 1, 2);
  setFixedSize(sizeHint());

  connect(cmdOK, &QPushButton::clicked, this, &TfrmChangePassword::cmdOKClick);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  CentreOnOwner(*this, shell.MainWindow());
}

// Empties the three boxes before their widgets go, so no typed password is left in them.
TfrmChangePassword::~TfrmChangePassword() {
  txtCurrent->clear();
  txtNew->clear();
  txtVerify->clear();
}

void TfrmChangePassword::cmdOKClick() {
  // Any failure leaves the dialog open and the master password as it was;
  // only a refused change of the file itself is reported.
  try {
    if (!shell_.MatchesMasterPassword(txtCurrent->text())) {
      MessageBox::Information(this, QStringLiteral("Sorry, the value entered for the current password is incorrect.\r\n"
                                                   "Remember, the master password is case-sensitive."));
      txtCurrent->setFocus();
      return;
    }
    // The length is counted in QString code units. With the 14-character limit, an accepted new
    // password has 4 to 14.
    if (txtNew->text().size() < 4) {
      MessageBox::Information(
          this, QStringLiteral("Sorry, the password must be at least 4 characters long.\r\nPlease try again."));
      txtNew->setFocus();
      return;
    }
    // This is an exact, case-sensitive comparison, so "Abcd" against "abcd" is refused.
    if (txtVerify->text() != txtNew->text()) {
      MessageBox::Information(this, QStringLiteral("Sorry, the new password value could not be verified. \r\n"
                                                   "Please verify the password again."));
      txtVerify->setFocus();
      return;
    }
    // The store either gives the whole file the new password or leaves it as
    // it was; a refusal (a full disk, say) is said, and the old password
    // stays the master password.
    if (!RunShowingErrors(this, [this] {
          // Passes the current box's text as the old password, which the first check has already
          // matched.
          ChangeDatabasePassword(shell_.DataModule().DB, txtCurrent->text(), txtNew->text());
        }))
      return;
    // Reached only when RunShowingErrors returned true, that is when the database call threw no
    // std::exception.
    shell_.SetMasterPassword(txtNew->text());
    MessageBox::Plain(this, QStringLiteral("Master Password Changed!"));
    accept();
  } catch (...) {
  }
}
