// The main window on Windows' own registry (run under Wine, or on Windows): how soon a change
// made outside shows in the status, to the status label repainted with the new text.
//   wine build/mingw/src/app/wine_status_bench.exe [ROUNDS, default 50]     (bench/wine_bench.sh)
// Two kinds of write, ROUNDS each, locking and unlocking in turn:
//   - `reg add ...\Services\USBSTOR /v Start /t REG_DWORD /d 4 /f` (and 3), run as another
//     process, timed from its start (its own run time is printed beside);
//   - RegSetKeyValueA from another thread, timed from the call.
// Writes under HKEY_LOCAL_MACHINE: run it in a prefix of its own, or as an administrator.

#include <windows.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <thread>

#include "app/backends.h"
#include "lock/usb_lock.h"
#include "shell/main_window.h"
#include "shell/password_store.h"
#include "ui/qt_message_boxes.h"

#include "paint_watch.h"

namespace {

using namespace marvesk;
using bench::Clock;
using bench::Milliseconds;

const std::string kUsbstor = "SYSTEM\\CurrentControlSet\\Services\\USBSTOR";

void SetStart(DWORD start) {
  RegSetKeyValueA(HKEY_LOCAL_MACHINE, kUsbstor.c_str(), "Start", REG_DWORD, &start, sizeof start);
}

HANDLE StartRegAdd(int start) {
  std::string command = "reg.exe add \"HKLM\\" + kUsbstor + "\" /v Start /t REG_DWORD /d " + std::to_string(start) + " /f";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "cannot start reg.exe (%lu)\n", GetLastError());
    std::exit(1);
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

}  // namespace

int main(int argc, char* argv[]) {
  const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 50;
  SetStart(3);

  QApplication application(argc, argv);
  app::Backends backends;
  ui::QtMessageBoxes messageBoxes;
  shell::PasswordStore passwords(backends.Registry());
  shell::Form1 mainWindow(backends.Services(messageBoxes), passwords, backends.ChangeNotifications());
  QTimer::singleShot(0, [] {
    QWidget* dialog = QApplication::activeModalWidget();
    dialog->findChild<QLineEdit*>("txtPassword")->setText("Bramix");
    dialog->findChild<QPushButton*>("cmdOK")->click();
  });
  if (!mainWindow.Load()) return 1;
  bench::PaintWatch status(mainWindow.findChild<QLabel*>("Label4"));
  mainWindow.findChild<QLabel*>("Label4")->update();
  status.WaitFor("Unlocked");

  bench::Figures byReg, regRun;
  for (int round = 0; round < rounds; ++round) {
    const bool lock = round % 2 == 0;
    const auto started = Clock::now();
    const HANDLE reg = StartRegAdd(lock ? 4 : 3);
    const auto shown = status.WaitFor(lock ? "Locked" : "Unlocked");
    WaitForSingleObject(reg, INFINITE);
    CloseHandle(reg);
    byReg.ms.push_back(Milliseconds(started, shown));
    regRun.ms.push_back(Milliseconds(started, Clock::now()));
  }
  byReg.Print("`reg add` started, to repaint:");
  regRun.Print("  reg.exe itself, from its start to its end:");

  bench::Figures byCall;
  for (int round = 0; round < rounds; ++round) {
    const bool lock = round % 2 == 0;
    Clock::time_point called;
    std::thread writer([&] {
      called = Clock::now();
      SetStart(lock ? 4 : 3);
    });
    const auto shown = status.WaitFor(lock ? "Locked" : "Unlocked");
    writer.join();
    byCall.ms.push_back(Milliseconds(called, shown));
  }
  byCall.Print("RegSetKeyValueA from another thread, to repaint:");
  SetStart(3);
  return 0;
}
