/*
 * Runs the password generator for the data module's current account. On first show, FormActivate
 * loads the account's password and context words from qryPasswords and the saved generator
 * choices. The Create buttons draw from random_ and set generated_ and generatedBits_, which
 * showStrength uses to rate the box while its text still matches. Every failure or message box is
 * followed by FormActivate, which restores the stored password and saved choices. OK saves only
 * the choices if the text is unchanged. Otherwise it may confirm, then leaves the new password in
 * the account's edit buffer and saves the choices.
 */
#include "Generate.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "DialogPlacement.h"
#include "MessageBox.h"
#include "SecretClipboard.h"
#include "data/AccountRules.h"
#include "data/DataModule.h"
#include "data/GeneratorSettings.h"
#include "data/PasswordStrength.h"
#include "data/Settings.h"
#include "data/WordList.h"

namespace {

// The bold, centred, raised panel that titles each column.
QLabel* heading(const QString& text, const QString& name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->setFrameShape(QFrame::Panel);
  label->setFrameShadow(QFrame::Raised);
  label->setMinimumHeight(22);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

// Builds one radio per item and gives each the id of its position, so checkedId() gives the item
// index. The new QButtonGroup is returned through buttons.
QGroupBox* radioGroup(const QString& title, const QString& name, const QStringList& items, QButtonGroup*& buttons,
                      QWidget* parent, bool horizontal = false) {
  auto* box = new QGroupBox(title, parent);
  box->setObjectName(name);
  buttons = new QButtonGroup(box);
  // Case uses a row, Type a column.
  QBoxLayout* layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(box)) : new QVBoxLayout(box);
  for (int i = 0; i < items.size(); ++i) {
    auto* radio = new QRadioButton(items[i], box);
    radio->setObjectName(name + QString::number(i));
    buttons->addButton(radio, i);
    layout->addWidget(radio);
  }
  // The first item starts checked, so the index is 0 rather than -1 until settings change it;
  // items must not be empty.
  buttons->button(0)->setChecked(true);
  return box;
}

}  // namespace

TfrmGenerate::TfrmGenerate(TDM& dm, QWidget* mainWindow) : QDialog(mainWindow), dm_(dm), mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("frmGenerate"));
  setWindowTitle(QStringLiteral(" Password Generator"));
  // The dialog lives on the stack in ShowPasswordGenerator, so closing it must not delete it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  buildForm();
  setFixedSize(sizeHint());
  CentreOnMainWindow(this, mainWindow_);
}

