/*
 * Connects the main window's account widgets to the data module's data sets and carries out the
 * group and account commands. The constructor binds each widget that is present to its data set
 * and field, then follows the data module's signals. Changes of the Options row's Group field move
 * the group query to that group. Item-count and detail-enable signals update the status text and
 * the detail controls. Commands that touch the data run through Run, which hands them to
 * RunShowingErrors with the main window. Most data commands first check for an open database or an
 * active, non-empty query, and return quietly otherwise.
 */
#include "AccountCommands.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaMethod>

#include "EditDescription.h"
#include "EditGroup.h"
#include "MessageBox.h"
#include "data/AccountRules.h"

namespace {

// Field names shared by the bindings, lookups and Locate calls below.
const QString kName = QStringLiteral("Name");
const QString kGroup = QStringLiteral("Group");
const QString kDescription = QStringLiteral("Description");

// Hands a clipboard command to `widget` as the widget itself does it: its
// own slot (cut, copy, paste) when it has one, else the standard key.
void SendClipboardCommand(QWidget* widget, const char* slot, QKeySequence::StandardKey key) {
  if (!widget) return;
  const QByteArray signature = QByteArray(slot) + "()";
  // The slot is looked up by its full signature, such as "copy()", because indexOfSlot needs one.
  // A widget that declares such a slot gets a direct call.
  if (widget->metaObject()->indexOfSlot(signature.constData()) >= 0) {
    QMetaObject::invokeMethod(widget, slot);
    return;
  }
  const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
  if (bindings.isEmpty()) return;
  // Only the first binding, and the first key combination of its sequence, is sent. It goes as a
  // press and a release posted to the widget, so both are handled after the menu command returns.
  const QKeyCombination combination = bindings.first()[0];
  QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, combination.key(), combination.keyboardModifiers()));
  QCoreApplication::postEvent(widget,
                              new QKeyEvent(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers()));
}

}  // namespace

TAccountCommands::TAccountCommands(TDM& dm, const TAccountWidgets& widgets, QObject* parent)
    : QObject(parent), dm_(dm), w_(widgets) {
  setObjectName(QStringLiteral("AccountCommands"));
  BindWidgets();

  // Widgets are bound first, and each one absent from the widget set is skipped. The data module's
  // signals are connected afterwards.
  connect(&dm_, &TDM::refreshItemCount, this, &TAccountCommands::RefreshItemCount);
  connect(&dm_, &TDM::accountDetailsEnabledChanged, this, &TAccountCommands::SetDetailControlsEnabled);
  // Every Options data event reaches OnOptionsEvent, which filters them down to changes of the
  // Group field.
  connect(&dm_.DSOptions, &TDataSource::dataEvent, this, &TAccountCommands::OnOptionsEvent);
}

