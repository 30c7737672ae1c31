#pragma once
// The File Explorer on temporary folders: drive c: and drive e: [DVD] are folders of the test,
// read through the real Linux files and drives, with a watch on the files in between.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTreeView>
#include <functional>
#include <memory>
#include <set>

#include "platform/posix/drive_table.h"
#include "platform/posix/posix_drives.h"
#include "platform/posix/posix_files.h"
#include "support/fake_platform.h"
#include "support/temp_folder.h"
#include "support/window_driver.h"
#include "tools/explorer/file_explorer_window.h"
#include "tools/explorer/folder_list_box.h"

namespace marvesk::tools::explorer {

// The real files, except folders a test refuses; tells a test when a folder's files are read.
class WatchedFiles final : public platform::Files {
 public:
  explicit WatchedFiles(platform::Files& real) : real_(real) {}

  std::uint32_t GetAttributes(std::string_view path) override;
  platform::Status GetFacts(std::string_view path, platform::FileFacts& facts) override;
  platform::Status ListFolder(std::string_view folder, std::vector<platform::FolderEntry>& entries) override;
  platform::Status ListSubfolders(std::string_view folder, std::vector<std::string>& names) override;
  std::string FindNormalFile(std::string_view path) override { return real_.FindNormalFile(path); }
  std::string ProgramFolder() override { return real_.ProgramFolder(); }

  std::set<std::string, std::less<>> refused;  // folders (drive form) that answer refusal
  platform::Status refusal = platform::kErrorAccessDenied;
  bool refuseFilesOnly = false;  // their sub-folders can still be listed
  std::function<void(std::string_view folder)> afterListing;  // runs after each listing of files
  int listings = 0;
  int factReads = 0;

 private:
  platform::Files& real_;
};

// Message boxes answered by the script, with something done just before each answer.
class HookedMessageBoxes final : public platform::MessageBoxes {
 public:
  explicit HookedMessageBoxes(platform::MessageBoxes& scripted) : scripted_(scripted) {}
  platform::MessageAnswer Show(std::string_view text, std::string_view title, platform::MessageIcon icon,
                               platform::MessageButtons buttons) override {
    if (beforeAnswer) beforeAnswer();
    return scripted_.Show(text, title, icon, buttons);
  }
  void Beep() override { scripted_.Beep(); }
  std::function<void()> beforeAnswer;

 private:
  platform::MessageBoxes& scripted_;
};

struct StatusLabels {
  std::string fileNum, fileSort, dirSize;
  bool operator==(const StatusLabels&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const StatusLabels& labels) {
    return out << '[' << labels.fileNum << "|" << labels.fileSort << "|" << labels.dirSize << ']';
  }
};

class ExplorerWindowTest : public ::testing::Test {
 protected:
  ExplorerWindowTest();
  ~ExplorerWindowTest() override;

  // Opens the window (Load, then shown without waiting).
  void Open();

  template <typename Control>
  Control* Get(const char* name) {
    return testing::Find<Control>(window_.get(), name);
  }

  std::vector<std::string> Paths();                 // the first column, as shown
  std::vector<std::string> Row(int row);            // the four columns of one row
  StatusLabels Labels();
  bool ListShowing();
  // A double-click on the folder list's entry of that name.
  void EnterFolder(const QString& shownName);
  // The same with the keyboard: the entry made current, then Enter (no click on the way).
  void EnterFolderByKey(const QString& shownName);
  // The user picks a filter entry.
  void PickFilter(int index);
  // The user picks a drive by its text.
  void PickDrive(const QString& text);
  void SelectRow(int row);
  // Press, release, then the double-click, as a mouse sends them.
  static void DoubleClick(QWidget* viewport, QPoint at);

  testing::TempFolder c_, e_;
  platform::posix::FixedDriveTable table_;
  platform::posix::PosixFiles posixFiles_;
  platform::posix::PosixDrives drives_;
  WatchedFiles files_{posixFiles_};
  testing::FakePlatform platform_;
  HookedMessageBoxes messageBoxes_{platform_.messageBoxes};
  std::unique_ptr<frmBrowse> window_;
};

}  // namespace marvesk::tools::explorer
