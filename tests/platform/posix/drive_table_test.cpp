#include "platform/posix/drive_table.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "support/temp_folder.h"

namespace marvesk::platform::posix {
namespace {

using testing::TempFolder;

constexpr char kRoot[] = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
constexpr char kStick[] = "40 22 8:17 / /media/ann/USB\\040STICK rw - vfat /dev/sdb1 rw\n";
constexpr char kBackup[] = "41 22 8:33 / /run/media/ann/BACKUP rw - vfat /dev/sdc1 rw\n";
constexpr char kEarly[] = "42 22 8:49 / /media/0early rw - vfat /dev/sdd1 rw\n";

TEST(SystemDriveTable, LettersStayWithTheirVolumesFromOneReadingToTheNext) {
  TempFolder folder;
  const auto mountInfo = folder.Write("mountinfo", std::string(kRoot) + kBackup + kStick);
  const SystemDriveTable table(mountInfo, folder / "no-labels");
  auto volumes = table.Volumes();
  ASSERT_EQ(volumes.size(), 3u);
  EXPECT_EQ(volumes[0].root, "/");
  EXPECT_EQ(volumes[1].root, "/run/media/ann/BACKUP") << "mount order, not name order";
  EXPECT_EQ(volumes[2].root, "/media/ann/USB STICK");
  EXPECT_EQ(volumes[2].label, "USB STICK") << "no label known: the mount point's folder name";
  const std::string stick = volumes[2].identity;

  folder.Write("mountinfo", std::string(kRoot) + kEarly + kStick);
  volumes = table.Volumes();
  ASSERT_EQ(volumes.size(), 3u);
  EXPECT_EQ(volumes[1].letter, 'd');
  EXPECT_EQ(volumes[1].root, "/media/0early") << "the newcomer takes the freed letter";
  EXPECT_EQ(volumes[2].letter, 'e');
  EXPECT_EQ(volumes[2].root, "/media/ann/USB STICK");
  EXPECT_TRUE(SameIdentity(volumes[2].identity, stick));
  EXPECT_FALSE(SameIdentity(volumes[1].identity, stick));
  EXPECT_FALSE(SameIdentity(volumes[0].identity, stick));
}

// The label the system gives the volume's device, where it has one.
TEST(SystemDriveTable, LabelsComeFromTheSystemsNamesOfTheDevice) {
  struct stat device {};
  const char* devicePath = nullptr;
  for (const char* candidate : {"/dev/loop0", "/dev/loop1", "/dev/sda", "/dev/vda"}) {
    if (::stat(candidate, &device) == 0 && S_ISBLK(device.st_mode)) {
      devicePath = candidate;
      break;
    }
  }
  if (devicePath == nullptr) GTEST_SKIP() << "no block device to name";
  TempFolder folder;
  const auto labels = folder.MakeFolder("by-label");
  std::filesystem::create_symlink(devicePath, labels + "/MY\\x20STICK");
  std::filesystem::create_symlink("/dev/null", labels + "/NOT-A-DISK");
  const std::string line = "40 22 " + std::to_string(major(device.st_rdev)) + ":" + std::to_string(minor(device.st_rdev)) +
                           " / /media/ann/sdb1 rw - vfat " + devicePath + " rw\n";
  const auto mountInfo = folder.Write("mountinfo", std::string(kRoot) + line + kBackup);
  const auto volumes = SystemDriveTable(mountInfo, labels).Volumes();
  ASSERT_EQ(volumes.size(), 3u);
  EXPECT_EQ(volumes[1].label, "MY STICK");
  EXPECT_EQ(volumes[2].label, "BACKUP");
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

const FixedDriveTable kTable({{'c', "/", "", true, ""}, {'d', "/media/usb", "USB", true, ""}});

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
                      PathCase{"D:\\x\xEF\x81\x9Cy.txt", "/media/usb/x\\y.txt"},
                      PathCase{"D:\\a\xEF\x80\xBA" "b\\c", "/media/usb/a:b/c"},
                      PathCase{"E:\\x", nullptr}, PathCase{"\\\\server\\share", nullptr}, PathCase{"relative", nullptr},
                      PathCase{"", nullptr}));

TEST(DrivePathFromPosix, TakesTheVolumeWithTheLongestRoot) {
  EXPECT_EQ(ToDrivePath(kTable, "/"), "C:\\");
  EXPECT_EQ(ToDrivePath(kTable, "/home/ann"), "C:\\home\\ann");
  EXPECT_EQ(ToDrivePath(kTable, "/media/usb"), "D:\\");
  EXPECT_EQ(ToDrivePath(kTable, "/media/usb/docs/"), "D:\\docs");
  EXPECT_EQ(ToDrivePath(kTable, "/media/usbother"), "C:\\media\\usbother");
  EXPECT_EQ(ToDrivePath(kTable, "/media/usb/bs\\dir/x:y"), "D:\\bs\xEF\x81\x9C" "dir\\x\xEF\x80\xBAy");
}

TEST(FixedDriveTable, MarksADriveNotReady) {
  FixedDriveTable table({{'c', "/", "", true, ""}, {'e', "/tmp", "", true, ""}});
  table.SetReady('E', false);
  EXPECT_FALSE(VolumeOf(table, 'e')->ready);
  EXPECT_TRUE(VolumeOf(table, 'C')->ready);
  EXPECT_FALSE(VolumeOf(table, 'z').has_value());
}

}  // namespace
}  // namespace marvesk::platform::posix
