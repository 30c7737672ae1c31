#pragma once
// The letter rules over mountinfo, apart from the machine: which mounts are drives, and which
// letter each keeps. A volume keeps its letter for as long as it stays mounted, whatever else
// comes and goes; a new one takes the lowest free letter from d: on; those found at the first
// reading are lettered in mountinfo's order, the order they were mounted.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marvesk::platform::posix {

// One line of mountinfo, as far as drives need it.
struct MountRecord {
  std::uint64_t mountId = 0;   // mountinfo's own; reused once the mount goes
  std::uint64_t uniqueId = 0;  // the kernel's 64-bit unique mount ID, 0 where unknown
  unsigned major = 0;
  unsigned minor = 0;
  std::string mountPoint;  // unescaped
  std::string source;      // the mounted device ("/dev/sdb1"), unescaped
};

// The lines of a mountinfo text, in its order; lines that do not parse are skipped.
std::vector<MountRecord> ParseMountInfo(std::string_view text);

// A mount point where removable and external volumes are mounted (below /media, /run/media or
// /mnt).
bool IsRemovableMountPoint(std::string_view mountPoint);

// Two readings name the same volume only when mount ID and device are both the same, and so
// are their unique mount IDs where both readings have one.
bool SameVolume(const MountRecord& a, const MountRecord& b);

struct LetteredVolume {
  char letter = 'd';
  MountRecord mount;
};

class DriveLetters {
 public:
  // Takes a new reading of all mounts (in mountinfo order) and letters its removable volumes.
  void Update(const std::vector<MountRecord>& mounts);
  // The lettered volumes, in letter order (c: is not among them: it is always the root).
  const std::vector<LetteredVolume>& Volumes() const { return volumes_; }

 private:
  std::vector<LetteredVolume> volumes_;
};

}  // namespace marvesk::platform::posix