void TAccountCommands::BindWidgets() {
  if (auto* c = w_.cboGroup) {
    // The combo lists the groups' Name field and writes the chosen name into the Options row's
    // Group field.
    c->setListSource(&dm_.DSGroups);
    c->setKeyField(kName);
    c->setListField(kName);
    c->setDataSource(&dm_.DSOptions);
    c->setDataField(kGroup);
    connect(&dm_, &TDM::groupDropDownRowsChanged, c, &QComboBox::setMaxVisibleItems);
    // A pick in the list always makes that group current, even when the
    // Options row already named it.
    connect(c, &QComboBox::activated, this, &TAccountCommands::ApplySelectedGroup);
  }
  if (auto* g = w_.GridDescription) {
    g->setDataSource(&dm_.DSPasswords, {kDescription});
    // The filter lets eventFilter handle Delete, Enter and typed characters before the list sees
    // them.
    g->installEventFilter(this);
    connect(g, &QAbstractItemView::doubleClicked, this, &TAccountCommands::mnuPasswordsEditDescriptionClick);
    // The list's context menu.
    popup_ = new QMenu(g);
    popup_->setObjectName(QStringLiteral("PopupMenuGrid"));
    mnuPopupAdd_ = popup_->addAction(QStringLiteral("&Add..."), this, &TAccountCommands::mnuPasswordsAddClick);
    mnuPopupAdd_->setObjectName(QStringLiteral("mnuPopupMenuGridAdd"));
    mnuPopupEdit_ = popup_->addAction(QStringLiteral("&Edit Description..."), this,
                                      &TAccountCommands::mnuPasswordsEditDescriptionClick);
    mnuPopupEdit_->setObjectName(QStringLiteral("mnuPopupMenuGridEditDescription"));
    mnuPopupDelete_ = popup_->addAction(QStringLiteral("&Delete"), this, &TAccountCommands::mnuPasswordsDeleteClick);
    mnuPopupDelete_->setObjectName(QStringLiteral("mnuPopupMenuGridDelete"));
    popup_->addSeparator();
    transfer_ = popup_->addMenu(QStringLiteral("&Transfer"));
    transfer_->setObjectName(QStringLiteral("mnuPopupMenuGridTransfer"));
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is offered only with a database open. PopupMenuGridPopup sets the enabled states
    // and rebuilds the transfer submenu just before it shows.
    connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint& pos) {
      if (!DatabaseOpen()) return;
      PopupMenuGridPopup();
      popup_->popup(g->viewport()->mapToGlobal(pos));
    });
  }
  // Generic, so each edit, date and memo control is bound the same way. A control absent from the
  // widget set is skipped.
  const auto bind = [this](auto* control, const char* field) {
    if (!control) return;
    control->setDataSource(&dm_.DSPasswords);
    control->setDataField(QString::fromLatin1(field));
  };
  bind(w_.txtID, "ID");
  bind(w_.txtPassword, "Password");
  bind(w_.DateExpire, "ExpireDate");
  bind(w_.DateAssign, "AssignDate");
  bind(w_.txtURL, "URL");
  bind(w_.MemoNotes, "Notes");
  if (w_.MemoNotes) {
    w_.MemoNotes->setMaxLength(2000);
    w_.MemoNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  }
  if (auto* p = w_.txtPassword) {
    connect(p, &TDBEditMove::focusEntered, this, &TAccountCommands::txtPasswordEnter);
    connect(p, &TDBEditMove::focusLeft, this, &TAccountCommands::txtPasswordExit);
    connect(p, &TDBEditMove::mouseEntered, this, &TAccountCommands::txtPasswordMouseEnter);
    connect(p, &TDBEditMove::mouseLeft, this, &TAccountCommands::txtPasswordMouseLeave);
  }
  if (w_.cmdGo) connect(w_.cmdGo, &QAbstractButton::clicked, this, &TAccountCommands::cmdGoClick);
}

bool TAccountCommands::DatabaseOpen() const { return dm_.DB.Connected(); }

void TAccountCommands::Run(const std::function<void()>& command) { RunShowingErrors(w_.mainWindow, command); }

// ---- groups ----------------------------------------------------------------------

void TAccountCommands::mnuGroupsNewClick() {
  if (!DatabaseOpen()) return;
  TfrmEditGroup dialog(dm_, TDialogMode::New, w_.mainWindow);
  // Focus returns to the group list only when the dialog was accepted.
  if (dialog.exec() == QDialog::Accepted && w_.cboGroup) w_.cboGroup->setFocus();
}

void TAccountCommands::mnuGroupsEditClick() {
  // Editing needs a current group, so an empty group list does nothing.
  if (!DatabaseOpen() || !dm_.qryGroups.Active() || dm_.qryGroups.IsEmpty()) return;
  TfrmEditGroup dialog(dm_, TDialogMode::Edit, w_.mainWindow);
  if (dialog.exec() == QDialog::Accepted && w_.cboGroup) w_.cboGroup->setFocus();
}

