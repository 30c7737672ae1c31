#include "platform/posix/drive_letters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace marvesk::platform::posix {
namespace {

TEST(ParseMountInfo, ReadsIdsDevicesMountPointsAndSources) {
  const auto mounts = ParseMountInfo(
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "garbage line\n"
      "40 22 8:17 / /media/ann/USB\\040STICK rw - vfat /dev/sdb1 rw\n"
      "41 22 259:3 /sub /mnt/back\\134slash rw shared:7 master:2 - ext4 /dev/nvme0n1p3 rw\n"
      "x 22 8:1 / /mnt/bad rw - ext4 /dev/sda1 rw\n");
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[0].mountPoint, "/");
  EXPECT_EQ(mounts[1].mountId, 40u);
  EXPECT_EQ(mounts[1].major, 8u);
  EXPECT_EQ(mounts[1].minor, 17u);
  EXPECT_EQ(mounts[1].mountPoint, "/media/ann/USB STICK");
  EXPECT_EQ(mounts[1].source, "/dev/sdb1");
  EXPECT_EQ(mounts[2].mountPoint, "/mnt/back\\slash");
  EXPECT_EQ(mounts[2].source, "/dev/nvme0n1p3") << "optional fields before the dash are skipped";
}

MountRecord Mount(std::uint64_t id, unsigned minor, std::string point, std::uint64_t unique = 0) {
  return {id, unique, 8, minor, std::move(point), "/dev/sdx"};
}

std::map<std::string, char> LettersOf(const DriveLetters& letters) {
  std::map<std::string, char> byPoint;
  for (const auto& volume : letters.Volumes()) byPoint[volume.mount.mountPoint] = volume.letter;
  return byPoint;
}

TEST(DriveLetters, AtTheFirstReadingVolumesAreLetteredInMountOrderNotByName) {
  DriveLetters letters;
  letters.Update(ParseMountInfo(
      "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "30 22 0:5 / /proc rw - proc proc rw\n"
      "41 22 8:33 / /run/media/ann/BACKUP rw - vfat /dev/sdc1 rw\n"
      "40 22 8:17 / /media/ann/USB\\040STICK rw - vfat /dev/sdb1 rw\n"
      "42 22 8:49 / /mnt/cd rw - iso9660 /dev/sr0 ro\n"
      "43 22 0:44 / /home rw - ext4 /dev/sda2 rw\n"
      "44 22 0:45 / /media rw - tmpfs tmpfs rw\n"));
  EXPECT_EQ(LettersOf(letters),
            (std::map<std::string, char>{{"/run/media/ann/BACKUP", 'd'}, {"/media/ann/USB STICK", 'e'}, {"/mnt/cd", 'f'}}));
  ASSERT_EQ(letters.Volumes().size(), 3u);
  EXPECT_EQ(letters.Volumes()[0].letter, 'd') << "in letter order";
}

// Three volumes mounted, unmounted and mounted again (with a new mount ID, as the kernel gives
// one) in every order: a volume keeps its letter while it stays mounted, a new one takes the
// lowest free letter, no two share one.
TEST(DriveLetters, EveryOrderOfMountUnmountAndRemount) {
  const std::vector<std::string> points = {"/media/a", "/mnt/b", "/run/media/u/c"};
  std::vector<int> mountOrder = {0, 1, 2};
  int sequences = 0;
  do {
    std::vector<int> unmountOrder = {0, 1, 2};
    do {
      for (int remount = 0; remount < 3; ++remount) {
        ++sequences;
        DriveLetters letters;
        std::vector<MountRecord> mounted;
        std::uint64_t nextId = 100;
        std::map<std::string, char> before;
        const auto step = [&](const std::string& what) {
          letters.Update(mounted);
          const auto now = LettersOf(letters);
          std::vector<char> used;
          for (const auto& [point, letter] : now) {
            const auto was = before.find(point);
            if (was != before.end()) {
              EXPECT_EQ(letter, was->second) << what << ": " << point << " moved";
            } else {
              // The newcomer: the lowest letter none of the others holds.
              char lowest = 'd';
              while (std::any_of(now.begin(), now.end(),
                                 [&](const auto& other) { return other.first != point && other.second == lowest; })) {
                ++lowest;
              }
              EXPECT_EQ(letter, lowest) << what << ": " << point;
            }
            EXPECT_EQ(std::count(used.begin(), used.end(), letter), 0) << what;
            used.push_back(letter);
          }
          EXPECT_EQ(now.size(), mounted.size()) << what;
          before = now;
        };
        for (const int v : mountOrder) {
          mounted.push_back(Mount(nextId++, static_cast<unsigned>(16 * (v + 1)), points[v]));
          step("mount " + points[v]);
        }
        for (const int v : unmountOrder) {
          std::erase_if(mounted, [&](const MountRecord& m) { return m.mountPoint == points[v]; });
          step("unmount " + points[v]);
          if (v == remount) {
            mounted.push_back(Mount(nextId++, static_cast<unsigned>(16 * (v + 1)), points[v]));
            step("remount " + points[v]);
          }
        }
      }
    } while (std::next_permutation(unmountOrder.begin(), unmountOrder.end()));
  } while (std::next_permutation(mountOrder.begin(), mountOrder.end()));
  EXPECT_EQ(sequences, 6 * 6 * 3);
}

