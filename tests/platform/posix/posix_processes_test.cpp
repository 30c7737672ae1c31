#include "platform/posix/posix_processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "support/temp_folder.h"

extern char** environ;

namespace marvesk::platform::posix {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// A child running a copy of sleep; killed and reaped at the end of the test if still there.
class SleepingChild {
 public:
  explicit SleepingChild(const std::string& program) {
    const char* arguments[] = {program.c_str(), "60", nullptr};
    if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, const_cast<char**>(arguments), environ) != 0) {
      pid_ = -1;
    }
  }
  ~SleepingChild() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Reap();
    }
  }
  pid_t pid() const { return pid_; }
  int Reap() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
};

// Runs body in a forked child that is the leader of a process group of its own, and returns
// how the child ended.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

bool Lists(PosixProcesses& processes, std::uint32_t processId, std::string* name = nullptr) {
  std::vector<ProcessEntry> entries;
  EXPECT_TRUE(processes.Snapshot(entries));
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const ProcessEntry& entry) { return entry.processId == processId; });
  if (found != entries.end() && name != nullptr) *name = found->exeFile;
  return found != entries.end();
}

class PosixProcessesTest : public ::testing::Test {
 protected:
  PosixProcessesTest() : drives_({{'c', "/", "", true, ""}, {'d', programs_.Path().string(), "TOOLS", true, ""}}) {
    program_ = programs_ / "marvesk-sleeper";
    fs::copy_file("/bin/sleep", program_);
    fs::permissions(program_, fs::perms::owner_all);
  }
  TempFolder programs_;
  FixedDriveTable drives_;
  PosixProcesses processes_{drives_};
  std::string program_;
};

TEST_F(PosixProcessesTest, AChildIsListedWithItsNameAndPathAndEndsWhenTerminated) {
  SleepingChild child(program_);
  ASSERT_GT(child.pid(), 0);
  const auto processId = static_cast<std::uint32_t>(child.pid());

  std::string name, path;
  ASSERT_TRUE(Lists(processes_, processId, &name));
  EXPECT_EQ(name, "marvesk-sleeper");
  ASSERT_TRUE(processes_.MainModulePath(processId, path));
  EXPECT_EQ(path, "D:\\marvesk-sleeper") << "the path is in drive form, on the volume that holds it";

  // A program replaced on disk keeps the path it was started from.
  fs::remove(program_);
  ASSERT_TRUE(processes_.MainModulePath(processId, path));
  EXPECT_EQ(path, "D:\\marvesk-sleeper");

  EXPECT_TRUE(processes_.Terminate(processId, 0));
  const int status = child.Reap();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_FALSE(Lists(processes_, processId));
  EXPECT_FALSE(processes_.MainModulePath(processId, path));
  EXPECT_FALSE(processes_.Terminate(processId, 0)) << "a process that is gone";
}

TEST_F(PosixProcessesTest, AKernelThreadHasNoPath) {
  std::string name, path = "untouched";
  if (!Lists(processes_, 2, &name) || name != "kthreadd") GTEST_SKIP() << "kthreadd is not visible here";
  EXPECT_FALSE(processes_.MainModulePath(2, path));
  EXPECT_EQ(path, "untouched");
}

TEST_F(PosixProcessesTest, EndingItsOwnProcessEndsTheProgramAtOnce) {
  const int status = InChild([&] {
    const auto self = static_cast<std::uint32_t>(::getpid());
    if (!Lists(processes_, self)) return 2;
    processes_.Terminate(self, 0);
    return 3;  // still running
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
}

TEST_F(PosixProcessesTest, IdentifiersThatKillWouldReadAsGroupsAreRefused) {
  // Run where a mistake could only end the child's own process group.
  const int status = InChild([&] {
    const auto self = static_cast<std::uint32_t>(::getpid());
    if (processes_.Terminate(0, 0)) return 1;
    if (processes_.Terminate(0u - self, 0)) return 2;  // kill(-self): the child's own group
    return 0;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// A process table laid out like /proc, with the cases a live one only shows by chance.
class FixtureProcessTableTest : public ::testing::Test {
 protected:
  FixtureProcessTableTest() : drives_({{'c', "/", "", true, ""}, {'d', "/opt", "", true, ""}}) {
    Process("100", "init\n", "/usr/lib/systemd/systemd");
    Process("200", "kworker/0:1-events_unbound\n", "");  // a kernel thread: no exe link
    root_.MakeFolder("300");                                // ended while being read
    root_.MakeFolder("400/comm");                           // a name that cannot be read
    Process("500", "tool\n", "/opt/tool (deleted)");
    Process("600", "odd\n", literal_.Write("odd (deleted)"));
    Process("700", "\n", "relative/program");
    root_.Write("800", "not a process folder");
    root_.MakeFolder("90x");
    fs::create_directory_symlink("100", root_.Path() / "self");
  }
  void Process(const std::string& id, const std::string& comm, const std::string& exe) {
    root_.Write(id + "/comm", comm);
    if (!exe.empty()) fs::create_symlink(exe, root_.Path() / id / "exe");
  }
  TempFolder root_, literal_;
  FixedDriveTable drives_;
  PosixProcesses processes_{drives_, root_.Path().string()};
};

TEST_F(FixtureProcessTableTest, SnapshotListsEachProcessFolderOnce) {
  std::vector<ProcessEntry> entries;
  ASSERT_TRUE(processes_.Snapshot(entries));
  std::map<std::uint32_t, std::string> listed;
  for (const auto& entry : entries) listed.emplace(entry.processId, entry.exeFile);
  EXPECT_EQ(entries.size(), listed.size());
  const std::map<std::uint32_t, std::string> expected{
      {100, "init"}, {200, "kworker/0:1-events_unbound"}, {400, ""}, {500, "tool"}, {600, "odd"}, {700, ""}};
  EXPECT_EQ(listed, expected);
}

TEST_F(FixtureProcessTableTest, PathsAreInDriveFormOrMissing) {
  std::vector<ProcessEntry> entries;
  ASSERT_TRUE(processes_.Snapshot(entries));
  const struct {
    std::uint32_t id;
    const char* path;  // nullptr: none
  } cases[] = {
      {100, "C:\\usr\\lib\\systemd\\systemd"},
      {200, nullptr},
      {300, nullptr},
      {400, nullptr},
      {500, "D:\\tool"},
      {700, nullptr},
      {12345, nullptr},
  };
  for (const auto& each : cases) {
    std::string path;
    const bool found = processes_.MainModulePath(each.id, path);
    EXPECT_EQ(found, each.path != nullptr) << each.id;
    if (found && each.path != nullptr) {
      EXPECT_EQ(path, each.path) << each.id;
    }
  }
  std::string path;
  ASSERT_TRUE(processes_.MainModulePath(600, path));
  EXPECT_TRUE(path.ends_with("\\odd (deleted)")) << path << ": a file whose own name ends so keeps it";
}

TEST(PosixProcessesNoTable, AMissingTableGivesNoSnapshot) {
  FixedDriveTable drives({{'c', "/", "", true, ""}});
  PosixProcesses processes(drives, "/nonexistent/proc");
  std::vector<ProcessEntry> entries{{1, "stale"}};
  EXPECT_FALSE(processes.Snapshot(entries));
  EXPECT_TRUE(entries.empty());
}

}  // namespace
}  // namespace marvesk::platform::posix