void TAccountCommands::mnuGroupsDeleteClick() {
  if (!DatabaseOpen() || !dm_.qryGroups.Active() || dm_.qryGroups.IsEmpty()) return;
  Run([this] {
    TQuery& groups = dm_.qryGroups;
    const QString name = groups.FieldByName(kName).AsString();
    if (MessageBox::Confirm(w_.mainWindow, QStringLiteral("Are you sure you want to delete the group \"") + name +
                                               QStringLiteral("\"?\r\nAll passwords in this group will also be deleted!")))
      groups.Delete();  // the accounts go with it through the relation
    // Whatever the answer, the selection follows the current group.
    if (groups.FieldByName(kName).IsNull()) {
      // No group is left after the delete, so the combo is given an empty key.
      if (w_.cboGroup) w_.cboGroup->setKeyValue(QString());
    } else {
      SelectGroup(groups.FieldByName(kName).AsString());
    }
    RefreshItemCount();
  });
}

void TAccountCommands::SelectGroup(const QString& name) {
  // The name is stored in the Options row first and then applied, so the stored choice and the
  // current group agree.
  dm_.StoreSelectedGroup(name);
  ApplySelectedGroup();
}

void TAccountCommands::OnOptionsEvent(TDataEvent event, TField* field) {
  if (!dm_.qryOptions.Active()) {
    // With Options closed, the remembered value is reset, so the first qualifying event after
    // reopening always applies the group.
    lastGroup_ = QVariant();
    return;
  }
  // Scrolls and state changes are ignored. A field change counts only for the Group field, whose
  // name is compared without regard to case.
  if (event == TDataEvent::deScroll || event == TDataEvent::deUpdateState) return;
  if (event == TDataEvent::deFieldChange && (!field || field->FieldName().compare(kGroup, Qt::CaseInsensitive) != 0))
    return;
  const TField* group = dm_.qryOptions.FindField(kGroup);
  // Null and a name are told apart from "nothing seen yet" by the type.
  const QVariant value = group && !group->IsNull() ? QVariant(group->AsString()) : QVariant(false);
  // Example: two field changes that both carry "Mail" apply the group once. A change from null
  // (false) to "Mail" applies it. After a reset, the invalid QVariant matches neither, so the next
  // event applies.
  if (value == lastGroup_) return;
  lastGroup_ = value;
  ApplySelectedGroup();
}

void TAccountCommands::ApplySelectedGroup() {
  Run([this] {
    TQuery& groups = dm_.qryGroups;
    // The group query is left alone while it is being edited.
    if (!dm_.qryOptions.Active() || !groups.Active() || groups.IsEmpty() || groups.Editing()) return;
    const TField* group = dm_.qryOptions.FindField(kGroup);
    if (!group || group->IsNull()) return;
    const QString name = group->AsString();
    // Already current (as on opening a file whose selected group is the
    // first): the list stays where it is and only the count is shown.
    if (groups.FieldByName(kName).AsString() == name) {
      RefreshItemCount();
      return;
    }
    // An exact match is tried first, and the name is matched without case only when that fails. So
    // "mail" finds "Mail" only when no group is named exactly "mail".
    if (!groups.Locate(kName, name)) groups.Locate(kName, name, loCaseInsensitive);
  });
}

// ---- accounts ----------------------------------------------------------------------

void TAccountCommands::mnuPasswordsAddClick() {
  if (!DatabaseOpen()) return;
  // With no group yet, the user is told to create one, and the new-group dialog opens instead of
  // the account dialog.
  if (!dm_.qryGroups.Active() || dm_.qryGroups.IsEmpty()) {
    MessageBox::Information(w_.mainWindow, QStringLiteral("Please enter a group name before entering a password!"));
    mnuGroupsNewClick();
    return;
  }
  TfrmEditDescription dialog(dm_, TDialogMode::New, w_.mainWindow);
  if (dialog.exec() != QDialog::Accepted) return;
  if (w_.txtID) w_.txtID->setFocus();
  RefreshItemCount();
}

void TAccountCommands::mnuPasswordsEditDescriptionClick() {
  if (!DatabaseOpen() || !dm_.qryPasswords.Active() || dm_.qryPasswords.IsEmpty()) return;
  TfrmEditDescription dialog(dm_, TDialogMode::Edit, w_.mainWindow);
  dialog.exec();
}