void TfrmGenerate::buildForm() {
  auto* root = new QVBoxLayout(this);

  auto* passwordRow = new QHBoxLayout;
  auto* lblPassword = new QLabel(QStringLiteral("Password"), this);
  txtPassword = new QLineEdit(this);
  txtPassword->setObjectName(QStringLiteral("txtPassword"));
  txtPassword->setMaxLength(100);
  txtPassword->setMinimumWidth(260);
  lblPassword->setBuddy(txtPassword);
  cmdCopy = new QToolButton(this);
  cmdCopy->setObjectName(QStringLiteral("cmdCopy"));
  cmdCopy->setText(QStringLiteral("Copy"));
  cmdCopy->setToolTip(QStringLiteral("Copy Password to ClipBoard"));
  cmdCopy->setFocusPolicy(Qt::TabFocus);
  passwordRow->addWidget(lblPassword);
  passwordRow->addWidget(txtPassword, 1);
  passwordRow->addWidget(cmdCopy);
  root->addLayout(passwordRow);

  lblStrength = new QLabel(this);
  lblStrength->setObjectName(QStringLiteral("lblStrength"));
  // Indents the strength text past the Password label and the row spacing, so it lines up under
  // the box.
  lblStrength->setIndent(lblPassword->sizeHint().width() + passwordRow->spacing());
  root->addWidget(lblStrength);

  auto* columns = new QHBoxLayout;
  // Easier to Remember: the word patterns.
  auto* easy = new QVBoxLayout;
  pnlEasy = heading(QStringLiteral("Easier to Remember"), QStringLiteral("pnlEasy"), this);
  easy->addWidget(pnlEasy);
  RGType = radioGroup(QStringLiteral(" Type "), QStringLiteral("RGType"),
                      {QStringLiteral("Word + digit"), QStringLiteral("Word + digit + Word"), QStringLiteral("Word Only")},
                      RGTypeButtons, this);
  easy->addWidget(RGType);
  easy->addStretch(1);
  cmdCreateEasy = DialogButton(QStringLiteral("Create"), QStringLiteral("cmdCreateEasy"), this);
  easy->addWidget(cmdCreateEasy, 0, Qt::AlignHCenter);
  columns->addLayout(easy, 1);

  // Harder to Remember: classes, case and length.
  auto* hard = new QVBoxLayout;
  pnlHard = heading(QStringLiteral("Harder to Remember"), QStringLiteral("pnlHard"), this);
  hard->addWidget(pnlHard);
  GBInclude = new QGroupBox(QStringLiteral(" Make Available "), this);
  GBInclude->setObjectName(QStringLiteral("GBInclude"));
  auto* include = new QVBoxLayout(GBInclude);
  chkLetter = new QCheckBox(QStringLiteral("Letters  (A-Z, a-z)"), GBInclude);
  chkLetter->setObjectName(QStringLiteral("chkLetter"));
  chkNumber = new QCheckBox(QStringLiteral("Numbers  (0-9)"), GBInclude);
  chkNumber->setObjectName(QStringLiteral("chkNumber"));
  chkSpecial = new QCheckBox(QStringLiteral("Special Characters  (*~!#@%)"), GBInclude);
  chkSpecial->setObjectName(QStringLiteral("chkSpecial"));
  chkLetter->setChecked(true);
  chkNumber->setChecked(true);
  include->addWidget(chkLetter);
  include->addWidget(chkNumber);
  include->addWidget(chkSpecial);
  hard->addWidget(GBInclude);
  RGCase = radioGroup(QStringLiteral(" Case "), QStringLiteral("RGCase"),
                      {QStringLiteral("Lower"), QStringLiteral("Mixed"), QStringLiteral("Upper")}, RGCaseButtons, this,
                      true);
  hard->addWidget(RGCase);
  auto* lengthRow = new QHBoxLayout;
  auto* lblLength = new QLabel(QStringLiteral("Length"), this);
  txtLength = new QSpinBox(this);
  txtLength->setObjectName(QStringLiteral("txtLength"));
  // Length runs from 1 to 99 and starts at 6 until readSettings applies a saved value.
  txtLength->setRange(1, 99);
  txtLength->setValue(6);
  lblLength->setBuddy(txtLength);
  lengthRow->addWidget(lblLength);
  lengthRow->addWidget(txtLength);
  lengthRow->addStretch(1);
  cmdHard = DialogButton(QStringLiteral("Create"), QStringLiteral("cmdHard"), this);
  lengthRow->addWidget(cmdHard);
  hard->addLayout(lengthRow);
  columns->addLayout(hard, 1);
  root->addLayout(columns);

  cmdOK = DialogButton(QStringLiteral("OK"), QStringLiteral("cmdOK"), this);
  cmdCancel = DialogButton(QStringLiteral("Cancel"), QStringLiteral("cmdCancel"), this);
  root->addLayout(ButtonRow({cmdOK, cmdCancel}));

  connect(cmdCreateEasy, &QPushButton::clicked, this, &TfrmGenerate::cmdCreateEasyClick);
  connect(cmdHard, &QPushButton::clicked, this, &TfrmGenerate::cmdHardClick);
  connect(cmdCopy, &QToolButton::clicked, this, &TfrmGenerate::cmdCopyClick);
  connect(cmdOK, &QPushButton::clicked, this, &TfrmGenerate::cmdOKClick);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The rating follows every change, including the setText calls from the Create buttons.
  connect(txtPassword, &QLineEdit::textChanged, this, &TfrmGenerate::showStrength);
  showStrength();
  cmdHard->setFocus();
}

// Ids match item positions, e.g. "Word + digit + Word" gives 1.
int TfrmGenerate::TypeIndex() const { return RGTypeButtons->checkedId(); }
int TfrmGenerate::CaseIndex() const { return RGCaseButtons->checkedId(); }

Generator::TCharClasses TfrmGenerate::classes() const {
  return {chkLetter->isChecked(), chkNumber->isChecked(), chkSpecial->isChecked()};
}

void TfrmGenerate::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // FormActivate runs only on the first show; later reloads come from the handlers.
  if (!activated_) {
    activated_ = true;
    FormActivate();
    cmdHard->setFocus();
  }
}

// Runs as the dialog opens and again whenever one of its message boxes has
// closed: the stored password and the saved choices come back.
void TfrmGenerate::FormActivate() {
  // With no active query, the remembered password and context words are left as they were.
  if (dm_.qryPasswords.Active()) {
    TField* password = dm_.qryPasswords.FindField(QStringLiteral("Password"));
    if (password && !password->IsNull()) {
      // Remembered so OK can tell that the password was not changed.
      passwordOnOpening_ = password->AsString();
      txtPassword->setText(passwordOnOpening_);
    } else {
      passwordOnOpening_.clear();
    }
    contextWords_.clear();
    // Fields the query lacks are skipped, so the context words hold only the fields found.
    for (const char* name : {"Description", "ID", "URL"})
      if (TField* field = dm_.qryPasswords.FindField(QString::fromLatin1(name))) contextWords_ << field->AsString();
  }
  readSettings();
  showStrength();
}

void TfrmGenerate::readSettings() {
  const Generator::TSettings saved = Generator::ReadSettings();
  // Pattern, length and case are applied only when saved; the three class boxes are always set.
  if (saved.pattern) RGTypeButtons->button(*saved.pattern)->setChecked(true);
  if (saved.length) txtLength->setValue(*saved.length);
  if (saved.letterCase) RGCaseButtons->button(*saved.letterCase)->setChecked(true);
  chkLetter->setChecked(saved.classes.letters);
  chkNumber->setChecked(saved.classes.numbers);
  chkSpecial->setChecked(saved.classes.special);
}

