#pragma once
// Drive letters on Linux: "c:" is the file system root; mounted removable and external volumes
// (under /media, /run/media and /mnt) take d:, e:, ... in the order of their mount points.
// Paths cross the platform interfaces in drive form and are translated here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvesk::platform::posix {

struct MountedVolume {
  char letter = 'c';   // lower case
  std::string root;    // absolute POSIX path of the volume's root
  std::string label;   // shown in square brackets when not empty
  bool ready = true;   // false: the drive is there but its medium is not
};

class DriveTable {
 public:
  virtual ~DriveTable() = default;
  // The volumes in letter order.
  virtual std::vector<MountedVolume> Volumes() const = 0;
};

// The machine's own table, read from a mountinfo file at every call.
class SystemDriveTable final : public DriveTable {
 public:
  explicit SystemDriveTable(std::string mountInfoPath = "/proc/self/mountinfo");
  std::vector<MountedVolume> Volumes() const override;

 private:
  std::string mountInfoPath_;
};

// A table given whole, for tests and trials.
class FixedDriveTable final : public DriveTable {
 public:
  explicit FixedDriveTable(std::vector<MountedVolume> volumes) : volumes_(std::move(volumes)) {}
  std::vector<MountedVolume> Volumes() const override { return volumes_; }
  void SetReady(char letter, bool ready);

 private:
  std::vector<MountedVolume> volumes_;
};

// The volume a drive letter names (either case).
std::optional<MountedVolume> VolumeOf(const DriveTable& table, char letter);

// "C:\folder\name" (either separator) to a POSIX path on the letter's volume. "." and ".." are
// resolved by name and never climb above the volume's root. Empty when the path is not in drive
// form or its letter names no volume.
std::optional<std::string> ToPosixPath(const DriveTable& table, std::string_view drivePath);

// An absolute POSIX path to drive form, on the volume with the longest root that holds it.
std::string ToDrivePath(const DriveTable& table, std::string_view posixPath);

}  // namespace marvesk::platform::posix