TEST(DriveLetters, AVolumeBeforeOthersGoingAwayLeavesTheirLettersAlone) {
  DriveLetters letters;
  const auto a = Mount(40, 17, "/media/ann/a");
  const auto b = Mount(41, 33, "/media/ann/b");
  letters.Update({a, b});
  EXPECT_EQ(LettersOf(letters), (std::map<std::string, char>{{"/media/ann/a", 'd'}, {"/media/ann/b", 'e'}}));
  // One whose mount point sorts first arrives: it takes no letter from the others.
  const auto first = Mount(42, 49, "/media/0first");
  letters.Update({a, b, first});
  EXPECT_EQ(LettersOf(letters), (std::map<std::string, char>{{"/media/0first", 'f'}, {"/media/ann/a", 'd'}, {"/media/ann/b", 'e'}}));
  letters.Update({b, first});
  EXPECT_EQ(LettersOf(letters), (std::map<std::string, char>{{"/media/0first", 'f'}, {"/media/ann/b", 'e'}}));
  // The freed d: goes to the next newcomer.
  letters.Update({b, first, Mount(43, 65, "/mnt/z")});
  EXPECT_EQ(LettersOf(letters)["/mnt/z"], 'd');
}

TEST(DriveLetters, ANewMountAtTheSamePlaceIsAnotherVolume) {
  DriveLetters letters;
  letters.Update({Mount(40, 17, "/media/stick", 1000), Mount(41, 33, "/media/other", 1001)});
  // The stick is pulled and another takes its device and even its small mount ID; only the
  // unique mount ID tells them apart.
  letters.Update({Mount(41, 33, "/media/other", 1001), Mount(40, 17, "/media/stick", 1002)});
  ASSERT_EQ(letters.Volumes().size(), 2u);
  EXPECT_EQ(letters.Volumes()[0].mount.uniqueId, 1002u);
  EXPECT_FALSE(SameVolume(Mount(40, 17, "/media/stick", 1000), letters.Volumes()[0].mount));
  EXPECT_TRUE(SameVolume(Mount(40, 17, "/media/stick", 1000), Mount(40, 17, "/media/moved", 1000)));
  EXPECT_TRUE(SameVolume(Mount(40, 17, "/a", 0), Mount(40, 17, "/a", 1000))) << "unknown unique ID: the rest decides";
  EXPECT_FALSE(SameVolume(Mount(40, 17, "/a"), Mount(40, 18, "/a")));
}

TEST(DriveLetters, OnlyTheTopMountOfAMountPointAndNoMoreThanTheLettersThereAre) {
  DriveLetters letters;
  std::vector<MountRecord> mounts = {Mount(40, 17, "/media/x"), Mount(41, 33, "/media/x")};
  letters.Update(mounts);
  ASSERT_EQ(letters.Volumes().size(), 1u);
  EXPECT_EQ(letters.Volumes()[0].mount.mountId, 41u) << "the later mount covers the earlier";

  mounts.clear();
  for (unsigned i = 0; i < 30; ++i) mounts.push_back(Mount(100 + i, i, "/mnt/v" + std::to_string(i)));
  letters.Update(mounts);
  ASSERT_EQ(letters.Volumes().size(), 23u) << "d: to z:";
  EXPECT_EQ(letters.Volumes().back().letter, 'z');
  EXPECT_EQ(letters.Volumes().back().mount.mountPoint, "/mnt/v22");
}

TEST(RemovableMountPoint, OnlyBelowTheUsualParents) {
  for (const char* yes : {"/media/x", "/run/media/ann/x", "/mnt/cd"}) EXPECT_TRUE(IsRemovableMountPoint(yes)) << yes;
  for (const char* no : {"/media", "/media/", "/mnt", "/home", "/", "/run/media"}) EXPECT_FALSE(IsRemovableMountPoint(no)) << no;
}

}  // namespace
}  // namespace marvesk::platform::posix
