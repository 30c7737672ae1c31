#include "shell/main_window.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSessionManager>
#include <functional>

#include "about/about_window.h"
#include "lock/lock_action.h"
#include "shell/main_window_texts.h"
#include "shell/password_dialog.h"
#include "tools/launcher/tool_windows.h"
#include "tools/launcher/tools_window.h"
#include "ui/app_icon.h"
#include "ui/busy_work.h"
#include "ui/look.h"
#include "ui/modvista.h"
#include "ui/notified_timer.h"

namespace marvesk::shell {
namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

// How long a lock or unlock may take before the busy cursor shows.
constexpr int kWritePatienceMs = 10;

// Centres a label sized to its text on a horizontal position.
void CentreOn(QLabel* label, int centreX, int top) {
  label->adjustSize();
  label->move(centreX - label->width() / 2, top);
}

}  // namespace

Form1::Form1(const ui::Services& services, PasswordStore& passwords, platform::ChangeNotifications& changes)
    : services_(services), passwords_(passwords),
      toolWindows_(std::make_unique<tools::launcher::ToolWindows>(services_)) {
  modvista::InitCommonControlsLib(services_.commonControls);
  BuildControls(changes);
}

Form1::~Form1() = default;

void Form1::BuildControls(platform::ChangeNotifications& changes) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Marvesk 6.0"));
  ui::MakeFixedClientWindow(this, QSize(394, 300), ui::TitleButtons::MinimizeAndClose);

  const QFont action = ui::MsSansSerif(12, true);
  const QFont button = ui::MsSansSerif(8.25, true);
  const QFont heading = ui::MsSansSerif(9.75, true);

  // Top band: the lock buttons and the status.
  cmdLock = ui::MakePushButton(this, "cmdLock", "&Lock USB Ports", "Lock USB Ports", QRect(20, 22, 206, 56), action);
  cmdUnLock = ui::MakePushButton(this, "cmdUnLock", "&Unlock USB Ports", "Unlock USB Ports", QRect(20, 90, 206, 56), action);
  constexpr int kStatusCentre = 308;
  Label3 = ui::MakeLabel(this, "Label3", "Current Status", heading, Qt::blue);
  CentreOn(Label3, kStatusCentre, 16);
  imgLock = new QLabel(this);
  imgLock->setObjectName(QStringLiteral("imgLock"));
  imgLock->setPixmap(ui::ClosedPadlock());
  imgLock->setGeometry(kStatusCentre - 26, 40, 52, 72);
  imgLock->hide();
  imgUnLock = new QLabel(this);
  imgUnLock->setObjectName(QStringLiteral("imgUnLock"));
  imgUnLock->setPixmap(ui::OpenPadlock());
  imgUnLock->setGeometry(kStatusCentre - 25, 39, 50, 73);
  imgUnLock->hide();
  Label4 = ui::MakeLabel(this, "Label4", "Unlocked", heading, Qt::red);
  CentreOn(Label4, kStatusCentre, 122);
  Label1 = ui::MakeLabel(this, "Label1", "3", QFont());
  Label1->adjustSize();
  Label1->move(240, 140);
  Label1->hide();
  ui::MakeOutline(this, "Shape2", QRect(8, 8, 378, 152));

  // Middle band: the tools.
  Command3 = ui::MakePushButton(this, "Command3", "&Tools", "Tools by Marvesk", QRect(20, 180, 90, 30), button);
  Label2 = ui::MakeLabel(this, "Label2", "This button contains additional tools of this application", button);
  Label2->setWordWrap(true);
  Label2->setGeometry(122, 174, 252, 42);
  ui::MakeOutline(this, "Shape3", QRect(8, 166, 378, 54));

  // Bottom band.
  Command1 = ui::MakePushButton(this, "Command1", "&Read Me", "Read Me", QRect(20, 242, 104, 34), button);
  QPalette white = Command1->palette();
  white.setColor(QPalette::Button, Qt::white);
  Command1->setPalette(white);
  Command2 = ui::MakePushButton(this, "Command2", "&About", "About Marvesk", QRect(145, 242, 104, 34), button);
  cmdExit = ui::MakePushButton(this, "cmdExit", "&Exit", "Exit Application", QRect(270, 242, 104, 34), button);
  ui::MakeOutline(this, "Shape1", QRect(8, 226, 378, 66));

  setTabOrder(cmdLock, cmdUnLock);
  setTabOrder(cmdUnLock, Command1);
  setTabOrder(Command1, cmdExit);
  setTabOrder(cmdExit, Command3);
  setTabOrder(Command3, Command2);
  ui::UseHandCursor(this);

  Timer1 = new ui::NotifiedTimer(changes, this);
  Timer1->setObjectName(QStringLiteral("Timer1"));

  connect(cmdLock, &QPushButton::clicked, this, &Form1::cmdLock_Click);
  connect(cmdUnLock, &QPushButton::clicked, this, &Form1::cmdUnLock_Click);
  connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
  connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
  connect(cmdExit, &QPushButton::clicked, this, &Form1::cmdExit_Click);
  connect(Timer1, &ui::NotifiedTimer::Timer, this, &Form1::Timer1_Timer);

  // The session's end is one more way of closing: it asks the same question.
  connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
    if (quitConfirmed_ || !manager.allowsInteraction()) return;
    if (ConfirmQuit()) {
      quitConfirmed_ = true;
    } else {
      manager.cancel();
    }
    manager.release();
  });
}

