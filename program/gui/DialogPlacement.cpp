/*
 * Helpers shared by the dialogs: centring a dialog over the main window, making buttons and
 * right-aligned button rows, a status bar with one stretching panel, and running a step so that
 * any std::exception it throws is shown in an error box instead of leaving the caller.
 */
#include "DialogPlacement.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QWidget>
#include <exception>

#include "MessageBox.h"

namespace {

// Uses frame geometries, so title bars count. A main window of 800x600 at (100,50) and a 200x100
// dialog put the dialog at (400,300).
void centre(QWidget* dialog, const QWidget* mainWindow) {
  const QRect main = mainWindow->frameGeometry();
  const QSize size = dialog->frameGeometry().size();
  dialog->move(main.left() + main.width() / 2 - size.width() / 2, main.top() + main.height() / 2 - size.height() / 2);
}

// Centres the dialog once more on its first show, then goes away.
class CentreOnShow : public QObject {
 public:
  // Parented to the dialog, the filter goes with it even if it is never shown. The QPointer
  // becomes null if the main window goes first.
  CentreOnShow(QWidget* dialog, const QWidget* mainWindow) : QObject(dialog), main_(mainWindow) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Reacts only to the dialog's own Show event. Returning false lets every event go on to the
    // dialog.
    if (event->type() == QEvent::Show && watched == parent()) {
      if (main_) centre(static_cast<QWidget*>(watched), main_);
      // Uses deleteLater because the filter is still inside its own call.
      deleteLater();
    }
    return false;
  }

 private:
  QPointer<const QWidget> main_;
};

}  // namespace

// Centres now and again on the first show, when the dialog's frame may have changed. A null dialog
// or window does nothing.
void CentreOnMainWindow(QWidget* dialog, const QWidget* mainWindow) {
  if (!dialog || !mainWindow) return;
  centre(dialog, mainWindow);
  dialog->installEventFilter(new CentreOnShow(dialog, mainWindow));
}

void CentreOnOwner(QWidget& dialog, const QWidget* owner) {
  if (!owner) return;
  // Centres on the top-level window that holds the owner, not on the owner itself.
  CentreOnMainWindow(&dialog, owner->window());
}

QPushButton* DialogButton(const QString& text, const QString& name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  // With autoDefault off, focus on this button does not make Enter press it.
  button->setAutoDefault(false);
  return button;
}

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons, QWidget* leading) {
  auto* row = new QHBoxLayout;
  // Its own spacing: a row inside a layout without spacing would otherwise
  // inherit none, and its buttons would touch.
  row->setSpacing(6);
  if (leading) row->addWidget(leading);
  // The stretch pushes the buttons to the right; a leading widget stays at the left.
  row->addStretch(1);
  for (QPushButton* button : buttons) row->addWidget(button);
  return row;
}

QHBoxLayout* ButtonRow(QWidget* dialog, QPushButton*& main, const QString& mainCaption, const char* mainName,
                       QPushButton*& other, const QString& otherCaption, const char* otherName) {
  main = new QPushButton(mainCaption, dialog);
  main->setObjectName(QString::fromLatin1(mainName));
  // Enter presses the main button; the other is left as Qt makes it.
  main->setDefault(true);
  other = new QPushButton(otherCaption, dialog);
  other->setObjectName(QString::fromLatin1(otherName));
  return ButtonRow({main, other});
}

QLabel* OnePanelStatusBar(QStatusBar*& bar, QWidget* parent) {
  bar = new QStatusBar(parent);
  bar->setObjectName(QStringLiteral("SB"));
  bar->setSizeGripEnabled(false);
  auto* panel = new QLabel(parent);
  panel->setObjectName(QStringLiteral("SBPanel"));
  // Stretch 1 lets the single panel fill the bar.
  bar->addWidget(panel, 1);
  return panel;
}

bool RunShowingErrors(QWidget* parent, const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    MessageBox::Error(parent, QString::fromUtf8(e.what()));
    return false;
  }
}
