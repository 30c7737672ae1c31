// The lock on the emulated registry as a user without administrator rights: a process of another
// user reads the true state and is told why its lock changed nothing.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "lock/lock_action.h"
#include "platform/posix/registry_hive.h"
#include "support/temp_folder.h"

namespace marvesk::lock {
namespace {

constexpr uid_t kNobody = 65534;

// What the child saw, one line per fact, for the parent to check.
std::string AsUserWithoutRights(const std::string& folder) {
  platform::posix::RegistryHive hive(folder);
  std::string seen = "administrator " + std::to_string(hive.IsAdministrator()) + "\n";
  seen += "poll " + ReadLockValueText(hive) + "\n";
  const platform::Status unlocked = WriteLockValue(hive, LockAction::Unlock);
  seen += "unlock " + std::to_string(unlocked) + "\n";
  seen += "message " + ReportOf(LockAction::Unlock, unlocked).text + "\n";
  seen += "poll " + ReadLockValueText(hive) + "\n";
  return seen;
}

TEST(LockOnHive, AUserWithoutRightsSeesTheTrueStateAndIsToldWhyNothingChanged) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user on a hive root keeps";
  testing::TempFolder temp;
  ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
  const std::string folder = temp.MakeFolder("hive");
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  {
    platform::posix::RegistryHive hive(folder);
    ASSERT_TRUE(hive.IsAdministrator());
    ASSERT_EQ(WriteLockValue(hive, LockAction::Lock), 0);
    ASSERT_EQ(ReadLockValueText(hive), "4");
  }

  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    const std::string seen = AsUserWithoutRights(folder);
    const bool sent = ::write(report[1], seen.data(), seen.size()) == static_cast<ssize_t>(seen.size());
    ::_exit(sent ? 0 : 3);
  }
  ::close(report[1]);
  std::string seen;
  char buffer[512];
  for (ssize_t read; (read = ::read(report[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, read);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not become another user";

  EXPECT_EQ(seen,
            "administrator 0\n"
            "poll 4\n"
            "unlock 5\n"
            "message USB Port could not be unlocked.\r\n\r\nMarvesk needs administrator rights to change it.\n"
            "poll 4\n");
  platform::posix::RegistryHive hive(folder);
  EXPECT_EQ(ReadLockValueText(hive), "4") << "the refused unlock wrote nothing";
}

}  // namespace
}  // namespace marvesk::lock
