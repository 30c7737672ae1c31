// The File Explorer on a folder of many files: how long a folder change takes until the list is
// shown with all its labels set, side by side with `ls -l` of the same folder, and the memory the
// folder adds to the program.
//   cmake --preset release -B build/release-<you> && cmake --build build/release-<you> --target file_explorer_bench
//   build/release-<you>/bench/file_explorer_bench [files, default 100000] [runs, default 9]
// It runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/drive_table.h"
#include "platform/posix/posix_drives.h"
#include "platform/posix/posix_files.h"
#include "support/fake_platform.h"
#include "tools/explorer/file_explorer_window.h"
#include "tools/explorer/folder_list_box.h"
#include "ui/look.h"

extern char** environ;

namespace {

using namespace marvesk;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration elapsed) { return std::chrono::duration<double, std::milli>(elapsed).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A figure of /proc/self/status, in KiB.
long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size() + 1);
  }
  return 0;
}

// Starts the peak resident size afresh from the present one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Files of assorted lengths and sorts, as a download folder might hold them.
void MakeFolder(const std::filesystem::path& folder, int count) {
  std::filesystem::create_directories(folder);
  const char* const sorts[] = {"txt", "JPG", "pdf", "Mp3", "tar.gz", "docx"};
  std::string content;
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "file %06d.%s", i, sorts[i % 6]);
    std::ofstream file(folder / name, std::ios::binary);
    content.assign(static_cast<std::size_t>((i * 7919) % 5000), 'x');
    file << content;
  }
}

// `ls -l folder > /dev/null`, wall time.
double TimeLs(const std::string& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"ls", "-l", folder.c_str(), nullptr};
  const auto start = Clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, "/usr/bin/ls", &actions, nullptr, const_cast<char**>(argv), environ) != 0) std::exit(1);
  int status = 0;
  waitpid(child, &status, 0);
  const auto elapsed = Clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  return Milliseconds(elapsed);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  QApplication application(argc, argv);
  ui::InstallFontSubstitutes();

  const auto root = std::filesystem::temp_directory_path() / ("marvesk-explorer-bench-" + std::to_string(getpid()));
  std::printf("making %d files in %s ...\n", count, (root / "big").c_str());
  MakeFolder(root / "big", count);
  MakeFolder(root / "small", 3);

  platform::posix::FixedDriveTable table({{'c', root.string(), "", true, ""}});
  platform::posix::PosixFiles files(table);
  platform::posix::PosixDrives drives(table);
  testing::FakePlatform fakes;
  const ui::Services services{fakes.registry, fakes.messageBoxes, fakes.commonControls, files, drives,
                              fakes.shell,    fakes.processes,    fakes.commands, fakes.elevation};

  {
    tools::explorer::frmBrowse window(services);
    window.Load();
    window.show();
    QApplication::processEvents();
    auto* folders = window.findChild<tools::explorer::FolderListBox*>(QStringLiteral("Dir1"));
    auto* list = window.findChild<QTreeView*>(QStringLiteral("PropertiesList"));
    auto* fileNum = window.findChild<QLabel*>(QStringLiteral("lblFileNum"));
    auto* fileSort = window.findChild<QLabel*>(QStringLiteral("lblFileSort"));
    auto* dirSize = window.findChild<QLabel*>(QStringLiteral("lblDirSize"));

    folders->SetPath("C:\\small");
    QApplication::processEvents();
    const long rssBefore = StatusKib("VmRSS:");
    ResetPeak();

    std::vector<double> explorer, ls;
    long rssShowing = 0, peak = 0;
    for (int run = 0; run < runs; ++run) {
      ls.push_back(TimeLs((root / "big").string()));

      const auto start = Clock::now();
      folders->SetPath("C:\\big");   // the folder change, as a double-click makes it
      QApplication::processEvents();  // and the list drawn
      explorer.push_back(Milliseconds(Clock::now() - start));

      if (run == 0) {
        rssShowing = StatusKib("VmRSS:");
        peak = StatusKib("VmHWM:");
        std::printf("rows %d, labels:%s |%s |%s\n", list->model()->rowCount(), qPrintable(fileNum->text()),
                    qPrintable(fileSort->text()), qPrintable(dirSize->text()));
      }
      folders->SetPath("C:\\small");
      QApplication::processEvents();
    }

    const double explorerMedian = Median(explorer);
    const double lsMedian = Median(ls);
    std::printf("folder change to list shown, %d files, median of %d: %.1f ms\n", count, runs, explorerMedian);
    std::printf("ls -l of the same folder to /dev/null, median of %d:  %.1f ms\n", runs, lsMedian);
    std::printf("ratio: %.2f times ls\n", explorerMedian / lsMedian);
    std::printf("memory the folder adds: %.1f MB resident while shown, %.1f MB at the peak\n",
                (rssShowing - rssBefore) / 1024.0, (peak - rssBefore) / 1024.0);
  }
  std::filesystem::remove_all(root);
  return 0;
}
