#include "platform/win32/win32_commands.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/shell.h"

namespace marvesk::platform::win32 {
namespace {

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

// The folder of this test, where the program built beside it lives.
std::string OwnFolder() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string own(path, length);
  return own.substr(0, own.find_last_of('\\'));
}

// A program that is no interpreter, named cmd.exe, in a folder the search path looks in before
// the system folder; removed again at the end.
class PlantedInterpreter {
 public:
  explicit PlantedInterpreter(const std::string& folder) : path_(folder + "\\cmd.exe") {
    planted = CopyFileA((OwnFolder() + "\\not_an_interpreter.exe").c_str(), path_.c_str(), TRUE) != 0;
  }
  ~PlantedInterpreter() {
    if (planted) DeleteFileA(path_.c_str());
  }
  bool planted = false;

 private:
  std::string path_;
};

bool RunsToItsEnd(Win32Commands& commands, CommandHandle started) {
  for (int wait = 0; wait < 300; ++wait) {
    if (commands.WaitForEnd(started, 100)) return true;
  }
  return false;
}

// The interpreter comes from the system folder even with another program named cmd.exe in the
// program's folder and in the current one, which the search path looks in first; the command
// line reaches the interpreter whole.
TEST(Win32CommandsTest, TheSystemInterpreterRunsTheCommandLine) {
  CurrentTempFolder current;
  const PlantedInterpreter inProgramFolder(OwnFolder());
  const PlantedInterpreter inCurrentFolder(current.path);
  ASSERT_TRUE(inProgramFolder.planted && inCurrentFolder.planted);
  Win32Commands commands;
  CommandHandle started = 0;
  ASSERT_EQ(commands.Start("cmd /c mkdir made", kSwShowMinimized, started), 0);
  ASSERT_NE(started, 0u);
  ASSERT_TRUE(RunsToItsEnd(commands, started));
  EXPECT_TRUE(commands.WaitForEnd(started, 0)) << "an ended command stays ended";
  commands.Release(started);
  const DWORD made = GetFileAttributesA((current.path + "\\made").c_str());
  ASSERT_NE(made, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(made & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(Win32CommandsTest, ACommandLineNamingAnotherProgramFailsToStart) {
  Win32Commands commands;
  for (const char* line : {"", "notepad", "cmdx /c exit", "c:\\windows\\system32\\cmd.exe /c exit",
                           "\"cmd\" /c exit", " cmd /c exit", "hostname"}) {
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
