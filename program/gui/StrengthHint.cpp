/*
 * Builds a label that rates the line edit's text with Strength::Rate on each change, and once at
 * creation so it starts filled.
 */
#include "StrengthHint.h"

#include <QLabel>
#include <QLineEdit>

#include "data/PasswordStrength.h"

QLabel* StrengthHint(QLineEdit* box, const QStringList& contextWords, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QStringLiteral("lblStrength"));
  auto show = [box, label, contextWords] { label->setText(Strength::Rate(box->text(), contextWords).Text()); };
  QObject::connect(box, &QLineEdit::textChanged, label, show);
  show();
  return label;
}
