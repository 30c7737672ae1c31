// The Autorun Killer's drive list over the Linux drive table, sticks taken out and put in again.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "platform/posix/posix_drives.h"
#include "platform/posix/posix_files.h"
#include "support/fake_platform.h"
#include "support/mount_info_fixture.h"
#include "support/window_driver.h"
#include "tools/autorun/autorun_killer_window.h"
#include "ui/drive_combo_box.h"

namespace marvesk::tools::autorun {
namespace {

using platform::MessageAnswer;
using testing::Click;
using testing::Find;

class AutorunKillerDrivesTest : public ::testing::Test {
 protected:
  AutorunKillerDrivesTest() : files_(mounts_, c_ / "prog/marvesk"), drives_(mounts_) {}

  frmAuto& Window() {
    if (!window_) {
      window_ = std::make_unique<frmAuto>(ui::Services{platform_.registry, platform_.messageBoxes,
                                                       platform_.commonControls, files_, drives_, platform_.shell,
                                                       platform_.processes, platform_.commands, platform_.elevation});
      window_->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    return *window_;
  }

  ui::DriveComboBox* Drives() { return Find<ui::DriveComboBox>(&Window(), "Drive1"); }
  QString Label1() { return Find<QLabel>(&Window(), "Label1")->text(); }

  // The list as it drops down.
  std::vector<std::string> Drawn() { return testing::EntriesAsDropped(Drives()); }

  void Pick(const QString& text) { testing::PickEntry(Drives(), text); }

  testing::TempFolder c_;
  testing::MountInfoFixture mounts_{c_.Path().string()};
  platform::posix::PosixFiles files_;
  platform::posix::PosixDrives drives_;
  testing::FakePlatform platform_;
  std::unique_ptr<frmAuto> window_;
};

// f: [STICK2] is picked; both sticks go and come back in the other order. Each time it drops
// down, the list shows what is mounted, each volume once; the gone pick stays the pick, dimmed,
// and never reaches the stick that took its letter.
TEST_F(AutorunKillerDrivesTest, TheListShowsWhatIsMountedAfterEachStep) {
  const auto steps = testing::SticksMountedAgainInTheOtherOrder();
  const std::string stick1Folder = mounts_.RootOf("STICK1") + "/autorun.inf";
  std::filesystem::create_directories(stick1Folder + "/con");
  mounts_.Mount(steps[0].mounts);
  EXPECT_EQ(Drawn(), steps[0].listed);
  Pick("f: [STICK2]");
  EXPECT_EQ(Label1(), "f:");

  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    mounts_.Mount(step.mounts);
    EXPECT_EQ(Drawn(), step.listed);
    const bool stick2Mounted = step.listed.size() > 2 && step.listed.back() == "f: [STICK2]";
    ASSERT_NE(Drives()->Current(), nullptr);
    EXPECT_EQ(Drives()->Current()->text, "f: [STICK2]") << "the pick stays the pick";
    EXPECT_EQ(Drives()->currentText(), stick2Mounted ? "f: [STICK2]" : "") << "listed only while it is mounted";
    EXPECT_EQ(Drives()->placeholderText(), stick2Mounted ? "" : "f: [STICK2]");
    EXPECT_EQ(Label1(), "f:");
  }

  // STICK1, now under f:, has an autorun.inf; the gone pick does not reach it.
  platform_.messageBoxes.Answer(MessageAnswer::Ok);
  Click(Find<QPushButton>(&Window(), "cmdHapus"));
  EXPECT_EQ(platform_.messageBoxes.Last().text, "Autorun.inf folder not found");
  EXPECT_TRUE(platform_.commands.calls.empty());
  platform_.messageBoxes.Forget();

  // Picked from the list, it does.
  Pick("f: [STICK1]");
  EXPECT_EQ(Drives()->placeholderText(), "");
  EXPECT_EQ(Label1(), "f:");
  platform_.commands.onEnd = [&](const std::string&) { std::filesystem::remove_all(stick1Folder); };
  platform_.messageBoxes.Answer(MessageAnswer::Ok);
  platform_.messageBoxes.Answer(MessageAnswer::Ok);
  Click(Find<QPushButton>(&Window(), "cmdHapus"));
  ASSERT_EQ(platform_.commands.calls.size(), 1u);
  EXPECT_EQ(platform_.commands.calls[0].commandLine, "cmd /c rd /s /q \\\\.\\f:\\autorun.inf");
  EXPECT_EQ(platform_.messageBoxes.Last().text, "Autorun.inf folder has been deleted");
  EXPECT_EQ(Drawn(), steps.back().listed);
  EXPECT_EQ(Drives()->currentText(), "f: [STICK1]");
}

}  // namespace
}  // namespace marvesk::tools::autorun
