// The steps of locking the open database that do not belong to the main
// window itself: nothing left waiting for the user, pending edits posted and
// the place remembered, the account data shown on screen forgotten, and the
// way back to the same group and account after unlocking.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <initializer_list>

class QWidget;
class TDM;

namespace Lock {

// Where the user was, and an account edit that could not be posted.
struct TPlace {
  QVariant groupId;    // invalid: no group
  QVariant accountId;  // invalid: no account
  QVariantMap unsaved;  // field name → value of an edit the store refused
};

// Cancels every modal dialog (the innermost first) and closes open menus,
// so that the lock never waits for an answer. Each dialog's own Cancel path
// runs as its event loop unwinds.
void CancelDialogs();

// Posts a pending edit of the Options row and of the current account, as
// closing the database does, and answers the place. An account edit the
// store refuses is cancelled and kept in the answer, to be put back after
// unlocking. Never throws.
TPlace PostAndRemember(TDM& dm);

// After the database has opened again: the remembered group and account
// become current, and a kept edit is put back (unposted, for the user to
// save or undo). Failures leave the place as opening left it.
void ReturnTo(TDM& dm, TPlace& place);

// Empties the text boxes that showed account data, with their undo
// histories.
void ForgetShownText(std::initializer_list<QWidget*> boxes);

}  // namespace Lock
