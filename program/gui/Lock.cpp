#include "Lock.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "data/DataModule.h"

namespace Lock {
namespace {

const QString kGroupId = QStringLiteral("GroupID");
const QString kPasswordId = QStringLiteral("PasswordID");

QVariant currentValue(TQuery& query, const QString& field) {
  if (!query.Active() || query.IsEmpty()) return {};
  const TField* f = query.FindField(field);
  return f && !f->IsNull() ? f->AsVariant() : QVariant();
}

}  // namespace

void CancelDialogs() {
  while (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    if (QApplication::activePopupWidget() == popup) break;
  }
  // Each rejected dialog leaves the modal stack at once; one that refuses
  // to close ends the loop rather than spinning on it.
  QWidget* last = nullptr;
  while (QWidget* modal = QApplication::activeModalWidget()) {
    if (modal == last) break;
    last = modal;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
  }
}

TPlace PostAndRemember(TDM& dm) {
  TPlace place;
  try {
    place.groupId = currentValue(dm.qryGroups, kGroupId);
    place.accountId = currentValue(dm.qryPasswords, kPasswordId);
  } catch (...) {
  }
  for (TQuery* query : {&dm.qryOptions, &dm.qryPasswords}) {
    if (!query->Active() || !query->Editing()) continue;
    try {
      query->Post();
    } catch (...) {
      // Kept for after the unlock when it is the account; the Options row
      // holds only settings, which the next post writes.
      if (query == &dm.qryPasswords) {
        for (const auto& field : query->Fields())
          if (!field->ReadOnly() && field->FieldName() != kGroupId && field->FieldName() != kPasswordId)
            place.unsaved.insert(field->FieldName(), field->AsVariant());
      }
      try {
        query->Cancel();
      } catch (...) {
      }
    }
  }
  return place;
}

void ReturnTo(TDM& dm, TPlace& place) {
  try {
    if (place.groupId.isValid() && dm.qryGroups.Active()) dm.qryGroups.Locate(kGroupId, place.groupId);
    if (place.accountId.isValid() && dm.qryPasswords.Active()) {
      const bool found = dm.qryPasswords.Locate(kPasswordId, place.accountId);
      if (found && !place.unsaved.isEmpty()) {
        dm.qryPasswords.Edit();
        for (auto it = place.unsaved.cbegin(); it != place.unsaved.cend(); ++it)
          if (TField* f = dm.qryPasswords.FindField(it.key())) f->setAsVariant(it.value());
      }
    }
  } catch (...) {
  }
  place = TPlace();
}

void ForgetShownText(std::initializer_list<QWidget*> boxes) {
  for (QWidget* box : boxes) {
    // Setting the text (rather than clearing it) also empties the undo
    // history, which would otherwise keep every removed character.
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
      const QSignalBlocker quiet(line);
      line->setText(QString());
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) {
      const QSignalBlocker quiet(plain);
      plain->setPlainText(QString());
      plain->document()->clearUndoRedoStacks();
    } else if (auto* rich = qobject_cast<QTextEdit*>(box)) {
      const QSignalBlocker quiet(rich);
      rich->setPlainText(QString());
      rich->document()->clearUndoRedoStacks();
    }
  }
}

}  // namespace Lock