void TAccountCommands::mnuPasswordsDeleteClick() {
  if (!DatabaseOpen() || !dm_.qryPasswords.Active() || dm_.qryPasswords.IsEmpty()) return;
  Run([this] {
    // The description is read before the delete so that the question names the account.
    const QString description = dm_.qryPasswords.FieldByName(kDescription).AsString();
    if (MessageBox::Confirm(w_.mainWindow, QStringLiteral("Are you sure you want to delete the password account \"") +
                                               description + QStringLiteral("\" ?")))
      dm_.qryPasswords.Delete();
    RefreshItemCount();
  });
}

void TAccountCommands::TypeAhead(QChar key) {
  TQuery& accounts = dm_.qryPasswords;
  if (!accounts.Active() || accounts.IsEmpty()) return;
  // Each key searches afresh, using that single character as a case-insensitive prefix of the
  // description. Earlier keys are not combined with it.
  Run([&] { accounts.Locate(kDescription, QString(key), loCaseInsensitive | loPartialKey); });
}

void TAccountCommands::PopupMenuGridPopup() {
  if (!popup_) return;
  // Transfer, edit and delete need a current account; add stays enabled.
  const bool any = dm_.qryPasswords.Active() && !dm_.qryPasswords.IsEmpty();
  transfer_->menuAction()->setEnabled(any);
  mnuPopupEdit_->setEnabled(any);
  mnuPopupDelete_->setEnabled(any);
  if (!any) return;
  // The submenu is rebuilt from a freshly reopened query each time the menu opens, so it lists the
  // groups as they are now.
  transfer_->clear();
  Run([this] {
    TQuery& groups = dm_.qryTransfer;
    groups.Close();
    groups.Open();
    int position = 0;
    for (groups.First(); !groups.Eof(); groups.Next()) {
      const int id = groups.FieldByName(QStringLiteral("GroupID")).AsInteger();
      // "&" in a name is shown, not taken as an accelerator.
      QString caption = groups.FieldByName(kName).AsString();
      caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
      QAction* item = transfer_->addAction(caption, this, [this, id] { Transfer(id); });
      // Object names number the items from 0 in query order. The group's ID is carried both in the
      // closure and as the action's data.
      item->setObjectName(QStringLiteral("mnuTransfer") + QString::number(position++));
      item->setData(id);
    }
  });
}

void TAccountCommands::Transfer(int groupId) {
  TQuery& accounts = dm_.qryPasswords;
  if (!accounts.Active() || accounts.IsEmpty()) return;
  Run([&] {
    // The current account is put in edit, given the new GroupID and posted. The query is then
    // refreshed and the count redone.
    accounts.Edit();
    accounts.FieldByName(QStringLiteral("GroupID")).setAsInteger(groupId);
    accounts.Post();
    accounts.Refresh();
    RefreshItemCount();
  });
}

// ---- the account page ----------------------------------------------------------------

void TAccountCommands::cmdSaveMemoClick() {
  TQuery& accounts = dm_.qryPasswords;
  if (!accounts.Active()) return;
  // An empty list has no account to save (Edit would start a new one).
  if (!accounts.Editing() && accounts.IsEmpty()) return;
  Run([&] {
    accounts.Edit();
    accounts.Post();
  });
}

void TAccountCommands::mnuEditUndoClick() {
  dm_.qryPasswords.Cancel();
}

void TAccountCommands::mnuEditCutClick() { SendClipboardCommand(QApplication::focusWidget(), "cut", QKeySequence::Cut); }

void TAccountCommands::mnuEditCopyClick() {
  SendClipboardCommand(QApplication::focusWidget(), "copy", QKeySequence::Copy);
}

void TAccountCommands::mnuEditPasteClick() {
  SendClipboardCommand(QApplication::focusWidget(), "paste", QKeySequence::Paste);
}

void TAccountCommands::cmdGoClick() {
  if (!w_.txtURL) return;
  // AccountRules turns the text into a URL; an invalid result does nothing.
  const QUrl url = AccountRules::WebAddressUrl(w_.txtURL->text());
  if (!url.isValid()) return;
  // Where the desktop has no program for web addresses, the user is told so
  // instead of the button doing nothing visible.
  if (!QDesktopServices::openUrl(url))
    MessageBox::Information(w_.mainWindow, QStringLiteral("No web browser was found to open ") +
                                               url.toString() + QStringLiteral("."));
}

