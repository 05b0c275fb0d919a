// TDBEditMove: the data-aware password box. Besides the ordinary edit box it
// reports the mouse pointer entering and leaving it and the keyboard focus
// entering and leaving it (not the focus that comes and goes with the active
// window); it masks its text with "*" on request, does not
// select its text when the focus enters, and copies (or cuts) its text to the
// clipboard marked as a secret that is cleared again after a while. Text
// selected in it is kept out of the X primary selection. Its context menu
// rates the password's strength on demand.
#pragma once

#include "DBControls.h"

class TDBEditMove : public TDBEdit {
  Q_OBJECT

 public:
  explicit TDBEditMove(QWidget* parent = nullptr);

  bool Masked() const { return echoMode() != QLineEdit::Normal; }
  void setMasked(bool masked);

 public slots:
  // Clipboard work as the box does it for the Edit menu and its own keys:
  // the selected text goes to the clipboard as a secret. A masked box
  // copies nothing.
  void copy();
  void cut();
  // The context menu's "Rate &Strength": shows the password's strength
  // ("Strength: <bits> bits (<word>)") in a tip under the box, even while
  // the box is masked; the password itself is not shown.
  void rateStrength();

 signals:
  void mouseEntered();
  void mouseLeft();
  void focusEntered();
  void focusLeft();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};
