// The main window on the real backends, in a sandbox: how soon a change made outside shows in
// the status, from the write that made it to the status label repainted with the new text.
//   build/release/bench/main_window_bench [ROUNDS, default 50] [PROGRAM, default the built marvesk]
// Two kinds of write, ROUNDS each, locking and unlocking in turn:
//   - `marvesk --lock` / `--unlock` run as another process, as from a terminal, timed from its
//     start (the command's own run time is printed beside: the window shows the change before
//     the command has ended);
//   - a file dropped into the sandbox's /etc/modprobe.d by hand (renamed into place, then
//     removed), timed from the return of that call.
// It runs on the display QT_QPA_PLATFORM and DISPLAY give (bench/program_bench.sh runs it on a
// virtual X display), on the offscreen platform when none is set.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

#include "paint_watch.h"

extern char** environ;

namespace {

using namespace marvesk;
using Clock = bench::Clock;
using bench::Figures;
using bench::Milliseconds;
using bench::PaintWatch;
namespace fs = std::filesystem;

pid_t Spawn(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror(argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

}  // namespace

int main(int argc, char* argv[]) {
  const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 50;
  const std::string program = argc > 2 ? std::string(argv[2])
                                       : (fs::read_symlink("/proc/self/exe").parent_path() / "../src/app/marvesk").string();
  if (!fs::exists(program)) {
    std::fprintf(stderr, "no program at %s\n", program.c_str());
    return 2;
  }

  std::string pattern = (fs::temp_directory_path() / "marvesk-bench-XXXXXX").string();
  const fs::path hiveFolder = mkdtemp(pattern.data());
  setenv(platform::posix::RegistryHive::kFolderVariable, hiveFolder.c_str(), 1);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  const fs::path modprobe = hiveFolder / "root/etc/modprobe.d";
  fs::create_directories(modprobe);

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
  PaintWatch status(mainWindow.findChild<QLabel*>("Label4"));
  mainWindow.findChild<QLabel*>("Label4")->update();
  status.WaitFor("Unlocked");

  Figures byProgram, programRun;
  for (int round = 0; round < rounds; ++round) {
    const bool lock = round % 2 == 0;
    const auto started = Clock::now();
    const pid_t child = Spawn({program, lock ? "--lock" : "--unlock"});
    const auto shown = status.WaitFor(lock ? "Locked" : "Unlocked");
    waitpid(child, nullptr, 0);
    byProgram.ms.push_back(Milliseconds(started, shown));
    programRun.ms.push_back(Milliseconds(started, Clock::now()));
  }
  byProgram.Print("`marvesk --lock`/`--unlock` started, to repaint:");
  programRun.Print("  the command itself, from its start to its end:");

  Figures byHand;

  const fs::path dropped = modprobe / "hardening.conf";
  for (int round = 0; round < rounds; ++round) {
    const bool lock = round % 2 == 0;
    Clock::time_point written;
    if (lock) {
      std::ofstream(modprobe / ".hardening.conf.new") << "blacklist usb-storage\n";
      fs::rename(modprobe / ".hardening.conf.new", dropped);
    } else {
      fs::remove(dropped);
    }
    written = Clock::now();
    byHand.ms.push_back(Milliseconds(written, status.WaitFor(lock ? "Locked" : "Unlocked")));
  }
  byHand.Print("a file dropped into modprobe.d and removed, to repaint:");

  fs::remove_all(hiveFolder);
  return 0;
}
