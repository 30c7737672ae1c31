#include "lock/lock_action.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "lock/usb_lock.h"
#include "support/fake_platform.h"
#include "support/fake_registry.h"

namespace marvesk::lock {
namespace {

using platform::MessageIcon;
using Call = testing::FakeRegistry::Call;

std::vector<std::uint8_t> Dword(std::uint32_t number) { return {static_cast<std::uint8_t>(number), 0, 0, 0}; }

TEST(WriteLockValue, StoresTheStartTypeOfBothDriversAndSaysWhetherItDid) {
  struct Case {
    const char* name;
    LockAction action;
    std::function<void(testing::FakeRegistry&)> setUp;
    platform::Status status;
    std::uint32_t usbstor, uaspstor;  // Start afterwards
  } const cases[] = {
      {"lock", LockAction::Lock, [](auto&) {}, 0, 4, 4},
      {"unlock", LockAction::Unlock, [](auto& r) { r.PutDword(kLockRoot, kUasLockKeyPath, kLockValueName, 4); }, 0, 3,
       3},
      {"without rights", LockAction::Lock, [](auto& r) { r.DenyWrites(true); }, 5, 3, 3},
      {"refused write", LockAction::Lock, [](auto& r) { r.FailWith(Call::Set, 1016); }, 1016, 3, 3},
      {"uas refused", LockAction::Lock, [](auto& r) { r.FailSetsUnder(kLockRoot, kUasLockKeyPath, 1260); }, 1260, 4, 3},
      {"usbstor refused, uas still follows", LockAction::Unlock,
       [](auto& r) {
         r.PutDword(kLockRoot, kLockKeyPath, kLockValueName, 4);
         r.PutDword(kLockRoot, kUasLockKeyPath, kLockValueName, 4);
         r.FailSetsUnder(kLockRoot, kLockKeyPath, 1260);
       },
       1260, 4, 3},
      {"damaged store", LockAction::Unlock,
       [](auto& r) {
         r.PutDword(kLockRoot, kLockKeyPath, kLockValueName, 4);
         r.PutDword(kLockRoot, kUasLockKeyPath, kLockValueName, 4);
         r.FailWith(Call::Create, 1015);
         r.FailWith(Call::Open, 1015);
       },
       1015, 4, 4},
  };
  for (const auto& c : cases) {
    testing::FakeRegistry registry;
    registry.PutDword(kLockRoot, kLockKeyPath, kLockValueName, 3);
    registry.PutDword(kLockRoot, kUasLockKeyPath, kLockValueName, 3);
    c.setUp(registry);
    EXPECT_EQ(WriteLockValue(registry, c.action), c.status) << c.name;
    for (const auto& [keyPath, expected] : {std::pair{kLockKeyPath, c.usbstor}, std::pair{kUasLockKeyPath, c.uaspstor}}) {
      const auto stored = registry.Get(kLockRoot, keyPath, kLockValueName);
      ASSERT_TRUE(stored.has_value()) << c.name << " " << keyPath;
      EXPECT_EQ(stored->type, platform::kRegDword) << c.name << " " << keyPath;
      EXPECT_EQ(stored->bytes, Dword(expected)) << c.name << " " << keyPath;
    }
    EXPECT_EQ(registry.OpenHandles(), 0) << c.name;
  }
}

TEST(WriteLockValue, CreatesAMissingKeyAndNamesTheCreatesFailure) {
  testing::FakeRegistry registry;
  EXPECT_EQ(WriteLockValue(registry, LockAction::Lock), 0);
  EXPECT_EQ(registry.Get(kLockRoot, kLockKeyPath, kLockValueName)->bytes, Dword(4));
  EXPECT_EQ(registry.Get(kLockRoot, kUasLockKeyPath, kLockValueName)->bytes, Dword(4));

  testing::FakeRegistry full;
  full.FailWith(Call::Create, 1016);
  EXPECT_EQ(WriteLockValue(full, LockAction::Lock), 1016) << "not the open's 2 for the key never made";
}

TEST(ReportOf, TellsWhatHappened) {
  struct Case {
    LockAction action;
    platform::Status status;
    LockReport report;
  } const cases[] = {
      {LockAction::Lock, 0, {" USB Port has been locked by Marvesk", "Locked", MessageIcon::Warning}},
      {LockAction::Unlock, 0, {" USB Port has been unlocked by Marvesk", "Unlocked", MessageIcon::Warning}},
      {LockAction::Lock, 5,
       {"USB Port could not be locked.\r\n\r\nMarvesk needs administrator rights to change it.", "Attention",
        MessageIcon::Stop}},
      {LockAction::Unlock, 5,
       {"USB Port could not be unlocked.\r\n\r\nMarvesk needs administrator rights to change it.", "Attention",
        MessageIcon::Stop}},
      {LockAction::Lock, 1016,
       {"USB Port could not be locked.\r\n\r\nThe system refused the change (error 1016).", "Attention",
        MessageIcon::Stop}},
      {LockAction::Unlock, -1,
       {"USB Port could not be unlocked.\r\n\r\nThe system refused the change (error -1).", "Attention",
        MessageIcon::Stop}},
  };
  for (const auto& c : cases) {
    const LockReport report = ReportOf(c.action, c.status);
    EXPECT_EQ(report.text, c.report.text) << c.status;
    EXPECT_EQ(report.title, c.report.title) << c.status;
    EXPECT_EQ(report.icon, c.report.icon) << c.status;
  }
}

TEST(SwitchLock, AsksTheAdministratorOnlyWhenRefusedForRightsAndTellsWhatCameOfIt) {
  using Outcome = platform::ElevatedRun::Outcome;
  using Steps = std::vector<LockStep>;
  const Steps written{LockStep::Write};
  const Steps elevated{LockStep::Write, LockStep::ElevatedRun};
  struct Case {
    const char* name;
    LockAction action;
    std::function<void(testing::FakeRegistry&)> refuse;
    platform::ElevatedRun run;  // what the administrator's run answers
    Steps steps;
    bool done;
    LockReport report;
  } const cases[] = {
      {"written", LockAction::Lock, [](auto&) {}, {Outcome::Ran, 0, ""}, written, true,
       {" USB Port has been locked by Marvesk", "Locked", MessageIcon::Warning}},
      {"refused for another reason", LockAction::Lock, [](auto& r) { r.FailWith(Call::Set, 1016); },
       {Outcome::Ran, 0, ""}, written, false,
       {"USB Port could not be locked.\r\n\r\nThe system refused the change (error 1016).", "Attention",
        MessageIcon::Stop}},
      {"no prompt offered (a sandbox)", LockAction::Lock, [](auto& r) { r.DenyWrites(true); },
       {Outcome::NotOffered, 0, ""}, elevated, false,
       {"USB Port could not be locked.\r\n\r\nMarvesk needs administrator rights to change it.", "Attention",
        MessageIcon::Stop}},
      {"no prompt on this system", LockAction::Lock, [](auto& r) { r.DenyWrites(true); },
       {Outcome::NotAvailable, 0, "The system's administrator prompt is missing: pkexec (polkit) is not installed."},
       elevated, false,
       {"USB Port could not be locked.\r\n\r\nMarvesk needs administrator rights to change it. The system's "
        "administrator prompt is missing: pkexec (polkit) is not installed.",
        "Attention", MessageIcon::Stop}},
      {"consent refused", LockAction::Unlock, [](auto& r) { r.DenyWrites(true); }, {Outcome::ConsentRefused, 127, ""},
       elevated, false,
       {"USB Port could not be unlocked.\r\n\r\nThe administrator's consent was not given.", "Attention",
        MessageIcon::Stop}},
      {"administrator's run locked", LockAction::Lock, [](auto& r) { r.DenyWrites(true); }, {Outcome::Ran, 0, ""},
       elevated, true, {" USB Port has been locked by Marvesk", "Locked", MessageIcon::Warning}},
      {"administrator's run unlocked", LockAction::Unlock, [](auto& r) { r.DenyWrites(true); },
       {Outcome::Ran, 0, ""}, elevated, true, {" USB Port has been unlocked by Marvesk", "Unlocked", MessageIcon::Warning}},
      // The first driver was written, the second refused for rights: the administrator does both.
      {"uas alone refused for rights", LockAction::Lock,
       [](auto& r) { r.FailSetsUnder(kLockRoot, kUasLockKeyPath, platform::kErrorAccessDenied); },
       {Outcome::Ran, 0, ""}, elevated, true, {" USB Port has been locked by Marvesk", "Locked", MessageIcon::Warning}},
      {"administrator's run refused, with its reasons", LockAction::Unlock, [](auto& r) { r.DenyWrites(true); },
       {Outcome::Ran, 1,
        "USB Port could not be unlocked.\nThe system refused the change (error 1260).\n"
        "Held by /etc/modprobe.d/hardening.conf: blacklist usb_storage\n"},
       elevated, false,
       {"USB Port could not be unlocked.\r\n\r\nThe system refused the change (error 1260).\r\n"
        "Held by /etc/modprobe.d/hardening.conf: blacklist usb_storage",
        "Attention", MessageIcon::Stop}},
      {"administrator's run failed silently", LockAction::Lock, [](auto& r) { r.DenyWrites(true); },
       {Outcome::Ran, 1, ""}, elevated, false,
       {"USB Port could not be locked.\r\n\r\nThe change made with the administrator's rights failed (exit status 1).",
        "Attention", MessageIcon::Stop}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeRegistry registry;
    c.refuse(registry);
    testing::FakeElevation elevation;
    elevation.answer = c.run;
    Steps steps;
    std::optional<LockStep> during;
    std::optional<LockStep> runDuring;
    elevation.meanwhile = [&] { runDuring = during; };
    const LockOutcome outcome = SwitchLock(registry, elevation, 0x1234, c.action,
                                           [&](LockStep step, const std::function<void()>& work) {
                                             steps.push_back(step);
                                             during = step;
                                             work();
                                             during.reset();
                                           });
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(outcome.done, c.done);
    EXPECT_EQ(outcome.report.text, c.report.text);
    EXPECT_EQ(outcome.report.title, c.report.title);
    EXPECT_EQ(outcome.report.icon, c.report.icon);
    if (c.steps == elevated) {
      // The administrator's run is this program's own lock command, and it is waited for as a step.
      EXPECT_EQ(elevation.options, std::vector<std::string>{c.action == LockAction::Lock ? "--lock" : "--unlock"});
      EXPECT_EQ(runDuring, LockStep::ElevatedRun);
    } else {
      EXPECT_TRUE(elevation.options.empty());
    }
    EXPECT_EQ(registry.OpenHandles(), 0);
  }
}

TEST(ReadLockValueText, ReadsWhatAUserWithoutWriteRightsMayRead) {
  testing::FakeRegistry registry;
  EXPECT_EQ(ReadLockValueText(registry), "");
  registry.PutDword(kLockRoot, kLockKeyPath, kLockValueName, 4);
  registry.DenyWrites(true);
  EXPECT_EQ(ReadLockValueText(registry), "4");
  registry.PutText(kLockRoot, kLockKeyPath, kLockValueName, "3");
  EXPECT_EQ(ReadLockValueText(registry), "3");
  registry.FailWith(Call::Query, 1016);
  EXPECT_EQ(ReadLockValueText(registry), "");
  EXPECT_EQ(registry.OpenHandles(), 0);
}

}  // namespace
}  // namespace marvesk::lock
