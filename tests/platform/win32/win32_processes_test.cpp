#include "platform/win32/win32_processes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

namespace marvesk::platform::win32 {
namespace {

std::string OwnPath() {
  char buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  return std::string(buffer, length);
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

// The sleeper built beside this test, ended and released at the end of the test if still there.
class SleepingChild {
 public:
  SleepingChild() {
    path = OwnPath();
    path = path.substr(0, path.find_last_of('\\') + 1) + "marvesk_sleeper.exe";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string commandLine = "\"" + path + "\"";
    started_ = CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &info_) != 0;
  }
  ~SleepingChild() {
    if (!started_) return;
    TerminateProcess(info_.hProcess, 1);
    Release();
  }
  bool started() const { return started_; }
  std::uint32_t id() const { return info_.dwProcessId; }
  bool EndsWithin(DWORD ms, DWORD& exitCode) const {
    return WaitForSingleObject(info_.hProcess, ms) == WAIT_OBJECT_0 && GetExitCodeProcess(info_.hProcess, &exitCode);
  }
  void Release() {
    if (!started_) return;
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
    started_ = false;
  }

  std::string path;

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

const ProcessEntry* Find(const std::vector<ProcessEntry>& entries, std::uint32_t id) {
  const auto found =
      std::find_if(entries.begin(), entries.end(), [&](const ProcessEntry& entry) { return entry.processId == id; });
  return found == entries.end() ? nullptr : &*found;
}

TEST(Win32ProcessesTest, AChildIsListedWithItsNameAndPathAndEndsWithExitCodeZero) {
  Win32Processes processes;
  SleepingChild child;
  ASSERT_TRUE(child.started()) << child.path;

  std::vector<ProcessEntry> entries;
  ASSERT_TRUE(processes.Snapshot(entries));
  const auto* listed = Find(entries, child.id());
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(Lower(listed->exeFile), "marvesk_sleeper.exe");
  ASSERT_TRUE(listed->identity) << "its creation time";
  EXPECT_FALSE(listed->identity->uniqueNumber) << "Windows gives none";
  const ProcessIdentity created = *listed->identity;
  // A process just created has no modules until its loader has run.
  std::string path;
  for (int wait = 0; wait < 500 && !processes.MainModulePath(child.id(), path); ++wait) Sleep(10);
  EXPECT_EQ(Lower(path), Lower(child.path));

  EXPECT_EQ(processes.Terminate(child.id(), created, 0), kErrorSuccess);
  DWORD exitCode = 99;
  ASSERT_TRUE(child.EndsWithin(5000, exitCode));
  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(processes.Terminate(child.id(), created, 0), kErrorInvalidParameter)
      << "ended, though its handle still holds the number";
  child.Release();
  ASSERT_TRUE(processes.Snapshot(entries));
  EXPECT_EQ(Find(entries, child.id()), nullptr);
  EXPECT_FALSE(processes.MainModulePath(child.id(), path));
  EXPECT_NE(processes.Terminate(child.id(), created, 0), kErrorSuccess) << "gone";
}

TEST(Win32ProcessesTest, EndTaskLeavesAProcessCreatedAtAnotherTime) {
  Win32Processes processes;
  SleepingChild child;
  ASSERT_TRUE(child.started()) << child.path;
  std::vector<ProcessEntry> entries;
  ASSERT_TRUE(processes.Snapshot(entries));
  const auto* listed = Find(entries, child.id());
  ASSERT_TRUE(listed != nullptr && listed->identity);
  // A row made for a process that had this identifier before the child.
  const std::uint64_t created = listed->identity->startTime;
  for (const std::uint64_t otherTime : {created - 1, created + 1}) {
    EXPECT_EQ(processes.Terminate(child.id(), ProcessIdentity{otherTime, std::nullopt}, 0), kErrorInvalidParameter);
    DWORD exitCode = 0;
    EXPECT_FALSE(child.EndsWithin(0, exitCode)) << "still running";
  }
}

TEST(Win32ProcessesTest, ItsOwnProcessIsListedAndTheIdleProcessHasNoPath) {
  Win32Processes processes;
  std::vector<ProcessEntry> entries;
  ASSERT_TRUE(processes.Snapshot(entries));
  const auto own = static_cast<std::uint32_t>(GetCurrentProcessId());
  ASSERT_NE(Find(entries, own), nullptr);
  std::string path;
  ASSERT_TRUE(processes.MainModulePath(own, path));
  EXPECT_EQ(Lower(path), Lower(OwnPath()));
  EXPECT_FALSE(processes.MainModulePath(0, path));
}

}  // namespace
}  // namespace marvesk::platform::win32
