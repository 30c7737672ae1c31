#include "shell/password_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>

#include "platform/secret_text.h"
#include "shell/password_store.h"
#include "ui/busy_work.h"
#include "ui/look.h"

namespace marvesk::shell {
namespace {

// Every typed character shows as "*".
class StarPasswordStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

frmPass::frmPass(PasswordStore& passwords, platform::MessageBoxes& messageBoxes, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), passwords_(passwords), messageBoxes_(messageBoxes) {
  setObjectName(QStringLiteral("frmPass"));
  setModal(true);
  setFixedSize(300, 112);
  QPalette blue = palette();
  blue.setColor(QPalette::Window, QColor(128, 128, 255));
  setPalette(blue);
  setAutoFillBackground(true);
  ui::CentreWhenShown(this);

  lblLabels = new QLabel(QStringLiteral("&Password"), this);
  lblLabels->setObjectName(QStringLiteral("lblLabels"));
  lblLabels->setProperty("index", 1);
  lblLabels->setFont(ui::MsSansSerif(9.75, true));
  lblLabels->setGeometry(16, 22, 84, 24);

  txtPassword = new QLineEdit(this);
  txtPassword->setObjectName(QStringLiteral("txtPassword"));
  txtPassword->setFont(ui::MsSansSerif(12, true));
  auto* stars = new StarPasswordStyle();
  stars->setParent(txtPassword);
  txtPassword->setStyle(stars);
  txtPassword->setEchoMode(QLineEdit::Password);
  txtPassword->setGeometry(104, 18, 180, 30);
  lblLabels->setBuddy(txtPassword);

  cmdOK = new QPushButton(QStringLiteral("&OK"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdOK->setToolTip(QStringLiteral("Enter Application"));
  cmdOK->setFont(ui::MsSansSerif(8.25, true));
  cmdOK->setGeometry(104, 64, 86, 30);
  cmdOK->setDefault(true);

  cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  cmdCancel->setToolTip(QStringLiteral("Cancel & Exit"));
  cmdCancel->setFont(ui::MsSansSerif(8.25, true));
  cmdCancel->setGeometry(198, 64, 86, 30);

  setTabOrder(txtPassword, cmdOK);
  setTabOrder(cmdOK, cmdCancel);
  ui::UseHandCursor(this);
  txtPassword->setFocus();

  connect(cmdOK, &QPushButton::clicked, this, &frmPass::cmdOK_Click);
  // Cancel, Escape and any other close of the dialog end the program.
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmPass::cmdOK_Click() {
  if (checking_) return;
  std::string typed = txtPassword->text().toStdString();
  // The setting is read here (the registry is this thread's); the slow hash runs beside it.
  const PasswordSetting setting = passwords_.ReadSetting();
  PasswordCheck verdict = PasswordCheck::Unreadable;
  if (setting && IsAcceptableHash(*setting)) {
    SetChecking(true);
    ui::RunWhileBusy([&] { verdict = CheckPassword(setting, typed); }, ui::WhileBusy::TakeInput, 0);
    SetChecking(false);
  }
  platform::WipeSecret(typed);
  if (verdict == PasswordCheck::Right) {
    txtPassword->clear();
    accept();
    return;
  }
  if (verdict == PasswordCheck::Unreadable) {
    messageBoxes_.Show("The password setting cannot be read. Ask the administrator of this computer.", "Attention !",
                       platform::MessageIcon::Stop, platform::MessageButtons::Ok);
  } else {
    messageBoxes_.Show("You enter the wrong password! Please repeat it again.", "Attention !",
                       platform::MessageIcon::Stop, platform::MessageButtons::Ok);
  }
  txtPassword->setFocus();
}

void frmPass::SetChecking(bool checking) {
  checking_ = checking;
  txtPassword->setEnabled(!checking);
  cmdOK->setEnabled(!checking);
  cmdCancel->setEnabled(!checking);
}

void frmPass::reject() {
  // Escape or a close while the password is being checked waits for the answer.
  if (!checking_) QDialog::reject();
}

}  // namespace marvesk::shell
