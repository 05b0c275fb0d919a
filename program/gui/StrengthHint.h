// The strength line under a new-password box: "Strength: <bits> bits
// (<word>)", rated as the box's text changes, "Strength: -" while it is
// empty. Only a hint: the dialogs' own rules decide what they accept.
#pragma once

#include <QStringList>

class QLabel;
class QLineEdit;
class QWidget;

// A label that follows `box`; `contextWords` (such as the file's name) rate
// as guessable inside the password.
QLabel* StrengthHint(QLineEdit* box, const QStringList& contextWords, QWidget* parent);