void TfrmGenerate::saveSettings(int type, int length, int letterCase, const Generator::TCharClasses& classes) {
  Generator::WriteSettings(type, length, letterCase, classes);
}

void TfrmGenerate::cmdCreateEasyClick() {
  const bool made = RunShowingErrors(this, [&] {
    const QStringList& words = WordList::Load();
    const int pattern = TypeIndex();
    generated_ = Generator::MakeWordPassword(words, pattern, *random_);
    generatedBits_ = Generator::WordPasswordBits(static_cast<int>(words.size()), pattern);
    txtPassword->setText(generated_);
  });
  // After an error, FormActivate restores the stored password and saved choices.
  if (!made) FormActivate();
}

void TfrmGenerate::cmdHardClick() {
  const Generator::TCharClasses chosen = classes();
  // With all three boxes unchecked, nothing is generated.
  if (!chosen.any()) {
    MessageBox::Information(this, QStringLiteral("Please specify any combination of letters, numbers or special characters"));
    FormActivate();
    return;
  }
  const bool made = RunShowingErrors(this, [&] {
    const int length = txtLength->value();
    const int letterCase = CaseIndex();
    generated_ = Generator::MakeRandomPassword(chosen, letterCase, length, *random_,
                                               [] { QCoreApplication::processEvents(); });
    generatedBits_ = Generator::RandomPasswordBits(chosen, letterCase, length);
    txtPassword->setText(generated_);
  });
  if (!made) FormActivate();
}

void TfrmGenerate::cmdCopyClick() {
  // The whole box goes to the clipboard as a secret that is cleared again.
  txtPassword->selectAll();
  SecretClipboard::Copy(txtPassword->text());
}

void TfrmGenerate::showStrength() {
  // A generated password keeps the entropy of how it was made; anything
  // typed or edited is rated as a cracker would try it, with the account's
  // own words counting as guessable.
  const QString text = txtPassword->text();
  // Create gives "Abc1" and the rating comes from its bits; typing one more character makes the
  // text differ, so Rate judges it against the context words.
  const bool generated = !generated_.isEmpty() && text == generated_;
  const Strength::TRating rating =
      generated ? Strength::FromBits(generatedBits_) : Strength::Rate(text, contextWords_);
  lblStrength->setText(rating.Text());
}

// Edit state for the current account and the new password in it; the
// account is not posted here.
bool TfrmGenerate::writePassword(const QString& text) {
  const bool written = RunShowingErrors(this, [&] {
    // Edit puts the record in edit state; nothing is posted here.
    dm_.qryPasswords.Edit();
    dm_.qryPasswords.FieldByName(QStringLiteral("Password")).setAsString(text);
  });
  if (!written) FormActivate();
  return written;
}

void TfrmGenerate::cmdOKClick() {
  const QString text = txtPassword->text();
  // Text of only spaces counts as blank.
  if (AccountRules::TrimName(text).isEmpty()) {
    MessageBox::Plain(this, QStringLiteral("No Password has been generated. Please generate a password or press Cancel"));
    FormActivate();
    return;
  }
  // The choices as they stand now are what OK saves (a question below brings
  // back the saved ones when it closes).
  const int type = TypeIndex();
  const int length = txtLength->value();
  const int letterCase = CaseIndex();
  const Generator::TCharClasses chosen = classes();
  // Returns false when saving fails, which keeps the dialog open.
  auto save = [&] { return RunShowingErrors(this, [&] { saveSettings(type, length, letterCase, chosen); }); };

  // When the text is unchanged, nothing is written and only the choices are saved.
  if (text == passwordOnOpening_) {
    if (save()) accept();
    return;
  }
  TField* password = dm_.qryPasswords.Active() ? dm_.qryPasswords.FindField(QStringLiteral("Password")) : nullptr;
  // With no active query or no Password field, OK does nothing.
  if (!password) return;
  // Only an existing password is confirmed; a null one is replaced without asking.
  if (!password->IsNull()) {
    bool prompt = true;
    // Without an active qryOptions or a promptpassword field, the question is always asked.
    if (TField* option = dm_.qryOptions.Active() ? dm_.qryOptions.FindField(QStringLiteral("promptpassword")) : nullptr)
      prompt = option->AsBoolean();
    if (prompt) {
      const bool yes = MessageBox::Confirm(
          this, QStringLiteral("Are you sure you want to replace the current password: \"") + password->AsString() +
                    QStringLiteral("\" ?"));
      if (!yes) {
        FormActivate();
        return;
      }
    }
  }
  // The password is written first; the choices are saved, and the dialog closes, only if the write
  // succeeded.
  if (writePassword(text) && save()) accept();
}

void ShowPasswordGenerator(TDM& dm, QWidget* mainWindow) {
  // The dialog needs a current account.
  if (!dm.qryPasswords.Active() || dm.qryPasswords.IsEmpty()) return;
  TfrmGenerate dialog(dm, mainWindow);
  dialog.exec();
}
