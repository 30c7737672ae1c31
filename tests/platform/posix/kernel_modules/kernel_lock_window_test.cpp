// The main window over the kernel's module policy in a sandbox: the status follows what
// modprobe's configuration says, woken by the kernel's notification of each change there, and
// the buttons write our drop-in files.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "platform/posix/kernel_modules/modprobe_config.h"
#include "platform/posix/kernel_modules/system_values_registry.h"
#include "platform/posix/posix_change_notifications.h"
#include "shell/main_window.h"
#include "shell/password_store.h"
#include "support/fake_platform.h"
#include "support/temp_folder.h"
#include "support/window_driver.h"

namespace marvesk::platform::posix {
namespace {

using platform::MessageAnswer;
using testing::Click;
using testing::Find;

class KernelLockWindowTest : public ::testing::Test {
 protected:
  KernelLockWindowTest() {
    platform_.registry.PutText(shell::kSettingsRoot, shell::kSettingsKeyPath, shell::kPasswordHashValue,
                               shell::HashPassword("Bramix", shell::HashCost::Minimum));
  }

  void Start() {
    form_ = std::make_unique<shell::Form1>(services_, passwords_, changes_);
    testing::WhenModalShown([](QWidget* dialog) {
      QTest::keyClicks(Find<QLineEdit>(dialog, "txtPassword"), "Bramix");
      Click(Find<QPushButton>(dialog, "cmdOK"));
    });
    ASSERT_TRUE(form_->Load());
  }

  void WaitForStatus(const char* text) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return Find<QLabel>(form_.get(), "Label4")->text() == text; }, 5000))
        << "waiting for " << text;
  }

  std::vector<WatchedFolder> ConfigFolders() const {
    std::vector<WatchedFolder> folders;
    for (auto& folder : ModprobeConfigFolders(root_)) folders.push_back({std::move(folder), {}});
    return folders;
  }

  testing::TempFolder folder_;
  std::string root_ = folder_.Path().string() + "/root";
  testing::FakePlatform platform_;
  KernelModulePolicy policy_{{root_, true, nullptr}};
  SystemValuesRegistry registry_{platform_.registry, policy_, true};
  // The sandbox has no modprobe folders yet: their coming is watched too.
  PosixChangeNotifications changes_{ConfigFolders()};
  ui::Services services_{registry_,       platform_.messageBoxes, platform_.commonControls, platform_.files,
                         platform_.drives, platform_.shell,        platform_.processes,      platform_.commands,
                         platform_.elevation};
  shell::PasswordStore passwords_{platform_.registry};
  std::unique_ptr<shell::Form1> form_;
};

TEST_F(KernelLockWindowTest, PollFollowsTheConfigurationAndTheButtonsWriteIt) {
  Start();
  WaitForStatus("Unlocked");
  // Someone else's hardening file blocks usb_storage: the window shows it locked.
  const std::string foreign = folder_.Write("root/etc/modprobe.d/hardening.conf", "blacklist usb-storage\n");
  WaitForStatus("Locked");
  std::filesystem::remove(foreign);
  WaitForStatus("Unlocked");

  platform_.messageBoxes.Answer(MessageAnswer::Ok);
  Click(Find<QPushButton>(form_.get(), "cmdLock"));
  EXPECT_EQ(platform_.messageBoxes.Last().text, " USB Port has been locked by Marvesk");
  EXPECT_TRUE(std::filesystem::exists(policy_.DropInPath()));
  WaitForStatus("Locked");

  // Unlock cannot lift a block it did not set: refused, and the window stays locked.
  folder_.Write("root/usr/lib/modprobe.d/vendor.conf", "install usb_storage /bin/true\n");
  platform_.messageBoxes.Answer(MessageAnswer::Ok);
  Click(Find<QPushButton>(form_.get(), "cmdUnLock"));
  EXPECT_EQ(platform_.messageBoxes.Last().text,
            "USB Port could not be unlocked.\r\n\r\nThe system refused the change (error 1260).");
  EXPECT_FALSE(std::filesystem::exists(policy_.DropInPath()));
  WaitForStatus("Locked");
  EXPECT_FALSE(Find<QPushButton>(form_.get(), "cmdLock")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>(form_.get(), "cmdUnLock")->isEnabled());
}

}  // namespace
}  // namespace marvesk::platform::posix
