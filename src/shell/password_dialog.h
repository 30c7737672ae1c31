#pragma once
// frmPass, the start-up password gate: a borderless dialog over the still hidden main window.

#include <QDialog>

#include "platform/message_boxes.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace marvesk::shell {

class PasswordStore;

class frmPass final : public QDialog {
  Q_OBJECT

 public:
  frmPass(PasswordStore& passwords, platform::MessageBoxes& messageBoxes, QWidget* owner);

  void reject() override;

 private:
  void cmdOK_Click();
  void SetChecking(bool checking);

  PasswordStore& passwords_;
  platform::MessageBoxes& messageBoxes_;
  bool checking_ = false;

  QLabel* lblLabels = nullptr;
  QLineEdit* txtPassword = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdCancel = nullptr;
};

}  // namespace marvesk::shell
