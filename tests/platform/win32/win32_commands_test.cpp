#include "platform/win32/win32_commands.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/shell.h"

namespace marvesk::platform::win32 {
namespace {

std::string OwnFolder() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string own(path, length);
  return own.substr(0, own.find_last_of('\\'));
}

// A folder of the test's own, made the current folder while the test runs.
class CurrentTempFolder {
 public:
  CurrentTempFolder() {
    char temp[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, temp);
    path = std::string(temp) + "marvesk-commands-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(path.c_str(), nullptr);
    GetCurrentDirectoryA(MAX_PATH, saved_);
    SetCurrentDirectoryA(path.c_str());
  }
  ~CurrentTempFolder() {
    SetCurrentDirectoryA(saved_);
    for (const char* name : {"\\cmd.exe", "\\made"}) {
      DeleteFileA((path + name).c_str());
      RemoveDirectoryA((path + name).c_str());
    }
    RemoveDirectoryA(path.c_str());
  }
  std::string path;

 private:
  char saved_[MAX_PATH + 1] = {};
};

bool RunsToItsEnd(Win32Commands& commands, CommandHandle started) {
  for (int wait = 0; wait < 300; ++wait) {
    if (commands.WaitForEnd(started, 100)) return true;
  }
  return false;
}

// The interpreter comes from the system folder even with a cmd.exe of another kind in the
// current folder, which the search path would find first; the command line reaches it whole.
TEST(Win32CommandsTest, TheSystemInterpreterRunsTheCommandLine) {
  CurrentTempFolder current;
  ASSERT_TRUE(CopyFileA((OwnFolder() + "\\marvesk_sleeper.exe").c_str(), (current.path + "\\cmd.exe").c_str(), FALSE));
  Win32Commands commands;
  CommandHandle started = 0;
  ASSERT_EQ(commands.Start("cmd /c mkdir made", kSwShowMinimized, started), 0);
  ASSERT_NE(started, 0u);
  ASSERT_TRUE(RunsToItsEnd(commands, started)) << "the sleeper that would have run waits a minute";
  EXPECT_TRUE(commands.WaitForEnd(started, 0)) << "an ended command stays ended";
  commands.Release(started);
  const DWORD made = GetFileAttributesA((current.path + "\\made").c_str());
  ASSERT_NE(made, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(made & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(Win32CommandsTest, ACommandLineNamingAnotherProgramFailsToStart) {
  Win32Commands commands;
  for (const char* line : {"", "notepad", "cmdx /c exit", "c:\\windows\\system32\\cmd.exe /c exit",
                           "\"cmd\" /c exit", " cmd /c exit", "marvesk_sleeper"}) {
    CommandHandle started = 99;
    EXPECT_EQ(commands.Start(line, kSwShowMinimized, started), ERROR_FILE_NOT_FOUND) << line;
    EXPECT_EQ(started, 0u) << line;
  }
  CommandHandle started = 0;
  EXPECT_EQ(commands.Start(std::string_view("cmd /c exit\0 & mkdir x", 22), kSwShowMinimized, started),
            ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(commands.WaitForEnd(0, 0)) << "no command: nothing to wait for";
  commands.Release(0);
}

TEST(Win32CommandsTest, EitherSpellingOfTheInterpreterStarts) {
  Win32Commands commands;
  for (const char* line : {"CMD /c exit 3", "cmd.exe /c exit"}) {
    CommandHandle started = 0;
    ASSERT_EQ(commands.Start(line, kSwShowMinimized, started), 0) << line;
    EXPECT_TRUE(RunsToItsEnd(commands, started)) << line;
    commands.Release(started);
  }
}

}  // namespace
}  // namespace marvesk::platform::win32
