#include "platform/posix/posix_processes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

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

// The snapshot's entry for the process, if it lists it.
std::optional<ProcessEntry> Listed(PosixProcesses& processes, std::uint32_t processId) {
  std::vector<ProcessEntry> entries;
  EXPECT_TRUE(processes.Snapshot(entries));
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const ProcessEntry& entry) { return entry.processId == processId; });
  return found == entries.end() ? std::nullopt : std::optional<ProcessEntry>(*found);
}

bool Lists(PosixProcesses& processes, std::uint32_t processId, std::string* name = nullptr) {
  const auto entry = Listed(processes, processId);
  if (entry && name != nullptr) *name = entry->exeFile;
  return entry.has_value();
}

// Still running (not ended, not waiting to be reaped).
bool Running(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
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

  const auto listed = Listed(processes_, processId);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->exeFile, "marvesk-sleeper");
  ASSERT_TRUE(listed->identity);
  std::string path;
  ASSERT_TRUE(processes_.MainModulePath(processId, path));
  EXPECT_EQ(path, "D:\\marvesk-sleeper") << "the path is in drive form, on the volume that holds it";

  // A program replaced on disk keeps the path it was started from.
  fs::remove(program_);
  ASSERT_TRUE(processes_.MainModulePath(processId, path));
  EXPECT_EQ(path, "D:\\marvesk-sleeper");

  EXPECT_EQ(processes_.Terminate(processId, *listed->identity, 0), kErrorSuccess);
  const int status = child.Reap();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_FALSE(Lists(processes_, processId));
  EXPECT_FALSE(processes_.MainModulePath(processId, path));
  EXPECT_EQ(processes_.Terminate(processId, *listed->identity, 0), kErrorInvalidParameter) << "a process that is gone";
}

TEST_F(PosixProcessesTest, TheNameIsTheWholeFileNameWhereTheKernelCutsItsCommandName) {
  const std::string longName = "x86_64-w64-mingw32-g++-posix";
  fs::rename(program_, programs_ / longName);
  SleepingChild child(programs_ / longName);
  ASSERT_GT(child.pid(), 0);
  std::string name;
  ASSERT_TRUE(Lists(processes_, static_cast<std::uint32_t>(child.pid()), &name));
  EXPECT_EQ(name, longName);
}

TEST_F(PosixProcessesTest, EndTaskLeavesAProcessThatIsNotTheListedOne) {
  SleepingChild child(program_);
  ASSERT_GT(child.pid(), 0);
  const auto processId = static_cast<std::uint32_t>(child.pid());
  const auto listed = Listed(processes_, processId);
  ASSERT_TRUE(listed && listed->identity);
  // A row made for a process that held this number before the child: the child has another
  // start time, or another unique number where the kernel gives them, and is not touched.
  std::vector<ProcessIdentity> others;
  for (const std::uint64_t otherStart : {listed->identity->startTime - 1, listed->identity->startTime + 1}) {
    others.push_back({otherStart, listed->identity->uniqueNumber});
  }
  if (const auto unique = listed->identity->uniqueNumber) {
    others.push_back({listed->identity->startTime, *unique + 1});
    others.push_back({listed->identity->startTime, *unique - 1});
  }
  for (const auto& other : others) {
    EXPECT_EQ(processes_.Terminate(processId, other, 0), kErrorInvalidParameter);
    EXPECT_TRUE(Running(child.pid()));
  }
}

TEST_F(PosixProcessesTest, EndTaskOnAProcessThatHasExitedTouchesNothing) {
  SleepingChild child(program_);
  ASSERT_GT(child.pid(), 0);
  const auto processId = static_cast<std::uint32_t>(child.pid());
  const auto listed = Listed(processes_, processId);
  ASSERT_TRUE(listed && listed->identity);
  ::kill(child.pid(), SIGTERM);
  child.Reap();
  EXPECT_EQ(processes_.Terminate(processId, *listed->identity, 0), kErrorInvalidParameter);
}

TEST_F(PosixProcessesTest, AKernelThreadHasNoPath) {
  std::string name, path = "untouched";
  if (!Lists(processes_, 2, &name) || name != "kthreadd") GTEST_SKIP() << "kthreadd is not visible here";
  EXPECT_FALSE(processes_.MainModulePath(2, path));
  EXPECT_EQ(path, "untouched");
}

