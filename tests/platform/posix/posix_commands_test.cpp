#include "platform/posix/posix_commands.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/posix/unremovable_entry.h"
#include "support/temp_folder.h"

namespace marvesk::platform::posix {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::UnremovableEntry;

// True while this process has a child, ended or not, that nobody has reaped.
bool ChildrenLeft() {
  siginfo_t info{};
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

std::size_t EntriesUnder(const fs::path& folder) {
  std::size_t count = 0;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) ++count;
  return count;
}

std::string Read(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Drives c: and d: are folders of the test's own; "outside" belongs to no drive.
class PosixCommandsTest : public ::testing::Test {
 protected:
  PosixCommandsTest()
      : c_(folder_.MakeFolder("c")),
        d_(folder_.MakeFolder("d")),
        outside_(folder_.MakeFolder("outside")),
        table_({{'c', c_.string(), "", true, ""}, {'d', d_.string(), "STICK", true, ""}}),
        commands_(table_) {}

  // Starts the command line and waits for it to end.
  void Run(std::string_view commandLine) {
    CommandHandle started = 0;
    ASSERT_EQ(commands_.Start(commandLine, 2, started), kErrorSuccess) << commandLine;
    ASSERT_NE(started, 0u);
    bool ended = false;
    for (int wait = 0; wait < 600 && !ended; ++wait) ended = commands_.WaitForEnd(started, 100);
    ASSERT_TRUE(ended) << commandLine;
    EXPECT_TRUE(commands_.WaitForEnd(started, 0)) << "an ended command stays ended";
    commands_.Release(started);
    EXPECT_FALSE(ChildrenLeft()) << "waiting reaps the child";
  }

  TempFolder folder_;
  fs::path c_, d_, outside_;
  FixedDriveTable table_;
  PosixCommands commands_;
};

TEST_F(PosixCommandsTest, RemovesTheFolderWithReservedNamesAndEverythingInIt) {
  const auto target = c_ / "autorun.inf";
  for (const char* reserved : {"con", "aux", "nul"}) {
    fs::create_directories(target / reserved / "inner");
    folder_.Write(fs::relative(target / reserved / "inner" / "autorun.exe", folder_.Path()).string(), "x");
  }
  // Many entries in one folder (read in several batches), a deep chain, and entries of every kind.
  for (int i = 0; i < 1500; ++i) std::ofstream(target / "con" / ("file" + std::to_string(i) + ".bin")) << i;
  fs::path deep = target;
  for (int level = 0; level < 60; ++level) deep /= "d";
  fs::create_directories(deep);
  std::ofstream(deep / "bottom.txt") << "x";
  std::ofstream(target / ".hidden") << "x";
  std::ofstream(target / "readonly.txt") << "x";
  ::chmod((target / "readonly.txt").c_str(), 0444);
  ::mkfifo((target / "pipe").c_str(), 0644);
  fs::create_symlink("nowhere", target / "dangling");
  // Beside it, and on the other drive: untouched.
  std::ofstream(c_ / "keep.txt") << "x";
  fs::create_directories(d_ / "autorun.inf" / "nul");

  Run("cmd /c rd /s /q \\\\.\\c:\\autorun.inf");

  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
  EXPECT_TRUE(fs::exists(c_ / "keep.txt"));
  EXPECT_TRUE(fs::is_directory(d_ / "autorun.inf" / "nul"));
}

TEST_F(PosixCommandsTest, LinksAreRemovedAndWhatTheyLeadToStaysWhole) {
  fs::create_directories(outside_ / "precious" / "sub");
  std::ofstream(outside_ / "precious" / "sub" / "data.txt") << "keep me";
  std::ofstream(outside_ / "note.txt") << "keep me too";
  // c: autorun.inf is itself a link to a folder elsewhere.
  fs::create_directory_symlink(outside_ / "precious", c_ / "autorun.inf");
  // d: autorun.inf is a folder that holds links to a folder and to a file elsewhere.
  fs::create_directories(d_ / "autorun.inf" / "aux");
  fs::create_directory_symlink(outside_ / "precious", d_ / "autorun.inf" / "aux" / "folder-link");
  fs::create_symlink(outside_ / "note.txt", d_ / "autorun.inf" / "file-link");

  Run("cmd /c rd /s /q \\\\.\\c:\\autorun.inf");
  Run("cmd /c rd /s /q \\\\.\\d:\\autorun.inf");

  EXPECT_FALSE(fs::exists(fs::symlink_status(c_ / "autorun.inf")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(d_ / "autorun.inf")));
  EXPECT_EQ(EntriesUnder(outside_), 4u);
  EXPECT_EQ(Read(outside_ / "precious" / "sub" / "data.txt"), "keep me");
  EXPECT_EQ(Read(outside_ / "note.txt"), "keep me too");
}

TEST_F(PosixCommandsTest, AFileNamedAutorunInfStaysAsRdTakesFoldersOnly) {
  std::ofstream(c_ / "autorun.inf") << "[autorun]";
  Run("cmd /c rd /s /q \\\\.\\c:\\autorun.inf");
  EXPECT_TRUE(fs::is_regular_file(c_ / "autorun.inf"));
  // Nothing there at all: the command ends all the same.
  Run("cmd /c rd /s /q \\\\.\\d:\\autorun.inf");
}

TEST_F(PosixCommandsTest, EveryFolderSpellingAutorunInfInAnyCaseGoesAndAFileSoNamedStays) {
  for (const char* spelling : {"AUTORUN.INF", "Autorun.inf", "autorun.INF"}) {
    fs::create_directories(c_ / spelling / "con");
    std::ofstream(c_ / spelling / "con" / "x.exe") << "x";
  }
  std::ofstream(c_ / "AutoRun.Inf") << "[autorun]";
  fs::create_directory_symlink(outside_, c_ / "AUTORUN.inf");
  std::ofstream(c_ / "autorun.inf.bak") << "x";
  fs::create_directories(c_ / "autorun.in");

  Run("cmd /c rd /s /q \\\\.\\c:\\autorun.inf");

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(c_)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"AutoRun.Inf", "autorun.in", "autorun.inf.bak"}));
  EXPECT_TRUE(fs::is_directory(outside_)) << "the link went, not what it leads to";
}

