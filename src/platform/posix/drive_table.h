#pragma once
// Drive letters on Linux: "c:" is the file system root; mounted removable and external volumes
// (under /media, /run/media and /mnt) take d:, e:, ... and keep them while they stay mounted
// (drive_letters.h). Paths cross the platform interfaces in drive form and are translated here,
// names Windows cannot hold mapped both ways (windows_names.h).

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/drive_letters.h"

namespace marvesk::platform::posix {

struct MountedVolume {
  char letter = 'c';      // lower case
  std::string root;       // absolute POSIX path of the volume's root
  std::string label;      // shown in square brackets when not empty
  bool ready = true;      // false: the drive is there but its medium is not
  std::string identity;   // which volume this is (IdentityOf); a letter's next volume has another
};

class DriveTable {
 public:
  virtual ~DriveTable() = default;
  // The volumes in letter order.
  virtual std::vector<MountedVolume> Volumes() const = 0;
};

// The machine's own table, read from a mountinfo file at every call; the letters stay with
// their volumes from one call to the next.
class SystemDriveTable final : public DriveTable {
 public:
  // labelFolder: where the system names block devices by label (udev's /dev/disk/by-label).
  explicit SystemDriveTable(std::string mountInfoPath = "/proc/self/mountinfo",
                            std::string labelFolder = "/dev/disk/by-label");
  std::vector<MountedVolume> Volumes() const override;

 private:
  std::string mountInfoPath_;
  std::string labelFolder_;
  mutable std::mutex mutex_;
  mutable DriveLetters letters_;
  mutable std::vector<std::pair<std::string, std::string>> labels_;  // identity, label: read once a volume
};

// A table given whole, for tests and trials.
class FixedDriveTable final : public DriveTable {
 public:
  explicit FixedDriveTable(std::vector<MountedVolume> volumes) : volumes_(std::move(volumes)) {}
  std::vector<MountedVolume> Volumes() const override { return volumes_; }
  void SetReady(char letter, bool ready);
  // Another volume now stands under the letter (or none, when volume is empty).
  void Replace(char letter, std::optional<MountedVolume> volume);

 private:
  std::vector<MountedVolume> volumes_;
};

// The identity text of a mount: device and mount IDs. Opaque to everyone but SameIdentity.
std::string IdentityOf(const MountRecord& mount);
// Whether two identities name one volume (a 64-bit unique mount ID is compared where both have one).
bool SameIdentity(std::string_view a, std::string_view b);

// The volume's label as the system knows it: the name of the entry of labelFolder that leads
// to the mount's block device; "" when there is none.
std::string LabelOf(const MountRecord& mount, const std::string& labelFolder);

// The volume a drive letter names (either case).
std::optional<MountedVolume> VolumeOf(const DriveTable& table, char letter);

// "C:\folder\name" (either separator) to a POSIX path on the letter's volume. "." and ".." are
// resolved by name and never climb above the volume's root. Empty when the path is not in drive
// form or its letter names no volume.
std::optional<std::string> ToPosixPath(const DriveTable& table, std::string_view drivePath);

// An absolute POSIX path to drive form, on the volume with the longest root that holds it.
std::string ToDrivePath(const DriveTable& table, std::string_view posixPath);

}  // namespace marvesk::platform::posix
