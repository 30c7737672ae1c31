#include "platform/posix/posix_elevation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/temp_folder.h"

namespace marvesk::platform::posix {
namespace {

using Outcome = ElevatedRun::Outcome;

std::string Read(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(PosixElevation, SaysWhyItCannotAsk) {
  testing::TempFolder folder;
  const std::string plain = folder.Write("pkexec", "#!/bin/sh\nexit 0\n");
  chmod(plain.c_str(), 0755);
  struct Case {
    const char* name;
    PosixElevation::Setup setup;
    Outcome outcome;
    const char* reason;
  } const cases[] = {
      {"sandbox", {false, "/usr/bin/marvesk", {plain}}, Outcome::NotOffered, ""},
      {"no pkexec", {true, "/usr/bin/marvesk", {folder / "missing", folder / "gone"}}, Outcome::NotAvailable,
       "pkexec (polkit) is not installed"},
      {"pkexec that cannot become root", {true, "/usr/bin/marvesk", {folder / "missing", plain}},
       Outcome::NotAvailable, "is not set up to run as root"},
      {"program replaced since the start", {true, "", {plain}}, Outcome::NotAvailable, "start it again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PosixElevation elevation(c.setup);
    const ElevatedRun run = elevation.RunOwnCommand(0, "--lock");
    EXPECT_EQ(run.outcome, c.outcome);
    EXPECT_NE(run.reason.find(c.reason), std::string::npos) << run.reason;
  }
}

TEST(PosixElevation, OwnProgramIsThisProcesssFile) {
  char path[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", path, sizeof path - 1), 0);
  EXPECT_EQ(PosixElevation::OwnProgram(), path);
}

// A stand-in for pkexec, set up as pkexec is (root's, set-user-ID), that records its arguments
// and answers as told. Only root can make one.
TEST(PosixElevation, ReadsWhatPkexecAndTheRunSay) {
  if (geteuid() != 0) GTEST_SKIP() << "a set-user-ID stand-in for pkexec needs root";
  testing::TempFolder folder;
  const std::string arguments = folder / "arguments";
  struct Case {
    const char* name;
    int status;
    const char* said;
    Outcome outcome;
    const char* reason;
  } const cases[] = {
      {"done", 0, "", Outcome::Ran, ""},
      {"dismissed", 126, "Error executing command as another user: Request dismissed", Outcome::ConsentRefused, ""},
      {"not authorized", 127, "Error executing command as another user: Not authorized\\n\\nThis incident has been reported.",
       Outcome::ConsentRefused, ""},
      {"no agent", 127, "Error executing command as another user: No authentication agent found.",
       Outcome::NotAvailable, "no polkit authentication agent"},
      {"no polkit", 127,
       "Error checking for authorization org.marvesk.lock: GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: "
       "The name org.freedesktop.PolicyKit1 was not provided by any .service files",
       Outcome::NotAvailable, "polkit is not running"},
      {"no bus", 127, "Error getting authority: Error initializing authority: Could not connect: No such file or directory",
       Outcome::NotAvailable, "polkit is not running"},
      {"the run refused", 1, "USB Port could not be unlocked.\\nThe system refused the change (error 1260).",
       Outcome::Ran, "USB Port could not be unlocked.\nThe system refused the change (error 1260)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string launcher = folder.Write(
        "pkexec", std::string("#!/bin/sh\nprintf '%s\\n' \"$@\" > '") + arguments + "'\nprintf '" + c.said +
                      "\\n' >&2\nexit " + std::to_string(c.status) + "\n");
    ASSERT_EQ(chown(launcher.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(launcher.c_str(), 04755), 0);
    PosixElevation elevation({true, "/opt/marvesk/marvesk", {launcher}});
    const ElevatedRun run = elevation.RunOwnCommand(0, "--unlock");
    EXPECT_EQ(run.outcome, c.outcome);
    if (c.outcome == Outcome::Ran) {
      EXPECT_EQ(run.exitStatus, c.status);
      EXPECT_EQ(run.reason, c.reason);
    } else {
      EXPECT_NE(run.reason.find(c.reason), std::string::npos) << run.reason;
    }
    // An argument vector, the desktop's agent alone, this program and the one option.
    EXPECT_EQ(Read(arguments), "--disable-internal-agent\n/opt/marvesk/marvesk\n--unlock\n");
  }
}

}  // namespace
}  // namespace marvesk::platform::posix
