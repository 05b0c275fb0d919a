/*
 * A modal dialog that takes a new master password twice, creates the database file at the path the
 * shell's New command chose, and opens that file with the password. The constructor only builds
 * and lays out the form; all the work happens in cmdCreateDBClick. That handler checks the length
 * and the match, closes any open database, creates the file with the check box's choice, stores
 * the alias path, sets the caption and opens the new file. The dialog is accepted only after the
 * open succeeds; an exception or a failed open leaves it on screen.
 */
#include "NewMasterPassword.h"

#include <QCheckBox>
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

TfrmNewMasterPassword::TfrmNewMasterPassword(TShellOperations& shell)
    : QDialog(shell.MainWindow()), shell_(shell) {
  setObjectName(QStringLiteral("frmNewMasterPassword"));
  lblText = new QLabel(this);
  lblText->setObjectName(QStringLiteral("lblText"));
  lblText->setWordWrap(true);
  lblText->setFixedWidth(340);
  auto* lblPassword = new QLabel(QStringLiteral("Password:"), this);
  txtPassword = new QLineEdit(this);
  txtPassword->setObjectName(QStringLiteral("txtPassword"));
  // Both boxes take at most 14 characters, so with the minimum of 4 checked on Create the accepted
  // length runs from 4 to 14.
  txtPassword->setMaxLength(14);
  lblPassword->setBuddy(txtPassword);
  auto* lblVerify = new QLabel(QStringLiteral("Verify:"), this);
  txtVerify = new QLineEdit(this);
  txtVerify->setObjectName(QStringLiteral("txtVerify"));
  txtVerify->setMaxLength(14);
  txtVerify->setEchoMode(QLineEdit::Password);
  lblVerify->setBuddy(txtVerify);
  chkSample = new QCheckBox(QStringLiteral("Create Sample Groups"), this);
  chkSample->setObjectName(QStringLiteral("chkSample"));
  chkSample->setChecked(true);

  auto* grid = new QGridLayout(this);
  grid->addWidget(lblText, 0, 0, 1, 2);
  grid->addWidget(lblPassword, 1, 0);
  grid->addWidget(txtPassword, 1, 1);
  // The hint rates only the first box and counts the new file's display name as guessable; it sits
  // on its own row between the password and verify rows.
  lblStrength = StrengthHint(txtPassword, {TDM::DisplayName(shell.NewFilePath())}, this);
  grid->addWidget(lblStrength, 2, 1);
  grid->addWidget(lblVerify, 3, 0);
  grid->addWidget(txtVerify, 3, 1);
  grid->addWidget(chkSample, 4, 1);
  // ButtonRow fills in cmdCreateDB and cmdCancel, so the focus policy and the connections below
  // must come after this call.
  grid->addLayout(ButtonRow(this, cmdCreateDB, QStringLiteral("Create Database"), "cmdCreateDB", cmdCancel,
                            QStringLiteral("Cancel"), "cmdCancel"),
                  5, 0, 1, 2);
  cmdCancel->setFocusPolicy(Qt::ClickFocus);  // not a tab stop

  connect(cmdCreateDB, &QPushButton::clicked, this, &TfrmNewMasterPassword::cmdCreateDBClick);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

  lblText->setText(QStringLiteral(
      "Plese enter a master key for this password database.\r\nThis is the only password you will need to "
      "remember, so be sure to memorize this key. You (or anyone else) will not be able to access this database "
      "without this key!"));
  setWindowTitle(QStringLiteral("New Password Database - ") + TDM::DisplayName(shell.NewFilePath()));
  // The size is fixed to the laid-out size, which the 340-pixel wrapped text largely decides;
  // centring uses this final size.
  setFixedSize(sizeHint());
  CentreOnOwner(*this, shell.MainWindow());
}

// Both boxes are emptied as the dialog is destroyed, so the typed password does not stay in the
// line edits.
TfrmNewMasterPassword::~TfrmNewMasterPassword() {
  txtPassword->clear();
  txtVerify->clear();
}

void TfrmNewMasterPassword::cmdCreateDBClick() {
  const QString password = txtPassword->text();
  // Length is counted in UTF-16 code units: "abc" is refused, "abcd" passes.
  if (password.size() < 4) {
    MessageBox::Information(this, QStringLiteral("The password must be at least 4 characters in length. Please try again!"));
    txtPassword->setFocus();
    return;
  }
  if (txtVerify->text() != password) {
    MessageBox::Information(this, QStringLiteral("Sorry, the passwords do not match. Please try again!"));
    txtPassword->setFocus();
    return;
  }
  const QString path = shell_.NewFilePath();
  try {
    // Any open database is closed before creation. An exception from closing, creating or storing
    // the alias shows its text and keeps the dialog open for another try.
    if (shell_.DatabaseOpen()) shell_.CloseDatabase();
    CreateDatabaseFile(path, password, chkSample->isChecked());
    TDM::StoreAliasPath(path);
  } catch (const std::exception& e) {
    MessageBox::Error(this, QString::fromUtf8(e.what()));
    return;
  }
  shell_.SetCaptionShort();
  // By this point the file exists. A failed open returns without a message of its own and leaves
  // the dialog showing.
  if (!shell_.OpenDatabase(password)) return;
  hide();
  accept();
}
