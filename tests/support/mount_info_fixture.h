#pragma once
// Mounts as the kernel reports them, step by step, for the drive lists on Linux: a mountinfo
// text the test rewrites at each step, read by the machine's own drive table (the letter rules,
// identities and labels as the program has them), with each volume's root moved into a folder
// of the test so that its files are real.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/drive_table.h"
#include "support/temp_folder.h"

namespace marvesk::testing {

// One mounted volume as a mountinfo line names it.
struct FixtureMount {
  std::uint64_t mountId = 0;  // the kernel reuses a number once its mount has gone
  unsigned major = 8;
  unsigned minor = 0;
  std::string name;  // mounted at /media/marvesk-fixture/NAME, and so labelled
};

class MountInfoFixture final : public platform::posix::DriveTable {
 public:
  explicit MountInfoFixture(std::string systemRoot)
      : systemRoot_(std::move(systemRoot)),
        table_(folder_ / "mountinfo", folder_.MakeFolder("by-label")) {
    Mount({});
  }

  // The mounts from now on, in the order they were mounted, below the root file system.
  void Mount(const std::vector<FixtureMount>& mounts) {
    std::ofstream out(folder_ / "mountinfo", std::ios::trunc);
    out << "22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n";
    for (const auto& mount : mounts) {
      out << mount.mountId << " 22 " << mount.major << ':' << mount.minor << " / " << kMedia << mount.name
          << " rw,nosuid,nodev,relatime shared:" << mount.mountId << " - vfat /dev/sd" << mount.name << " rw\n";
    }
  }

  // The folder that holds a volume's files, whether it is mounted or not.
  std::string RootOf(const std::string& name) const { return folder_.MakeFolder("volumes/" + name); }

  std::vector<platform::posix::MountedVolume> Volumes() const override {
    auto volumes = table_.Volumes();
    for (auto& volume : volumes) {
      volume.root = volume.root == "/" ? systemRoot_ : RootOf(volume.root.substr(std::string_view(kMedia).size()));
    }
    return volumes;
  }

 private:
  // A place where nothing is mounted on a test machine, so the kernel has no unique ID for it.
  static constexpr char kMedia[] = "/media/marvesk-fixture/";

  TempFolder folder_;
  std::string systemRoot_;
  platform::posix::SystemDriveTable table_;
};

// Two sticks beside a fixed disk, both taken out and put in again in the other order (the
// second gets the mount number the first had): the drive list each step should show.
struct MountStep {
  const char* what;
  std::vector<FixtureMount> mounts;
  std::vector<std::string> listed;
};

inline std::vector<MountStep> SticksMountedAgainInTheOtherOrder() {
  const FixtureMount backup{30, 8, 1, "BACKUP"}, stick1{40, 8, 17, "STICK1"}, stick2{41, 8, 33, "STICK2"};
  const FixtureMount stick2Again{40, 8, 33, "STICK2"}, stick1Again{42, 8, 17, "STICK1"};
  return {
      {"both sticks in", {backup, stick1, stick2}, {"c:", "d: [BACKUP]", "e: [STICK1]", "f: [STICK2]"}},
      {"STICK1 out", {backup, stick2}, {"c:", "d: [BACKUP]", "f: [STICK2]"}},
      {"STICK2 out", {backup}, {"c:", "d: [BACKUP]"}},
      {"STICK2 in again", {backup, stick2Again}, {"c:", "d: [BACKUP]", "e: [STICK2]"}},
      {"STICK1 in again", {backup, stick2Again, stick1Again}, {"c:", "d: [BACKUP]", "e: [STICK2]", "f: [STICK1]"}},
  };
}

}  // namespace marvesk::testing
