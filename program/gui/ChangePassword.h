// Gives the open file a new master password.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TShellOperations;

class TfrmChangePassword : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmChangePassword(TShellOperations& shell);
  ~TfrmChangePassword() override;

  QLineEdit* txtCurrent;
  QLineEdit* txtNew;
  // The strength of the new password, as a hint.
  QLabel* lblStrength;
  QLineEdit* txtVerify;
  QPushButton* cmdOK;
  QPushButton* cmdCancel;

 private:
  void cmdOKClick();
  TShellOperations& shell_;
};
