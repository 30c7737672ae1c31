#include "platform/posix/drive_table.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace marvesk::platform::posix {
namespace {

using testing::TempFolder;

TEST(SystemDriveTable, RootIsCAndRemovableVolumesFollowInMountOrder) {
  TempFolder folder;
  const auto mountInfo = folder.Write("mountinfo",
                                      "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                      "30 22 0:5 / /proc rw - proc proc rw\n"
                                      "41 22 8:33 / /run/media/ann/BACKUP rw - vfat /dev/sdc1 rw\n"
                                      "40 22 8:17 / /media/ann/USB\\040STICK rw - vfat /dev/sdb1 rw\n"
                                      "42 22 8:49 / /mnt/cd rw - iso9660 /dev/sr0 ro\n"
                                      "43 22 0:44 / /home rw - ext4 /dev/sda2 rw\n");
  const auto volumes = SystemDriveTable(mountInfo).Volumes();
  ASSERT_EQ(volumes.size(), 4u);
  const std::pair<char, std::string> expected[] = {
      {'c', "/"}, {'d', "/media/ann/USB STICK"}, {'e', "/mnt/cd"}, {'f', "/run/media/ann/BACKUP"}};
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    EXPECT_EQ(volumes[i].letter, expected[i].first);
    EXPECT_EQ(volumes[i].root, expected[i].second);
  }
  EXPECT_EQ(volumes[1].label, "USB STICK");
  EXPECT_EQ(volumes[0].label, "");
}

TEST(SystemDriveTable, UnreadableMountInfoLeavesTheRootAlone) {
  const auto volumes = SystemDriveTable("/nonexistent/mountinfo").Volumes();
  ASSERT_EQ(volumes.size(), 1u);
  EXPECT_EQ(volumes[0].root, "/");
}

struct PathCase {
  const char* drivePath;
  const char* posixPath;  // nullptr: not translatable
};

class DrivePathToPosix : public ::testing::TestWithParam<PathCase> {};

const FixedDriveTable kTable({{'c', "/", "", true}, {'d', "/media/usb", "USB", true}});

TEST_P(DrivePathToPosix, FollowsTheLetter) {
  const auto path = ToPosixPath(kTable, GetParam().drivePath);
  if (GetParam().posixPath == nullptr) {
    EXPECT_FALSE(path.has_value()) << *path;
  } else {
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, GetParam().posixPath);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DrivePathToPosix,
    ::testing::Values(PathCase{"C:\\", "/"}, PathCase{"c:", "/"}, PathCase{"C:\\home\\ann\\a.txt", "/home/ann/a.txt"},
                      PathCase{"C:/home/ann/", "/home/ann"}, PathCase{"D:\\", "/media/usb"},
                      PathCase{"d:\\autorun.inf", "/media/usb/autorun.inf"},
                      PathCase{"D:\\a\\.\\b\\..\\c", "/media/usb/a/c"},
                      PathCase{"D:\\..\\..\\etc\\passwd", "/media/usb/etc/passwd"},
                      PathCase{"E:\\x", nullptr}, PathCase{"\\\\server\\share", nullptr}, PathCase{"relative", nullptr},
                      PathCase{"", nullptr}));

TEST(DrivePathFromPosix, TakesTheVolumeWithTheLongestRoot) {
  EXPECT_EQ(ToDrivePath(kTable, "/"), "C:\\");
  EXPECT_EQ(ToDrivePath(kTable, "/home/ann"), "C:\\home\\ann");
  EXPECT_EQ(ToDrivePath(kTable, "/media/usb"), "D:\\");
  EXPECT_EQ(ToDrivePath(kTable, "/media/usb/docs/"), "D:\\docs");
  EXPECT_EQ(ToDrivePath(kTable, "/media/usbother"), "C:\\media\\usbother");
}

TEST(FixedDriveTable, MarksADriveNotReady) {
  FixedDriveTable table({{'c', "/", "", true}, {'e', "/tmp", "", true}});
  table.SetReady('E', false);
  EXPECT_FALSE(VolumeOf(table, 'e')->ready);
  EXPECT_TRUE(VolumeOf(table, 'C')->ready);
  EXPECT_FALSE(VolumeOf(table, 'z').has_value());
}

}  // namespace
}  // namespace marvesk::platform::posix