TEST_F(PosixCommandsTest, TreesOfAnyDepthGoWhole) {
  for (const int depth : {300, 10'000}) {
    // Built level by level through descriptors: such a path is far longer than any path may be.
    const int top = ::open(c_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(top, 0);
    ASSERT_EQ(::mkdirat(top, "autorun.inf", 0755), 0);
    int folder = ::openat(top, "autorun.inf", O_RDONLY | O_DIRECTORY);
    ::close(top);
    for (int level = 0; level < depth && folder >= 0; ++level) {
      if (level % 100 == 0) ::close(::openat(folder, "leaf.txt", O_CREAT | O_WRONLY, 0644));
      if (level % 97 == 0) ::symlinkat(outside_.c_str(), folder, "out");
      ASSERT_EQ(::mkdirat(folder, level % 2 == 0 ? "nul" : "con", 0755), 0) << level;
      const int below = ::openat(folder, level % 2 == 0 ? "nul" : "con", O_RDONLY | O_DIRECTORY);
      ::close(folder);
      folder = below;
    }
    ASSERT_GE(folder, 0);
    ::close(folder);
    std::ofstream(outside_ / "keep.txt") << "x";

    Run("cmd /c rd /s /q \\\\.\\c:\\autorun.inf");

    EXPECT_FALSE(fs::exists(fs::symlink_status(c_ / "autorun.inf"))) << depth << " levels";
    EXPECT_TRUE(fs::exists(outside_ / "keep.txt"));
  }
}

TEST_F(PosixCommandsTest, WhatCannotBeRemovedStaysWithTheFoldersOnItsWay) {
  const auto target = c_ / "autorun.inf";
  fs::create_directories(target / "nul");
  std::ofstream(target / "nul" / "free.txt") << "x";
  std::ofstream(target / "nul" / "in-use.txt") << "x";
  std::ofstream(target / "other.txt") << "x";
  fs::create_directories(target / "con" / "deeper");
  const UnremovableEntry inUse((target / "nul" / "in-use.txt").string());
  if (!inUse.Made()) GTEST_SKIP() << "this file system cannot keep a file from being removed";

  Run("cmd /c rd /s /q \\\\.\\c:\\autorun.inf");

  EXPECT_TRUE(fs::exists(target / "nul" / "in-use.txt"));
  EXPECT_EQ(EntriesUnder(target), 2u) << "only the file in use and its folder are left";
}

TEST_F(PosixCommandsTest, AVolumeMountedInsideIsLeftWhole) {
  const auto target = c_ / "autorun.inf";
  fs::create_directories(target / "mounted");
  fs::create_directories(outside_ / "volume" / "folder");
  std::ofstream(outside_ / "volume" / "folder" / "data.txt") << "x";
  if (::mount((outside_ / "volume").c_str(), (target / "mounted").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "no right to mount here";
  }
  Run("cmd /c rd /s /q \\\\.\\c:\\autorun.inf");
  ::umount2((target / "mounted").c_str(), MNT_DETACH);

  EXPECT_TRUE(fs::exists(outside_ / "volume" / "folder" / "data.txt"));
  EXPECT_TRUE(fs::is_directory(target / "mounted")) << "the mount point itself could not go";
}

TEST_F(PosixCommandsTest, EveryOtherCommandLineFailsToStart) {
  fs::create_directories(c_ / "autorun.inf" / "con");
  fs::create_directories(d_ / "autorun.inf");
  table_.SetReady('d', false);
  struct Case {
    const char* commandLine;
    Status status;
  } const cases[] = {
      {"", kErrorFileNotFound},
      {"cmd /c rd /s /q \\\\.\\c:\\autorun.inf ", kErrorFileNotFound},
      {" cmd /c rd /s /q \\\\.\\c:\\autorun.inf", kErrorFileNotFound},
      {"cmd /c rd /s /q \\\\.\\c:\\autorun.inf & del /q c:\\", kErrorFileNotFound},
      {"cmd /c rd /s /q \\\\.\\c:\\autorun.inf\\con", kErrorFileNotFound},
      {"cmd /c rd /s /q \\\\.\\c:\\..\\autorun.inf", kErrorFileNotFound},
      {"cmd /c rd /s /q \\\\.\\c:\\Autorun.inf", kErrorFileNotFound},
      {"cmd /c rd /s /q \\\\.\\cd:\\autorun.inf", kErrorFileNotFound},
      {"cmd /c rd /s /q \\\\.\\1:\\autorun.inf", kErrorFileNotFound},
      {"cmd /c rd /s /q \\\\.\\:c\\autorun.inf", kErrorFileNotFound},
      {"cmd /c rd /s /q c:\\autorun.inf", kErrorFileNotFound},
      {"cmd /c rd /s \\\\.\\c:\\autorun.inf", kErrorFileNotFound},
      {"cmd /c del /s /q \\\\.\\c:\\autorun.inf", kErrorFileNotFound},
      {"rm -rf /", kErrorFileNotFound},
      {"cmd /c rd /s /q \\\\.\\q:\\autorun.inf", kErrorPathNotFound},
      {"cmd /c rd /s /q \\\\.\\d:\\autorun.inf", kErrorNotReady},
  };
  for (const auto& c : cases) {
    CommandHandle started = 99;
    EXPECT_EQ(commands_.Start(c.commandLine, 2, started), c.status) << '"' << c.commandLine << '"';
    EXPECT_EQ(started, 0u) << c.commandLine;
  }
  EXPECT_FALSE(ChildrenLeft());
  EXPECT_TRUE(fs::is_directory(c_ / "autorun.inf" / "con"));
  EXPECT_TRUE(fs::is_directory(d_ / "autorun.inf"));
  EXPECT_TRUE(commands_.WaitForEnd(0, 0)) << "no command: nothing to wait for";
}

TEST_F(PosixCommandsTest, ACommandReleasedWhileRunningIsStillReaped) {
  for (int i = 0; i < 3000; ++i) folder_.Write("c/autorun.inf/aux/f" + std::to_string(i));
  CommandHandle started = 0;
  ASSERT_EQ(commands_.Start("cmd /c rd /s /q \\\\.\\C:\\autorun.inf", 2, started), kErrorSuccess);
  commands_.Release(started);
  // Any later call reaps it once it has ended.
  for (int wait = 0; wait < 3000 && ChildrenLeft(); ++wait) {
    ::usleep(10'000);
    commands_.WaitForEnd(started, 0);
  }
  EXPECT_FALSE(ChildrenLeft());
  EXPECT_FALSE(fs::exists(c_ / "autorun.inf"));
}

}  // namespace
}  // namespace marvesk::platform::posix
