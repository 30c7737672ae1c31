// The Task Manager on the machine's own process table, swollen by extra sleeping processes:
// LoadProcesses into the list beside procps' `ps -e -o pid=,comm=,exe=` listing the same
// table, and the window opened until its list is filled and painted.
//   build/release/bench/task_manager_bench [extra processes, default 2000] [rounds, default 21]
// It runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/drive_table.h"
#include "platform/posix/posix_processes.h"
#include "support/fake_platform.h"
#include "tools/tasks/task_manager_window.h"
#include "ui/look.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// Sleepers that die with this process whatever way it ends.
std::vector<pid_t> StartSleepers(int count) {
  std::vector<pid_t> sleepers;
  const pid_t parent = getpid();
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid < 0) break;
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(0);
      const char* argv[] = {"sleep", "3600", nullptr};
      execv("/bin/sleep", const_cast<char**>(argv));
      _exit(127);
    }
    sleepers.push_back(pid);
  }
  return sleepers;
}

void EndSleepers(const std::vector<pid_t>& sleepers) {
  for (const pid_t pid : sleepers) kill(pid, SIGKILL);
  for (const pid_t pid : sleepers) waitpid(pid, nullptr, 0);
}

// procps listing the table into a pipe that is read to its end; the lines it wrote.
int RunPs() {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const char* argv[] = {"ps", "-e", "-o", "pid=,comm=,exe=", nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, "/usr/bin/ps", &actions, nullptr, const_cast<char**>(argv), environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  int lines = 0;
  char buffer[65536];
  for (ssize_t count; (count = read(out[0], buffer, sizeof buffer)) > 0;) lines += static_cast<int>(std::count(buffer, buffer + count, '\n'));
  close(out[0]);
  waitpid(child, nullptr, 0);
  return lines;
}

// Notes the first paint of a widget.
class PaintWatch final : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  using namespace marvesk;
  const int extra = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 21);

  const auto sleepers = StartSleepers(extra);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ui::InstallFontSubstitutes();
  // The window uses nothing of the platform but the process table: the real one, the rest fakes.
  platform::posix::SystemDriveTable drives;
  platform::posix::PosixProcesses processes(drives);
  testing::FakePlatform fakes;
  const ui::Services services{fakes.registry, fakes.messageBoxes, fakes.commonControls, fakes.files,
                              fakes.drives, fakes.shell, processes, fakes.commands, fakes.elevation};

  std::vector<double> psTimes, loadTimes, shownTimes;
  int psLines = 0, rows = 0;
  {
    tools::tasks::frmTask window(services);
    window.show();
    QApplication::processEvents();
    auto* refresh = window.findChild<QPushButton*>("Button2");
    const auto* list = window.findChild<QAbstractItemView*>("ListView1");
    for (int round = 0; round < rounds; ++round) {
      auto start = Clock::now();
      psLines = RunPs();
      psTimes.push_back(MillisecondsSince(start));

      start = Clock::now();
      refresh->click();  // LoadProcesses
      loadTimes.push_back(MillisecondsSince(start));
      rows = list->model()->rowCount();
      QApplication::processEvents();
    }
  }
  for (int round = 0; round < rounds; ++round) {
    const auto start = Clock::now();
    tools::tasks::frmTask window(services);
    PaintWatch watch;
    window.findChild<QAbstractItemView*>("ListView1")->viewport()->installEventFilter(&watch);
    window.show();
    while (!watch.painted) QApplication::processEvents(QEventLoop::AllEvents, 10);
    shownTimes.push_back(MillisecondsSince(start));
  }
  EndSleepers(sleepers);

  const double ps = Median(psTimes), load = Median(loadTimes);
  std::printf("process table: %d rows in the list, %d lines from ps (%zu extra sleepers), %d rounds, %s platform\n",
              rows, psLines, sleepers.size(), rounds, qPrintable(QApplication::platformName()));
  std::printf("ps -e -o pid=,comm=,exe=          median %7.2f ms\n", ps);
  std::printf("LoadProcesses into the list       median %7.2f ms  (%.2f x ps)\n", load, load / ps);
  std::printf("window opened, list filled, shown median %7.2f ms\n", Median(shownTimes));
  return 0;
}
