#include "lock/lock_action.h"

#include <gtest/gtest.h>

#include <functional>

#include "lock/usb_lock.h"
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
