#include "platform/posix/posix_drives.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_folder.h"

namespace marvesk::platform::posix {
namespace {

using testing::TempFolder;

class PosixDrivesTest : public ::testing::Test {
 protected:
  PosixDrivesTest()
      : table_({{'c', "/", "", true, ""},
                {'d', usb_.Path().string(), "USB STICK", true, ""},
                {'e', cd_.Path().string(), "", true, ""}}),
        drives_(table_) {}
  TempFolder usb_, cd_;
  FixedDriveTable table_;
  PosixDrives drives_;
};

TEST_F(PosixDrivesTest, EntriesBeginWithTheLetterAndShowLabels) {
  const auto entries = drives_.List();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].text, "c:");
  EXPECT_EQ(entries[1].text, "d: [USB STICK]");
  EXPECT_EQ(entries[2].text, "e:");
  EXPECT_EQ(entries[1].letter, 'd');
}

TEST_F(PosixDrivesTest, ReadinessFollowsTheVolume) {
  EXPECT_EQ(drives_.CheckReady('d'), kErrorSuccess);
  EXPECT_EQ(drives_.CheckReady('D'), kErrorSuccess);
  table_.SetReady('e', false);
  EXPECT_EQ(drives_.CheckReady('e'), kErrorNotReady);
  EXPECT_EQ(drives_.CheckReady('q'), kErrorNotReady);
  std::filesystem::remove_all(usb_.Path());
  EXPECT_EQ(drives_.CheckReady('d'), kErrorNotReady) << "a volume whose root is gone";
}

TEST_F(PosixDrivesTest, AnEntryActsOnlyOnTheVolumeItWasListedWith) {
  table_.Replace('d', MountedVolume{'d', usb_.Path().string(), "USB STICK", true, "8:17:40:1000"});
  const auto stick = drives_.List()[1];
  EXPECT_EQ(drives_.CheckVolume('d', stick.identity), kErrorSuccess);
  EXPECT_EQ(drives_.CheckVolume('D', "8:17:40:0"), kErrorSuccess) << "a reading without the unique ID";
  // Another volume under d:, even on the same device with the same small mount ID.
  table_.Replace('d', MountedVolume{'d', cd_.Path().string(), "OTHER", true, "8:17:40:1001"});
  EXPECT_EQ(drives_.CheckVolume('d', stick.identity), kErrorNotReady);
  EXPECT_EQ(drives_.CheckVolume('d', drives_.List()[1].identity), kErrorSuccess);
  table_.Replace('d', std::nullopt);
  EXPECT_EQ(drives_.CheckVolume('d', stick.identity), kErrorNotReady) << "gone";
  EXPECT_EQ(drives_.CheckVolume('e', stick.identity), kErrorNotReady) << "another letter";
}

TEST_F(PosixDrivesTest, CurrentFolderOfTheProcessAndOfEachDrive) {
  const auto inside = usb_.MakeFolder("docs");
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(inside);
  EXPECT_EQ(drives_.ProcessCurrentFolder(), "D:\\docs");
  EXPECT_EQ(drives_.CurrentFolderOf('d'), "D:\\docs");
  EXPECT_EQ(drives_.CurrentFolderOf('c'), "C:\\");
  std::filesystem::current_path(saved);
  EXPECT_EQ(drives_.CurrentFolderOf('d'), "D:\\");
}

}  // namespace
}  // namespace marvesk::platform::posix
