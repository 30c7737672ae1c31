#include "platform/win32/win32_drives.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/temp_folder.h"

namespace marvesk::platform::win32 {
namespace {

// Wine gives every prefix c: (its drive_c folder) and z: (the file system root).
TEST(Win32Drives, ListIsInLetterOrderWithCAndZ) {
  Win32Drives drives;
  const auto entries = drives.List();
  ASSERT_GE(entries.size(), 2u);
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                             [](const DriveEntry& a, const DriveEntry& b) { return a.letter < b.letter; }));
  bool c = false;
  bool z = false;
  for (const auto& entry : entries) {
    c = c || entry.letter == 'c';
    z = z || entry.letter == 'z';
    const std::string start{entry.letter, ':'};
    EXPECT_EQ(entry.text.substr(0, 2), start);
    EXPECT_TRUE(entry.text == start || (entry.text.substr(2, 2) == " [" && entry.text.back() == ']')) << entry.text;
  }
  EXPECT_TRUE(c);
  EXPECT_TRUE(z);
}

// Moves the process into a folder for the length of a test.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) {
    GetCurrentDirectoryA(MAX_PATH, saved_);
    moved_ = SetCurrentDirectoryA(folder.c_str()) != 0;
  }
  ~InFolder() { SetCurrentDirectoryA(saved_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  bool Moved() const { return moved_; }

 private:
  char saved_[MAX_PATH] = {};
  bool moved_ = false;
};

TEST(Win32Drives, CurrentFoldersOfTheProcessAndOfEachDrive) {
  testing::TempFolder folder;
  const InFolder inside(folder.Path().string());
  ASSERT_TRUE(inside.Moved());
  Win32Drives drives;
  const std::string current = drives.ProcessCurrentFolder();
  EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, current.c_str(), -1, folder.Path().string().c_str(), -1),
            CSTR_EQUAL)
      << current;
  const char letter = static_cast<char>(current[0] - 'A' + 'a');
  EXPECT_EQ(drives.CurrentFolderOf(letter), current);
  EXPECT_EQ(drives.CurrentFolderOf(current[0]), current);
  EXPECT_EQ(drives.CurrentFolderOf('q'), "Q:\\") << "a drive with no current folder of its own is at its root";
  EXPECT_EQ(drives.CurrentFolderOf('1'), "");
}

TEST(Win32Drives, OnlyADriveThatIsThereIsReady) {
  Win32Drives drives;
  EXPECT_EQ(drives.CheckReady('c'), kErrorSuccess);
  EXPECT_EQ(drives.CheckReady('C'), kErrorSuccess);
  char missing = 0;
  for (char letter = 'y'; letter > 'c' && missing == 0; --letter) {
    if ((GetLogicalDrives() & (1u << (letter - 'a'))) == 0) missing = letter;
  }
  ASSERT_NE(missing, 0);
  EXPECT_EQ(drives.CheckReady(missing), kErrorNotReady);
  EXPECT_EQ(drives.CheckReady('1'), kErrorNotReady);
}

TEST(Win32Drives, AnActionChecksTheVolumeItWasListedWith) {
  Win32Drives drives;
  std::string c;
  for (const auto& entry : drives.List()) {
    if (entry.letter == 'c') c = entry.identity;
  }
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(drives.CheckVolume('c', c), kErrorSuccess);
  EXPECT_EQ(drives.CheckVolume('C', c), kErrorSuccess);
  EXPECT_EQ(drives.CheckVolume('c', c + "0"), kErrorNotReady) << "another volume under the letter";
  EXPECT_EQ(drives.CheckVolume('c', ""), kErrorNotReady);
  char missing = 0;
  for (char letter = 'y'; letter > 'c' && missing == 0; --letter) {
    if ((GetLogicalDrives() & (1u << (letter - 'a'))) == 0) missing = letter;
  }
  ASSERT_NE(missing, 0);
  EXPECT_EQ(drives.CheckVolume(missing, c), kErrorNotReady) << "a letter with no volume at all";
}

}  // namespace
}  // namespace marvesk::platform::win32
