// The options dialog: four pages over the settings file and the Options row.
#include "Options.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "DialogPlacement.h"
#include "LockOptions.h"
#include "MessageBox.h"
#include "controls/BackgroundPanel.h"
#include "controls/DBControls.h"
#include "data/DataModule.h"
#include "data/LockTriggers.h"
#include "data/PasswordHealth.h"
#include "data/Settings.h"

namespace {

// Settings-file sections: "remind" lives under ExpireOptions, the two sound switches under
// SoundOptions, and autocase and maximized under Options.
const QString kOptions = QStringLiteral("Options");
const QString kSoundOptions = QStringLiteral("SoundOptions");
const QString kExpireOptions = QStringLiteral("ExpireOptions");

// Values of the Options row's showpassword field. They follow the item order of cboViewPassword,
// so an index taken from that box maps straight onto them.
constexpr int kShowAlways = 0;
constexpr int kShowOnMouse = 1;
constexpr int kShowWhenEditing = 2;

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A page whose controls stack from the top with the usual margins.
QWidget* page(QTabWidget* pages, const QString& title, QVBoxLayout*& layout) {
  auto* w = new QWidget(pages);
  // The new layout is handed back through the reference, so the constructor can reuse one variable
  // for each page in turn.
  layout = new QVBoxLayout(w);
  layout->setContentsMargins(14, 14, 14, 14);
  layout->setSpacing(10);
  pages->addTab(w, title);
  return w;
}

template <class Widget>
Widget* named(Widget* widget, const char* name) {
  // Returns the widget it was given, so creating and naming fit in one expression.
  widget->setObjectName(QLatin1String(name));
  return widget;
}

QCheckBox* addCheck(QVBoxLayout* layout, const char* name, const QString& text) {
  auto* box = named(new QCheckBox(text), name);
  layout->addWidget(box);
  return box;
}

// A check box over a Boolean field of the Options row ("True"/"False").
TDBCheckBox* addBoundCheck(QVBoxLayout* layout, const char* name, const QString& text, TDataSource* source,
                           const QString& field) {
  auto* box = named(new TDBCheckBox, name);
  box->setText(text);
  box->setDataSource(source);
  box->setDataField(field);
  layout->addWidget(box);
  return box;
}

// A label and its box on one line, kept to the left.
void addLabelled(QVBoxLayout* layout, const QString& text, QWidget* box) {
  auto* line = new QHBoxLayout;
  auto* label = new QLabel(text);
  label->setBuddy(box);
  line->addWidget(label);
  line->addWidget(box);
  // The trailing stretch keeps the label and box at their natural widths on the left.
  line->addStretch();
  layout->addLayout(line);
}

}  // namespace