void TAccountCommands::RefreshItemCount() {
  if (!dm_.qryPasswords.Active()) return;
  Run([this] {
    // Without an active group query, the count text gets zero groups and no name.
    const TField* name = dm_.qryGroups.Active() ? dm_.qryGroups.FindField(kName) : nullptr;
    const auto text = AccountRules::ItemCountText(dm_.qryPasswords.RecordCount(),
                                                  dm_.qryGroups.Active() ? dm_.qryGroups.RecordCount() : 0,
                                                  name ? name->AsString() : QString(), !name || name->IsNull());
    // ItemCountText may give no text, in which case the status stays as it was.
    if (!text) return;
    if (w_.statusPanel) w_.statusPanel->setText(*text);
    emit itemCountChanged(*text);
  });
}

void TAccountCommands::SetDetailControlsEnabled(bool enabled) {
  for (QWidget* control : std::initializer_list<QWidget*>{w_.txtID, w_.txtPassword, w_.DateExpire, w_.DateAssign,
                                                          w_.txtURL, w_.MemoNotes, w_.cmdPassword, w_.cmdGo})
    if (control) control->setEnabled(enabled);
}

// ---- the password box ----------------------------------------------------------------

int TAccountCommands::ShowPassword() const {
  const TField* field = dm_.qryOptions.Active() ? dm_.qryOptions.FindField(QStringLiteral("showpassword")) : nullptr;
  // -1 means the Options query is closed or the field is null. txtPasswordExit then leaves the
  // mask as it is.
  return field && !field->IsNull() ? field->AsInteger() : -1;
}

void TAccountCommands::txtPasswordEnter() {
  if (!w_.txtPassword) return;
  TQuery& accounts = dm_.qryPasswords;
  if (accounts.Active() && !accounts.IsEmpty() && accounts.State() == TDataSetState::dsBrowse) {
    // Posted at once with no change of its own, so the before-post rule runs.
    Run([&] {
      accounts.Edit();
      w_.txtPassword->setMasked(false);
      accounts.Post();
    });
  }
  // Focus always unmasks, whether or not the edit and post ran.
  w_.txtPassword->setMasked(false);
}

void TAccountCommands::txtPasswordExit() {
  if (!w_.txtPassword) return;
  const int mode = ShowPassword();
  // Mode 0 leaves the password shown after focus leaves, and modes 1 and 2 mask it. Only mode 1
  // also unmasks on mouse hover.
  if (mode == 0) w_.txtPassword->setMasked(false);
  if (mode == 1 || mode == 2) w_.txtPassword->setMasked(true);
}

void TAccountCommands::txtPasswordMouseEnter() {
  if (w_.txtPassword && ShowPassword() == 1) w_.txtPassword->setMasked(false);
}

void TAccountCommands::txtPasswordMouseLeave() {
  // A hover that ends while the box has focus keeps it unmasked, matching the focus rule.
  if (w_.txtPassword && ShowPassword() == 1 && !w_.txtPassword->hasFocus()) w_.txtPassword->setMasked(true);
}

// ---- keys in the account list -----------------------------------------------------------

bool TAccountCommands::eventFilter(QObject* watched, QEvent* event) {
  if (watched != w_.GridDescription || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Plain means no Control, Alt or Meta. Shift still counts as plain, so capitals type ahead.
  const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  switch (key->key()) {
    case Qt::Key_Delete:
      // With a modifier, Delete and Enter fall through to the type-ahead check, which also
      // requires plain. They therefore reach the list unchanged.
      if (!plain) break;
      mnuPasswordsDeleteClick();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!plain) break;
      mnuPasswordsEditDescriptionClick();
      return true;
    default:
      break;
  }
  // A typed character: type-ahead (the list's own search is not used).
  const QString text = key->text();
  // Only one printable character qualifies. Control characters below 0x20 and DEL (0x7F) are
  // passed on to the list.
  if (plain && text.size() == 1 && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F) {
    TypeAhead(text.at(0));
    return true;
  }
  return QObject::eventFilter(watched, event);
}