TEST_F(PosixProcessesTest, EndingItsOwnProcessEndsTheProgramAtOnce) {
  const int status = InChild([&] {
    const auto self = Listed(processes_, static_cast<std::uint32_t>(::getpid()));
    if (!self || !self->identity) return 2;
    processes_.Terminate(self->processId, *self->identity, 0);
    return 3;  // still running
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
}

TEST_F(PosixProcessesTest, IdentifiersThatKillWouldReadAsGroupsAreRefused) {
  // Run where a mistake could only end the child's own process group.
  const int status = InChild([&] {
    const auto self = Listed(processes_, static_cast<std::uint32_t>(::getpid()));
    if (!self || !self->identity) return 3;
    if (processes_.Terminate(0, *self->identity, 0) == kErrorSuccess) return 1;
    // kill(-self): the child's own group
    if (processes_.Terminate(0u - self->processId, *self->identity, 0) == kErrorSuccess) return 2;
    return 0;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// A private PID namespace with a /proc of its own, where the test decides which number the next
// process gets: the one way to see a number really taken over by another process.
class PrivateProcessNamespace {
 public:
  // Runs body as the first process of a new PID namespace whose /proc is mounted at procRoot.
  // body returns an empty text on success or what went wrong. Empty when it passed; nullopt
  // (with why in skipReason) when the system does not let the test make the namespace.
  template <typename Body>
  std::optional<std::string> Run(const std::string& procRoot, Body body) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return "no pipe";
    const pid_t outer = ::fork();
    if (outer == 0) {
      ::close(report[0]);
      ::_exit(Outer(procRoot, report[1], body));
    }
    ::close(report[1]);
    std::string text;
    char buffer[256];
    for (ssize_t count; (count = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, count);
    ::close(report[0]);
    int status = 0;
    ::waitpid(outer, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNotHere) {
      skipReason = text;
      return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "ended with status " + std::to_string(status) + ": " + text;
    return text;
  }

  // Inside body: the next process started gets this number, if it is free.
  static bool NextProcessGets(const std::string& procRoot, pid_t pid) {
    return WriteFile((procRoot + "/sys/kernel/ns_last_pid").c_str(), std::to_string(pid - 1));
  }

  std::string skipReason;

 private:
  static constexpr int kNotHere = 77;

  static int Say(int report, const std::string& text, int code) {
    [[maybe_unused]] const auto written = ::write(report, text.data(), text.size());
    return code;
  }

  template <typename Body>
  static int Outer(const std::string& procRoot, int report, Body& body) {
    // Without root, a user namespace of its own may still give the rights inside it.
    if (::geteuid() != 0) {
      const std::string map = "0 " + std::to_string(::geteuid()) + " 1";
      const std::string groups = "0 " + std::to_string(::getegid()) + " 1";
      if (::unshare(CLONE_NEWUSER) != 0 || !WriteFile("/proc/self/setgroups", "deny") ||
          !WriteFile("/proc/self/uid_map", map) || !WriteFile("/proc/self/gid_map", groups)) {
        return Say(report, std::string("no user namespace: ") + std::strerror(errno), kNotHere);
      }
    }
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) {
      return Say(report, std::string("no PID namespace: ") + std::strerror(errno), kNotHere);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return Say(report, std::string("no private mounts: ") + std::strerror(errno), kNotHere);
    }
    const pid_t first = ::fork();  // the namespace's process 1
    if (first == 0) {
      if (::mount("proc", procRoot.c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        ::_exit(Say(report, std::string("no /proc of its own: ") + std::strerror(errno), kNotHere));
      }
      if (!NextProcessGets(procRoot, 2)) {
        ::_exit(Say(report, std::string("the next number cannot be chosen: ") + std::strerror(errno), kNotHere));
      }
      const std::string failure = body();
      ::_exit(failure.empty() ? 0 : Say(report, failure, 1));
    }
    int status = 0;
    ::waitpid(first, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
  }

  static bool WriteFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
  }
};

// A child that waits for its end.
pid_t StartWaiter() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (;;) ::pause();
  }
  return pid;
}

// The snapshot's row for a process, or nullptr.
const ProcessEntry* RowOf(const std::vector<ProcessEntry>& entries, pid_t pid) {
  const auto row = std::find_if(entries.begin(), entries.end(),
                                [&](const ProcessEntry& entry) { return entry.processId == static_cast<std::uint32_t>(pid); });
  return row == entries.end() ? nullptr : &*row;
}

// A listed process ends and the next process takes its number, some clock ticks later; ending
// the stale row must leave the newcomer, and the newcomer's own row ends it.
std::string StaleRowLeavesTheNewcomer(PosixProcesses& processes, const ProcessEntry& row, pid_t newcomer) {
  std::string problems;
  if (const auto status = processes.Terminate(row.processId, *row.identity, 0); status != kErrorInvalidParameter) {
    problems += "ending the listed row gave status " + std::to_string(status) + "; ";
  }
  if (!Running(newcomer)) return problems + "the newcomer was ended by the stale row";
  std::vector<ProcessEntry> entries;
  processes.Snapshot(entries);
  const ProcessEntry* now = RowOf(entries, newcomer);
  if (now == nullptr || !now->identity) return problems + "the newcomer is not listed with an identity";
  if (processes.Terminate(now->processId, *now->identity, 0) != kErrorSuccess) problems += "its own row did not end it; ";
  int status = 0;
  ::waitpid(newcomer, &status, 0);
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) problems += "the newcomer did not end by its own row";
  return problems;
}

TEST(PosixProcessesReuse, EndTaskLeavesTheProcessThatTookTheListedNumber) {
  TempFolder procRoot;
  const FixedDriveTable drives({{'c', "/", "", true, ""}});
  PrivateProcessNamespace space;
  const auto failure = space.Run(procRoot.Path().string(), [&]() -> std::string {
    PosixProcesses processes(drives, procRoot.Path().string());
    const pid_t listedPid = StartWaiter();
    std::vector<ProcessEntry> entries;
    processes.Snapshot(entries);
    const ProcessEntry* row = RowOf(entries, listedPid);
    if (row == nullptr || !row->identity) return "the first child is not listed with an identity";
    ::kill(listedPid, SIGKILL);
    ::waitpid(listedPid, nullptr, 0);

    // The next process takes the same number, a few clock ticks later.
    ::usleep(50'000);
    if (!PrivateProcessNamespace::NextProcessGets(procRoot.Path().string(), listedPid)) return "ns_last_pid refused";
    const pid_t newcomer = StartWaiter();
    if (newcomer != listedPid) return "the next child got " + std::to_string(newcomer) + ", not " + std::to_string(listedPid);
    return StaleRowLeavesTheNewcomer(processes, *row, newcomer);
  });
  if (!failure) GTEST_SKIP() << "cannot make a private PID namespace here (" << space.skipReason << ")";
  EXPECT_EQ(*failure, "");
}

// The same within one clock tick, so that the newcomer has the listed start time: only the
// process descriptor's never-reused number tells the two apart.
TEST(PosixProcessesReuse, EndTaskLeavesTheProcessThatTookTheListedNumberWithinOneTick) {
  {
    const FixedDriveTable drives({{'c', "/", "", true, ""}});
    PosixProcesses processes(drives);
    const auto self = Listed(processes, static_cast<std::uint32_t>(::getpid()));
    if (!self || !self->identity || !self->identity->uniqueNumber) {
      GTEST_SKIP() << "this kernel gives process descriptors no inodes of their own (pidfs, Linux 6.9 and later)";
    }
  }
  TempFolder procRoot;
  const FixedDriveTable drives({{'c', "/", "", true, ""}});
  PrivateProcessNamespace space;
  const auto failure = space.Run(procRoot.Path().string(), [&]() -> std::string {
    PosixProcesses processes(drives, procRoot.Path().string());
    // A busy machine may let a tick pass between the two starts: then again, on the same number.
    for (int attempt = 0; attempt < 1000; ++attempt) {
      if (!PrivateProcessNamespace::NextProcessGets(procRoot.Path().string(), 100)) return "ns_last_pid refused";
      const pid_t listedPid = StartWaiter();
      std::vector<ProcessEntry> entries;
      processes.Snapshot(entries);
      const ProcessEntry* listed = RowOf(entries, listedPid);
      if (listed == nullptr || !listed->identity || !listed->identity->uniqueNumber) {
        return "the first child is not listed with a unique number";
      }
      const ProcessEntry row = *listed;
      ::kill(listedPid, SIGKILL);
      ::waitpid(listedPid, nullptr, 0);
      if (!PrivateProcessNamespace::NextProcessGets(procRoot.Path().string(), listedPid)) return "ns_last_pid refused";
      const pid_t newcomer = StartWaiter();
      if (newcomer != listedPid) return "the next child got " + std::to_string(newcomer) + ", not " + std::to_string(listedPid);
      processes.Snapshot(entries);
      const ProcessEntry* now = RowOf(entries, newcomer);
      if (now == nullptr || !now->identity) return "the newcomer is not listed with an identity";
      if (now->identity->startTime != row.identity->startTime) {
        ::kill(newcomer, SIGKILL);
        ::waitpid(newcomer, nullptr, 0);
        continue;
      }
      if (now->identity->uniqueNumber == row.identity->uniqueNumber) return "the newcomer has the listed unique number";
      return StaleRowLeavesTheNewcomer(processes, row, newcomer);
    }
    return "no newcomer started within the listed process's clock tick in 1000 tries";
  });
  if (!failure) GTEST_SKIP() << "cannot make a private PID namespace here (" << space.skipReason << ")";
  EXPECT_EQ(*failure, "");
}

// A stat line as the kernel writes it, with the command name and start time given.
std::string StatLine(const std::string& id, const std::string& commandName, std::uint64_t startTime) {
  return id + " (" + commandName + ") S 1 " + id + " " + id + " 0 -1 4194560 120 0 0 0 3 1 0 0 20 0 1 0 " +
         std::to_string(startTime) + " 8339456 212 18446744073709551615 1 1 0 0 0 0 0 4096 0 0 0 0 17 1 0 0 0 0 0\n";
}

TEST(ParseProcessStatusTest, TakesTheNameInParenthesesAndTheTwentySecondField) {
  const struct {
    std::string line;
    std::optional<std::string> name;  // nullopt: not a stat line
    std::uint64_t startTime;
  } cases[] = {
      {StatLine("1", "systemd", 7), "systemd", 7},
      {StatLine("2", "kthreadd", 0), "kthreadd", 0},
      {StatLine("42", "a) (b c", 12345678901234ull), "a) (b c", 12345678901234ull},
      {StatLine("43", "", 5), "", 5},
      {"44 (cut) S 1 44 44 0 -1 4194560 120 0 0 0 3 1 0 0 20 0 1 0", std::nullopt, 0},
      {"45 (bad) S 1 45 45 0 -1 4194560 120 0 0 0 3 1 0 0 20 0 1 0 12x 0", std::nullopt, 0},
      {"46 no parentheses S 1", std::nullopt, 0},
      {"", std::nullopt, 0},
  };
  for (const auto& each : cases) {
    const auto status = ParseProcessStatus(each.line);
    ASSERT_EQ(status.has_value(), each.name.has_value()) << each.line;
    if (!status) continue;
    EXPECT_EQ(status->commandName, *each.name) << each.line;
    EXPECT_EQ(status->startTime, each.startTime) << each.line;
  }
}

// A process table laid out like /proc, with the cases a live one only shows by chance.
class FixtureProcessTableTest : public ::testing::Test {
 protected:
  FixtureProcessTableTest() : drives_({{'c', "/", "", true, ""}, {'d', "/opt", "", true, ""}}) {
    Process("100", "systemd", "/usr/lib/systemd/systemd");
    Process("200", "kworker/0:1-events_unbound", "");  // a kernel thread: no exe link
    root_.MakeFolder("300");                             // ended while being read
    root_.MakeFolder("400/stat");                        // a status that cannot be read
    Process("500", "tool", "/opt/tool (deleted)");
    Process("600", "odd", literal_.Write("odd (deleted)"));
    Process("700", "renamed", "relative/program");
    // Another user's programs, whose exe links cannot be read: the command name, cut by the
    // kernel, carried on by the first argument where that continues it.
    Process("800", "x86_64-w64-ming", "", std::string("/usr/bin/x86_64-w64-mingw32-g++-posix\0-c\0", 41));
    Process("810", "x86_64-w64-ming", "", std::string("x86_64-w64-mingw32-gcc\0", 23));
    Process("820", "x86_64-w64-ming", "", std::string("/usr/bin/cc\0-c\0", 15));
    Process("830", "short", "", std::string("/usr/bin/shorter-than-it-looks\0", 31));
    Process("840", "x86_64-w64-ming", "", "");
    root_.Write("900", "not a process folder");
    root_.MakeFolder("90x");
    fs::create_directory_symlink("100", root_.Path() / "self");
  }
  void Process(const std::string& id, const std::string& commandName, const std::string& exe,
               const std::string& commandLine = {}) {
    root_.Write(id + "/stat", StatLine(id, commandName, std::stoull(id) * 10));
    root_.Write(id + "/cmdline", commandLine);
    if (!exe.empty()) fs::create_symlink(exe, root_.Path() / id / "exe");
  }
  TempFolder root_, literal_;
  FixedDriveTable drives_;
  PosixProcesses processes_{drives_, root_.Path().string()};
};

TEST_F(FixtureProcessTableTest, SnapshotListsEachProcessFolderOnceByItsFileName) {
  std::vector<ProcessEntry> entries;
  ASSERT_TRUE(processes_.Snapshot(entries));
  std::map<std::uint32_t, std::pair<std::string, std::optional<std::uint64_t>>> listed;
  for (const auto& entry : entries) {
    listed.emplace(entry.processId,
                   std::pair(entry.exeFile, entry.identity ? std::optional(entry.identity->startTime) : std::nullopt));
    // The folders of a tree laid out like /proc are no processes: no descriptor names them.
    EXPECT_FALSE(entry.identity && entry.identity->uniqueNumber) << entry.processId;
  }
  EXPECT_EQ(entries.size(), listed.size());
  const std::map<std::uint32_t, std::pair<std::string, std::optional<std::uint64_t>>> expected{
      {100, {"systemd", 1000}},
      {200, {"kworker/0:1-events_unbound", 2000}},
      {400, {"", std::nullopt}},
      {500, {"tool", 5000}},
      {600, {"odd (deleted)", 6000}},
      {700, {"renamed", 7000}},
      {800, {"x86_64-w64-mingw32-g++-posix", 8000}},
      {810, {"x86_64-w64-mingw32-gcc", 8100}},
      {820, {"x86_64-w64-ming", 8200}},
      {830, {"short", 8300}},
      {840, {"x86_64-w64-ming", 8400}},
  };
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

TEST_F(FixtureProcessTableTest, ARowsPathIsThatOfTheProcessTheSnapshotListed) {
  std::vector<ProcessEntry> entries;
  ASSERT_TRUE(processes_.Snapshot(entries));
  // Process 100 ends and its number goes to another program before the rows ask for paths.
  fs::remove(root_.Path() / "100/exe");
  fs::create_symlink("/opt/newcomer", root_.Path() / "100/exe");
  std::string path;
  ASSERT_TRUE(processes_.MainModulePath(100, path));
  EXPECT_EQ(path, "C:\\usr\\lib\\systemd\\systemd") << "the listed process's";
  ASSERT_TRUE(processes_.MainModulePath(100, path));
  EXPECT_EQ(path, "D:\\newcomer") << "asked again: the process that has the number now";
}

TEST(PosixProcessesNoTable, AMissingTableGivesNoSnapshot) {
  FixedDriveTable drives({{'c', "/", "", true, ""}});
  PosixProcesses processes(drives, "/nonexistent/proc");
  std::vector<ProcessEntry> entries{{1, "stale", ProcessIdentity{1, 2}}};
  EXPECT_FALSE(processes.Snapshot(entries));
  EXPECT_TRUE(entries.empty());
}

}  // namespace
}  // namespace marvesk::platform::posix
