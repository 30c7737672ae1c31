// Windows' own registry tells of changes to the two keys, and of their coming and going, and
// of nothing else.

#include "platform/win32/win32_change_notifications.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace marvesk::platform::win32 {
namespace {

class Win32ChangeNotificationsTest : public ::testing::Test {
 protected:
  Win32ChangeNotificationsTest()
      : base_("Software\\MarveskChanges-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made_)),
        services_(base_ + "\\CurrentControlSet\\Services") {}
  ~Win32ChangeNotificationsTest() override { RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str()); }

  static void MakeKey(const std::string& path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void SetStart(const std::string& path, std::uint32_t start) {
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, path.c_str(), "Start", REG_DWORD, &start, sizeof start), ERROR_SUCCESS);
  }

  // Whether the change turned the handle signalled, and whether that was then taken.
  static bool Notified(ChangeNotifications& changes, const std::function<void()>& change) {
    change();
    const auto event = reinterpret_cast<HANDLE>(changes.Handle());
    const bool signalled = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    const bool changed = changes.TakeChanges();
    EXPECT_EQ(changed, signalled);
    EXPECT_NE(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "taken, and watched anew";
    return signalled;
  }

  Win32ChangeNotifications Watch() {
    return Win32ChangeNotifications(kHkeyCurrentUser, {usbstor_, uaspstor_});
  }

  static inline int made_ = 0;
  std::string base_, services_;
  std::string usbstor_ = services_ + "\\USBSTOR", uaspstor_ = services_ + "\\UASPStor";
};

TEST_F(Win32ChangeNotificationsTest, TellsOfTheTwoKeysValuesAndNothingElse) {
  MakeKey(usbstor_);
  MakeKey(uaspstor_);
  MakeKey(services_ + "\\Other");
  auto changes = Watch();
  EXPECT_EQ(changes.SafetyTickMs(), 0);
  EXPECT_NE(changes.Handle(), kNoWaitHandle);
  EXPECT_TRUE(Notified(changes, [&] { SetStart(usbstor_, 4); }));
  EXPECT_TRUE(Notified(changes, [&] { SetStart(uaspstor_, 4); }));
  EXPECT_TRUE(Notified(changes, [&] { SetStart(usbstor_, 3); })) << "again, once taken";
  EXPECT_FALSE(Notified(changes, [&] { SetStart(services_ + "\\Other", 4); }));
  EXPECT_FALSE(Notified(changes, [&] { SetStart(services_, 4); })) << "a value of the parent";
  EXPECT_FALSE(Notified(changes, [] {})) << "nothing changed";
}

TEST_F(Win32ChangeNotificationsTest, TellsOfTheKeysComingAndGoing) {
  auto changes = Watch();  // nothing of the path exists yet
  EXPECT_EQ(changes.SafetyTickMs(), 0) << "a missing key is no blind spot";
  EXPECT_TRUE(Notified(changes, [&] { MakeKey(base_); }));
  EXPECT_TRUE(Notified(changes, [&] { MakeKey(services_); }));
  EXPECT_TRUE(Notified(changes, [&] { MakeKey(usbstor_); }));
  EXPECT_TRUE(Notified(changes, [&] { SetStart(usbstor_, 4); }));
  EXPECT_TRUE(Notified(changes, [&] { RegDeleteTreeA(HKEY_CURRENT_USER, usbstor_.c_str()); }));
  EXPECT_TRUE(Notified(changes, [&] { SetStart(usbstor_, 3); })) << "made again with its value";
  EXPECT_TRUE(Notified(changes, [&] { SetStart(usbstor_, 4); }));
  // Made in one go, parents and all, by an administrator's reg add.
  EXPECT_TRUE(Notified(changes, [&] { SetStart(uaspstor_, 4); }));
  EXPECT_TRUE(Notified(changes, [&] { SetStart(uaspstor_, 3); }));
}

}  // namespace
}  // namespace marvesk::platform::win32
