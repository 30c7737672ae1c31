// UAC's "runas" on the program itself: marvesk.exe --lock and --unlock run with the
// administrator's rights (Wine starts them without a prompt) and write the real registry.

#include "platform/win32/win32_elevation.h"

#include <gtest/gtest.h>

#include <string>

#include "lock/usb_lock.h"
#include "platform/win32/win32_registry.h"
#include "registry/mod_reg.h"

namespace marvesk::platform::win32 {
namespace {

using Outcome = ElevatedRun::Outcome;

std::wstring Backslashed(std::string_view path) {
  std::wstring wide(path.begin(), path.end());
  for (auto& character : wide) {
    if (character == L'/') character = L'\\';
  }
  return wide;
}

std::string Start(Registry& registry, std::string_view keyPath) {
  return lock::LockValueText(
      modReg::GetRegValueReadOnly(registry, lock::kLockRoot, keyPath, lock::kLockValueName));
}

TEST(Win32Elevation, RunsTheProgramsOwnLockCommandAsTheAdministrator) {
  Win32Registry registry;
  Win32Elevation elevation(Backslashed(MARVESK_PROGRAM));
  const struct {
    const char* option;
    const char* start;
  } runs[] = {{"--lock", "4"}, {"--unlock", "3"}, {"--lock", "4"}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.option);
    const ElevatedRun ran = elevation.RunOwnCommand(0, run.option);
    EXPECT_EQ(ran.outcome, Outcome::Ran) << ran.reason;
    EXPECT_EQ(ran.exitStatus, 0);
    EXPECT_EQ(Start(registry, lock::kLockKeyPath), run.start);
    EXPECT_EQ(Start(registry, lock::kUasLockKeyPath), run.start);
  }
  // The run's own exit status comes back: an option it does not know ends it with 2.
  const ElevatedRun unknown = elevation.RunOwnCommand(0, "--no-such-option");
  EXPECT_EQ(unknown.outcome, Outcome::Ran);
  EXPECT_EQ(unknown.exitStatus, 2);
}

TEST(Win32Elevation, SaysWhenWindowsCannotStartTheProgram) {
  Win32Elevation elevation(L"Z:\\no such folder\\marvesk.exe");
  const ElevatedRun run = elevation.RunOwnCommand(0, "--lock");
  EXPECT_EQ(run.outcome, Outcome::NotAvailable);
  EXPECT_NE(run.reason.find("could not start Marvesk as administrator"), std::string::npos) << run.reason;
}

}  // namespace
}  // namespace marvesk::platform::win32
