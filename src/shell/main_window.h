#pragma once
// Form1, the main window: locks and unlocks USB storage, shows the live lock state, and asks
// before the program is quit.

#include <QWidget>
#include <memory>

#include "lock/lock_action.h"
#include "lock/usb_lock.h"
#include "platform/change_notifications.h"
#include "ui/services.h"

class QLabel;
class QPushButton;

namespace marvesk::ui {
class NotifiedTimer;
}

namespace marvesk::tools::launcher {
class ToolWindows;
}

namespace marvesk::shell {

class frmPass;
class PasswordStore;

class Form1 final : public QWidget {
  Q_OBJECT

 public:
  // Initialize: registers the common controls and builds the controls at their first values.
  // The status follows the lock values by the system's change notifications.
  Form1(const ui::Services& services, PasswordStore& passwords, platform::ChangeNotifications& changes);
  ~Form1() override;

  // Load: starts the status poll and asks for the password while the window is still hidden.
  // Shows the window and answers true after the right password; false after Cancel, when the
  // program must end at once.
  bool Load();

 signals:
  // The user answered Yes to the quit question: the program ends.
  void QuitConfirmed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls(platform::ChangeNotifications& changes);
  void cmdLock_Click();
  void cmdUnLock_Click();
  void SwitchLock(lock::LockAction action);
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  void cmdExit_Click();
  void Timer1_Timer();
  void ShowPolledState(lock::LockState state);
  bool ConfirmQuit();

  ui::Services services_;
  PasswordStore& passwords_;
  frmPass* passwordDialog_ = nullptr;
  // The tool windows keep their state from one opening of the Tools window to the next.
  std::unique_ptr<tools::launcher::ToolWindows> toolWindows_;
  bool quitConfirmed_ = false;
  bool switching_ = false;        // a lock or unlock is under way
  bool writing_ = false;          // the lock values are being written by this process
  bool closeAfterWrite_ = false;  // a close came meanwhile

  QPushButton* cmdLock = nullptr;
  QPushButton* cmdUnLock = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* imgLock = nullptr;
  QLabel* imgUnLock = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* Command3 = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* cmdExit = nullptr;
  // Ticks when the system reports a change to the lock values, not on the clock.
  ui::NotifiedTimer* Timer1 = nullptr;
};

}  // namespace marvesk::shell