bool Form1::Load() {
  Timer1->SetEnabled(true);
  if (passwordDialog_ == nullptr) passwordDialog_ = new frmPass(passwords_, services_.messageBoxes, this);
  if (passwordDialog_->exec() != QDialog::Accepted) {
    Timer1->SetEnabled(false);
    return false;
  }
  // The hidden gate's text box would blink its caret twice a second for good where hiding its
  // window takes the focus away without telling the box (Qt's offscreen platform does).
  for (QLineEdit* box : passwordDialog_->findChildren<QLineEdit*>()) {
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(box, &focusOut);
  }
  show();
  return true;
}

void Form1::cmdLock_Click() { SwitchLock(lock::LockAction::Lock); }

void Form1::cmdUnLock_Click() { SwitchLock(lock::LockAction::Unlock); }

void Form1::SwitchLock(lock::LockAction action) {
  // Each step may wait (the write on another program that holds the registry, the
  // administrator's run on the system's prompt): the window keeps painting under a busy cursor
  // meanwhile and takes no clicks or keys. The poll leaves the registry to our own write, and
  // follows the system while the administrator's run writes it.
  switching_ = true;
  const lock::LockOutcome outcome = lock::SwitchLock(
      services_.registry, services_.elevation, static_cast<platform::WindowHandle>(winId()), action,
      [this](lock::LockStep step, const std::function<void()>& work) {
        writing_ = step == lock::LockStep::Write;
        ui::RunWhileBusy(work, ui::WhileBusy::DropInput, kWritePatienceMs);
        writing_ = false;
      });
  switching_ = false;
  if (outcome.done) {
    const bool locking = action == lock::LockAction::Lock;
    cmdLock->setEnabled(!locking);
    cmdUnLock->setEnabled(locking);
    imgLock->setVisible(locking);
    imgUnLock->setVisible(!locking);
  }
  // The tick the write's own notification gives may have come while the write ran, and was let
  // go then: it comes now. After a refused write it shows what the registry holds, never the
  // state asked for.
  Timer1_Timer();
  services_.messageBoxes.Show(outcome.report.text, outcome.report.title, outcome.report.icon, MessageButtons::Ok);
  if (closeAfterWrite_) {
    closeAfterWrite_ = false;
    close();
  }
}

void Form1::Command1_Click() {
  services_.messageBoxes.Show(texts::kReadMeText, texts::kReadMeTitle, MessageIcon::Information, MessageButtons::Ok);
}

void Form1::Command2_Click() {
  about::Form2 about(services_);
  about.exec();
}

void Form1::Command3_Click() {
  tools::launcher::Form3 tools(*toolWindows_);
  tools.exec();
}

void Form1::cmdExit_Click() { close(); }

void Form1::Timer1_Timer() {
  if (writing_) return;
  const std::string valueText = lock::ReadLockValueText(services_.registry);
  Label1->setText(QString::fromStdString(valueText));
  ShowPolledState(lock::LockStateOf(valueText));
}

void Form1::ShowPolledState(lock::LockState state) {
  // The whole display follows the state found, so a change made elsewhere never leaves both
  // padlocks shown and both buttons disabled.
  if (state == lock::LockState::Unknown) return;
  const bool locked = state == lock::LockState::Locked;
  Label4->setText(locked ? QStringLiteral("Locked") : QStringLiteral("Unlocked"));
  QLabel* shown = locked ? imgLock : imgUnLock;
  QLabel* hidden = locked ? imgUnLock : imgLock;
  if (shown->toolTip() != Label4->text()) shown->setToolTip(Label4->text());
  shown->setVisible(true);
  hidden->setVisible(false);
  cmdLock->setEnabled(!locked);
  cmdUnLock->setEnabled(locked);
}

bool Form1::ConfirmQuit() {
  return services_.messageBoxes.Show(texts::kQuitQuestion, texts::kQuitTitle, MessageIcon::None,
                                     MessageButtons::YesNo) == MessageAnswer::Yes;
}

void Form1::closeEvent(QCloseEvent* event) {
  if (switching_) {
    // Asked once the write has ended and its outcome has been shown.
    closeAfterWrite_ = true;
    event->ignore();
    return;
  }
  if (!quitConfirmed_ && !ConfirmQuit()) {
    event->ignore();
    return;
  }
  quitConfirmed_ = true;
  Timer1->SetEnabled(false);
  event->accept();
  emit QuitConfirmed();
}

}  // namespace marvesk::shell