TfrmOptions::TfrmOptions(TDM& dm, TBackgroundPanel* background, QLineEdit* password, QWidget* parent)
    : QDialog(parent), dm_(dm), background_(background), password_(password) {
  setObjectName(QStringLiteral("frmOptions"));
  setWindowTitle(QStringLiteral("Options"));
  // Only a close box: no help button, no resizing.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // ShowOptions keeps the dialog on the stack, so it must not delete itself on close.
  setAttribute(Qt::WA_DeleteOnClose, false);

  pages = new QTabWidget(this);
  QVBoxLayout* l = nullptr;
  TDataSource* row = &dm_.DSOptions;

  page(pages, QStringLiteral("General"), l);
  cboStyle = named(new QComboBox, "cboStyle");
  cboStyle->addItems(TBackgroundPanel::StyleNames());
  // Every style is visible in the drop-down without scrolling.
  cboStyle->setMaxVisibleItems(TBackgroundPanel::StyleNames().size());
  cboStyle->setMinimumWidth(150);
  addLabelled(l, QStringLiteral("Background Style"), cboStyle);
  chkPrompt = addBoundCheck(l, "chkPrompt", QStringLiteral("Confirm when replacing password from password generator"),
                            row, QStringLiteral("promptpassword"));
  chkMaximize = addCheck(l, "chkMaximize", QStringLiteral("Maximize Window on Startup"));
  chkAutoCase = addCheck(l, "chkAutoCase", QStringLiteral("Use proper case when entering Groups and Passwords"));
  l->addStretch();

  page(pages, QStringLiteral("Security"), l);
  cboRestorePermission = addBoundCheck(l, "cboRestorePermission", QStringLiteral("Require password from system tray"),
                                       row, QStringLiteral("pwdsystray"));
  chkRemind = addCheck(l, "chkRemind", QStringLiteral("Show Expired Passwords when opening database"));
  cboViewPassword = named(new QComboBox, "cboViewPassword");
  cboViewPassword->addItems({QStringLiteral("Always show password"), QStringLiteral("Mouse moves over password"),
                             QStringLiteral("Editing password only")});
  addLabelled(l, QStringLiteral("Show password when"), cboViewPassword);
  txtExpiringDays = named(new QSpinBox, "txtExpiringDays");
  txtExpiringDays->setRange(0, Health::kMaxExpiringDays);
  txtExpiringDays->setSuffix(QStringLiteral(" days"));
  addLabelled(l, QStringLiteral("Password Health lists passwords expiring within"), txtExpiringDays);
  l->addStretch();

  page(pages, QStringLiteral("Sounds"), l);
  chkButtonSound = addCheck(l, "chkButtonSound", QStringLiteral("Play sounds when mouse moves over buttons"));
  chkAccess = addCheck(l, "chkAccess", QStringLiteral("Play sounds when database access is denied or granted"));
  l->addStretch();

  page(pages, QStringLiteral("Advanced"), l);
  cboDBMaintenance = named(new TDBComboBox, "cboDBMaintenance");
  // This adds twenty choices: 10, 20 and so on up to 200.
  for (int n = 10; n <= 200; n += 10) cboDBMaintenance->addItem(QString::number(n));
  cboDBMaintenance->lineEdit()->setMaxLength(10);
  // A whole number of closes: other characters are not taken, so the field
  // never sees them.
  cboDBMaintenance->setValidator(new QIntValidator(1, 999999999, cboDBMaintenance));
  cboDBMaintenance->setMinimumWidth(90);
  // The items are only choices: the box shows the bound field.
  cboDBMaintenance->setDataSource(row);
  cboDBMaintenance->setDataField(QStringLiteral("dbmaintfreq"));
  addLabelled(l, QStringLiteral("Database Maintenance interval"), cboDBMaintenance);
  l->addStretch();

  // The main window's lock triggers, when the dialog is over it.
  pageLock = new TLockOptionsPage(parent ? parent->findChild<TLockTriggers*>() : nullptr, pages);
  pageLock->setObjectName(QStringLiteral("pageLock"));
  pages->addTab(pageLock, QStringLiteral("Lock"));

  cmdOK = named(new QPushButton(QStringLiteral("OK")), "cmdOK");
  cmdOK->setDefault(true);
  cmdCancel = named(new QPushButton(QStringLiteral("Cancel")), "cmdCancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(8, 8, 8, 8);
  main->addWidget(pages);
  main->addLayout(buttons);

  // Creation: the lists from the Options row, the boxes from the settings
  // file ("remind" read with default true, so with no file the reminder box
  // starts unticked).
  try {
    const int show = dm_.qryOptions.FieldByName(QStringLiteral("showpassword")).AsInteger();
    // A stored value outside the three items, such as 5, leaves no item selected. OK would then
    // store -1, which ApplyPasswordMask ignores.
    cboViewPassword->setCurrentIndex(show >= 0 && show < cboViewPassword->count() ? show : -1);
    // An unknown style name makes findText return -1, which leaves the list blank.
    cboStyle->setCurrentIndex(cboStyle->findText(dm_.qryOptions.FieldByName(QStringLiteral("style")).AsString()));
  } catch (const std::exception& e) {
    MessageBox::Error(this, errorText(e));
  }
  // The box is the inverse of the stored key: ticked means remind=false. OK inverts it again when
  // writing.
  chkRemind->setChecked(!Settings::ReadBool(kExpireOptions, QStringLiteral("remind"), true));
  chkAutoCase->setChecked(Settings::ReadBool(kOptions, QStringLiteral("autocase"), true));
  chkMaximize->setChecked(Settings::ReadBool(kOptions, QStringLiteral("maximized"), false));
  chkButtonSound->setChecked(Settings::ReadBool(kSoundOptions, QStringLiteral("buttons"), true));
  chkAccess->setChecked(Settings::ReadBool(kSoundOptions, QStringLiteral("access"), true));
  txtExpiringDays->setValue(Health::ExpiringDays());

  // The connection is made only after the initial values are set, so loading the current style
  // neither edits the row nor redraws the picture.
  connect(cboStyle, &QComboBox::currentIndexChanged, this, &TfrmOptions::cboStyleChange);
  connect(cmdOK, &QPushButton::clicked, this, &TfrmOptions::cmdOKClick);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

  // The dialog is at least 440 by 270, and larger if the pages need more.
  setFixedSize(sizeHint().expandedTo(QSize(440, 270)));
  CentreOnOwner(*this, parent);
}

void TfrmOptions::cboStyleChange(int index) {
  // The index is -1 when the list has no current item; nothing is previewed or written then.
  if (index < 0) return;
  const QString name = cboStyle->itemText(index);
  // The picture changes at once as a preview; the row is only put in edit state with the new name,
  // not posted.
  if (background_) ShowBackgroundStyle(*background_, name);
  try {
    dm_.qryOptions.Edit();
    dm_.qryOptions.FieldByName(QStringLiteral("style")).setAsString(name);
  } catch (const std::exception& e) {
    MessageBox::Error(this, errorText(e));
  }
}

void TfrmOptions::cmdOKClick() {
  try {
    TQuery& options = dm_.qryOptions;
    options.Edit();
    options.FieldByName(QStringLiteral("showpassword")).setAsInteger(cboViewPassword->currentIndex());
    // This runs while the Options row is in edit state. ApplyPasswordMask reads showpassword from
    // that same row, so it sees the value just set.
    if (password_) ApplyPasswordMask(dm_, *password_);
    TField& freq = options.FieldByName(QStringLiteral("dbmaintfreq"));
    TField& count = options.FieldByName(QStringLiteral("dbmaintcount"));
    // The count is capped at the interval: with dbmaintfreq 30 and dbmaintcount 45, the count
    // becomes 30.
    if (freq.AsInteger() < count.AsInteger()) count.setAsInteger(freq.AsInteger());
    options.Post();
    // These run even when ApplyPasswordMask returned early because no account was shown. Mode 2 is
    // left with whatever mask it already had.
    if (password_) {
      const int show = options.FieldByName(QStringLiteral("showpassword")).AsInteger();
      if (show == kShowAlways) SetPasswordMasked(*password_, false);
      if (show == kShowOnMouse) SetPasswordMasked(*password_, true);
    }

    Settings::WriteBool(kExpireOptions, QStringLiteral("remind"), !chkRemind->isChecked());
    Settings::WriteBool(kOptions, QStringLiteral("autocase"), chkAutoCase->isChecked());
    Settings::WriteBool(kOptions, QStringLiteral("maximized"), chkMaximize->isChecked());
    Settings::WriteBool(kSoundOptions, QStringLiteral("buttons"), chkButtonSound->isChecked());
    Settings::WriteBool(kSoundOptions, QStringLiteral("access"), chkAccess->isChecked());
    // The in-memory sound switches are updated alongside the file, so the new choices apply
    // without rereading it.
    Settings::Sounds().buttons = chkButtonSound->isChecked();
    Settings::Sounds().access = chkAccess->isChecked();
    pageLock->Save();
    Health::SetExpiringDays(txtExpiringDays->value());

    // The picture follows the posted style field, which may differ from the preview if the row was
    // changed elsewhere.
    if (background_) ApplyBackgroundStyle(dm_, *background_);
  } catch (const std::exception& e) {
    MessageBox::Error(this, errorText(e));
    // Settings written before the failure stay written; only the closing of the dialog is skipped.
    return;
  }
  accept();
}

void ShowOptions(TDM& dm, TBackgroundPanel* background, QLineEdit* password, QWidget* parent) {
  // The dialog is destroyed when exec returns, whether it was accepted or rejected.
  TfrmOptions dialog(dm, background, password, parent);
  dialog.exec();
}

void ShowBackgroundStyle(TBackgroundPanel& background, const QString& style) {
  // For the None style the panel is only hidden; its previous fill style stays set.
  if (style != TBackgroundPanel::NoneStyle()) {
    background.setFillStyle(style);
    background.setVisible(true);
  } else {
    background.setVisible(false);
  }
}

void ApplyBackgroundStyle(TDM& dm, TBackgroundPanel& background) {
  ShowBackgroundStyle(background, dm.qryOptions.FieldByName(QStringLiteral("style")).AsString());
}

void SetPasswordMasked(QLineEdit& password, bool masked) {
  // The mask character is '*' whatever the style would choose.
  static const QString starMask = QStringLiteral("lineedit-password-character: 42;");
  // The rule is appended only once, so repeated calls don't grow the style sheet. Unmasking leaves
  // the rule in place; it matters only in Password echo mode.
  if (masked && !password.styleSheet().contains(starMask))
    password.setStyleSheet(password.styleSheet() + starMask);
  password.setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

void ApplyPasswordMask(TDM& dm, QLineEdit& password) {
  TQuery& accounts = dm.qryPasswords;
  // Nothing changes while the accounts query is closed or holds no rows.
  if (!accounts.Active() || accounts.IsEmpty()) return;
  const int show = dm.qryOptions.FieldByName(QStringLiteral("showpassword")).AsInteger();
  if (show != kShowAlways && show != kShowOnMouse && show != kShowWhenEditing) return;
  const bool masked = show != kShowAlways;
  // An edit already in progress is left for its owner to post; otherwise the change is wrapped in
  // its own edit and post.
  if (accounts.Editing()) {
    SetPasswordMasked(password, masked);
  } else {
    accounts.Edit();
    SetPasswordMasked(password, masked);
    accounts.Post();
  }
}
