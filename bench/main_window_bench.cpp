// The main window running on the emulated registry: how soon a value that another process
// writes shows in the status, and what the window costs while it sits idle, beside an empty Qt
// timer firing at the same rate.
//   build/release/bench/main_window_bench [idle seconds, default 10]
// It runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/backends.h"
#include "lock/usb_lock.h"
#include "platform/posix/registry_hive.h"
#include "registry/mod_reg.h"
#include "shell/main_window.h"
#include "shell/password_store.h"
#include "ui/qt_message_boxes.h"
#include "ui/win_timer.h"

extern char** environ;

namespace {

using namespace marvesk;
using Clock = std::chrono::steady_clock;

void WriteStart(platform::Registry& registry, int start) {
  modReg::RegValue value = start;
  modReg::SetRegValue(registry, lock::kLockRoot, lock::kLockKeyPath, lock::kLockValueName, value, modReg::kTypeDword);
}

// Another process writes the value; the time it committed, on the steady clock.
Clock::time_point WriteFromAnotherProcess(int start) {
  int report[2];
  if (pipe(report) != 0) std::exit(1);
  const std::string value = std::to_string(start);
  const std::string out = std::to_string(report[1]);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const char* argv[] = {self.c_str(), "--write", value.c_str(), out.c_str(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) std::exit(1);
  close(report[1]);
  long long committed = 0;
  if (read(report[0], &committed, sizeof committed) != sizeof committed) std::exit(1);
  close(report[0]);
  waitpid(child, nullptr, 0);
  return Clock::time_point(Clock::duration(committed));
}

void WaitUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer check;
  check.setTimerType(Qt::PreciseTimer);
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  check.start(1);
  loop.exec();
}

// Time this process has run on a processor, from the scheduler's own count (exact, unlike the
// tick-sampled figures of getrusage).
double CpuSeconds() {
  std::ifstream schedstat("/proc/self/schedstat");
  double nanoseconds = 0;
  schedstat >> nanoseconds;
  return nanoseconds / 1e9;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 4 && std::string(argv[1]) == "--write") {
    // Through the program's own backends: the value is the sandbox's kernel policy.
    app::Backends backends;
    WriteStart(backends.Registry(), std::atoi(argv[2]));
    const long long committed = Clock::now().time_since_epoch().count();
    return write(std::atoi(argv[3]), &committed, sizeof committed) == sizeof committed ? 0 : 1;
  }
  const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 10;

  std::string pattern = (std::filesystem::temp_directory_path() / "marvesk-bench-XXXXXX").string();
  const std::filesystem::path hiveFolder = mkdtemp(pattern.data());
  setenv(platform::posix::RegistryHive::kFolderVariable, hiveFolder.c_str(), 1);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  QApplication application(argc, argv);

  // What any program pays on this machine for waking at the same rate, to set the figure beside.
  double emptyTimerShare = 0;
  {
    QTimer empty;
    empty.setInterval(ui::WinTimer::EffectivePeriodMs(1));
    QObject::connect(&empty, &QTimer::timeout, [] {});
    empty.start();
    QEventLoop idle;
    const double before = CpuSeconds();
    const auto wallBefore = Clock::now();
    QTimer::singleShot(idleSeconds * 1000, &idle, &QEventLoop::quit);
    idle.exec();
    emptyTimerShare = 100.0 * (CpuSeconds() - before) / std::chrono::duration<double>(Clock::now() - wallBefore).count();
  }

  app::Backends backends;
  ui::QtMessageBoxes messageBoxes;
  shell::PasswordStore passwords(backends.Registry());
  WriteStart(backends.Registry(), lock::kUnlockedStart);
  shell::Form1 mainWindow(backends.Services(messageBoxes), passwords, backends.ChangeNotifications());

  QTimer login;
  QObject::connect(&login, &QTimer::timeout, [&] {
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      login.stop();
      dialog->findChild<QLineEdit*>("txtPassword")->setText("Bramix");
      dialog->findChild<QPushButton*>("cmdOK")->click();
    }
  });
  login.start(1);
  if (!mainWindow.Load()) return 1;
  const QLabel* status = mainWindow.findChild<QLabel*>("Label4");
  WaitUntil([&] { return status->text() == "Unlocked"; });

  std::vector<double> latencies;
  for (int round = 0; round < 20; ++round) {
    const bool lock = round % 2 == 0;
    const auto committed = WriteFromAnotherProcess(lock ? lock::kLockedStart : lock::kUnlockedStart);
    WaitUntil([&] { return status->text() == (lock ? "Locked" : "Unlocked"); });
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - committed).count());
  }
  std::sort(latencies.begin(), latencies.end());
  std::printf("outside write to status shown: median %.1f ms, worst %.1f ms (20 writes)\n", latencies[10],
              latencies.back());
  std::fflush(stdout);

  const double cpuBefore = CpuSeconds();
  const auto wallBefore = Clock::now();
  // A loop of its own: quitting the application would close the main window, which asks first.
  QEventLoop idle;
  QTimer::singleShot(idleSeconds * 1000, &idle, &QEventLoop::quit);
  idle.exec();
  const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
  std::printf("idle on the main window for %.0f s: %.2f%% of one core (an empty Qt timer at the same rate: %.2f%%)\n",
              wall, 100.0 * (CpuSeconds() - cpuBefore) / wall, emptyTimerShare);

  std::filesystem::remove_all(hiveFolder);
  return 0;
}
