// The shell's "open" on Linux: xdg-open is started directly, with one argument, in the folder
// asked for. A stand-in xdg-open first on PATH records what it was given.

#include "platform/posix/posix_shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/drive_table.h"
#include "support/temp_folder.h"

namespace marvesk::platform::posix {
namespace {

namespace fs = std::filesystem;

struct Record {
  std::string program;  // which recorder wrote it
  std::string folder;
  std::vector<std::string> arguments;
};

// Writes a program that records its folder and its arguments, one record per start, each file
// complete before it appears.
void WriteRecorder(const std::string& path, const fs::path& records, const std::string& tag) {
  std::ofstream(path) << "#!/bin/sh\n"
                      << "out='" << (records / tag).string() << "'.$$\n"
                      << "{ pwd -P; printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; }"
                      << " > \"$out.part\" && /bin/mv \"$out.part\" \"$out\"\n";
  ::chmod(path.c_str(), 0755);
}

class PosixShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    oldPath_ = path != nullptr ? path : "";
    bin_ = temp_.MakeFolder("bin");
    records_ = temp_.MakeFolder("records");
    WriteRecorder(bin_ + "/xdg-open", records_, "open");
    stick_ = temp_.MakeFolder("stick");
    temp_.MakeFolder("stick/docs");
    UsePath(bin_ + ":" + oldPath_);
  }
  void TearDown() override { UsePath(oldPath_); }

  static void UsePath(const std::string& path) { ::setenv("PATH", path.c_str(), 1); }

  std::intptr_t Open(std::string_view file, std::string_view directory = "", std::string_view verb = "open") {
    return shell_.Execute(0x10, verb, file, "", directory, kSwShowNormal);
  }

  std::vector<fs::path> Records() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(records_)) {
      if (entry.path().extension() != ".part") found.push_back(entry.path());
    }
    return found;
  }

  // The record of the one start made so far; waits for the detached program to write it.
  std::optional<Record> WaitForRecord() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<fs::path> found;
    while ((found = Records()).empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (found.size() != 1) {
      ADD_FAILURE() << found.size() << " programs recorded a start";
      return std::nullopt;
    }
    std::ifstream in(found.front());
    Record record;
    record.program = found.front().stem().string();
    std::string count, line;
    std::getline(in, record.folder);
    std::getline(in, count);
    while (std::getline(in, line)) record.arguments.push_back(line);
    EXPECT_EQ(std::to_string(record.arguments.size()), count);
    fs::remove(found.front());
    return record;
  }

  std::string Stick(const std::string& rest = "") const { return fs::canonical(stick_).string() + rest; }

  testing::TempFolder temp_;
  std::string oldPath_, bin_, records_, stick_;
  FixedDriveTable drives_{{{'c', "/", "", true, ""}, {'d', temp_ / "stick", "STICK", true, ""}}};
  PosixShell shell_{drives_};
};

TEST_F(PosixShellTest, StartsXdgOpenWithTheOneTargetInTheFolderAskedFor) {
  const std::string here = fs::canonical(fs::current_path()).string();
  struct Case {
    const char* file;
    const char* directory;
    std::string argument;
    std::string folder;
  };
  const Case cases[] = {
      {"https://marvesk.example.org", "", "https://marvesk.example.org", here},
      {"D:\\docs\\FAQ.txt", "D:\\docs", Stick("/docs/FAQ.txt"), Stick("/docs")},
      {"d:/docs/read me.txt", "", Stick("/docs/read me.txt"), here},
      // Nothing re-reads the text: quotes, blanks and shell signs stay one argument.
      {"D:\\docs\\a;b $(touch x) 'c'|d.txt", "D:\\", Stick("/docs/a;b $(touch x) 'c'|d.txt"), Stick()},
      {"D:\\docs\\..\\..\\..\\FAQ.txt", "D:\\docs\\..", Stick("/FAQ.txt"), Stick()},
      // A name with a backslash, as a listing shows it, opens that file, not docs/x/y.txt.
      {"D:\\docs\\x\xEF\x81\x9Cy.txt", "", Stick("/docs/x\\y.txt"), here},
  };
  for (const auto& expected : cases) {
    SCOPED_TRACE(expected.file);
    EXPECT_GT(Open(expected.file, expected.directory), 32);
    const auto record = WaitForRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->arguments, std::vector<std::string>{expected.argument});
    EXPECT_EQ(record->folder, expected.folder);
  }
}

TEST_F(PosixShellTest, RefusesWhatCannotBeOpenedAndStartsNothing) {
  struct Case {
    const char* what;
    std::string file;
    const char* directory;
    const char* verb;
  };
  const Case cases[] = {
      {"an option", "-x", "", "open"},
      {"a long option", "--help", "D:\\docs", "open"},
      {"an empty target", "", "", "open"},
      {"a drive with no volume", "Q:\\FAQ.txt", "", "open"},
      {"a folder on a drive with no volume", "D:\\docs\\FAQ.txt", "Q:\\", "open"},
      {"a missing folder", "D:\\docs\\FAQ.txt", "D:\\gone", "open"},
      {"a null inside the name", std::string("D:\\docs\\FAQ.txt\0--help", 22), "", "open"},
      {"another verb", "D:\\docs\\FAQ.txt", "", "print"},
  };
  for (const auto& refused : cases) {
    SCOPED_TRACE(refused.what);
    EXPECT_LE(Open(refused.file, refused.directory, refused.verb), 32);
  }
  // A start that is allowed is the only one recorded.
  EXPECT_GT(Open("D:\\docs\\FAQ.txt"), 32);
  const auto record = WaitForRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->arguments, std::vector<std::string>{Stick("/docs/FAQ.txt")});
}

TEST_F(PosixShellTest, WithoutXdgOpenNothingStarts) {
  UsePath(temp_.MakeFolder("empty"));
  EXPECT_LE(Open("https://marvesk.example.org"), 32);
  EXPECT_LE(Open("D:\\docs\\FAQ.txt", "D:\\docs"), 32);
}

// Found through a relative PATH entry, xdg-open stays the program found, not one of that name in
// the document's folder.
TEST_F(PosixShellTest, AProgramFoundThroughARelativePathEntryIsTheOneThatRuns) {
  WriteRecorder(stick_ + "/docs/xdg-open", records_, "decoy");
  const fs::path before = fs::current_path();
  fs::current_path(bin_);
  UsePath(".");
  const auto result = Open("D:\\docs\\FAQ.txt", "D:\\docs");
  fs::current_path(before);
  EXPECT_GT(result, 32);
  const auto record = WaitForRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->program, "open");
  EXPECT_EQ(record->folder, Stick("/docs"));
}

}  // namespace
}  // namespace marvesk::platform::posix
