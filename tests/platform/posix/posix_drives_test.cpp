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
      : table_({{'c', "/", "", true},
                {'d', usb_.Path().string(), "USB STICK", true},
                {'e', cd_.Path().string(), "", true}}),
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
