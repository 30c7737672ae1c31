#pragma once
// The machine's drives, by letter.

#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace marvesk::platform {

struct DriveEntry {
  char letter = 'c';     // lower case
  std::string text;      // "c:", or "d: [LABEL]" where the volume has a label
  std::string identity;  // the volume under the letter, opaque: handed back to CheckVolume
};

class Drives {
 public:
  virtual ~Drives() = default;

  // The drives in letter order.
  virtual std::vector<DriveEntry> List() = 0;

  // The process's current folder, in drive form ("C:\Users\me").
  virtual std::string ProcessCurrentFolder() = 0;

  // The current folder of a drive (its root unless it is the process's current drive).
  virtual std::string CurrentFolderOf(char letter) = 0;

  // 0 when the drive's volume can be read; kErrorNotReady when it has no medium, is gone, or the
  // letter names no drive.
  virtual Status CheckReady(char letter) = 0;

  // 0 when the letter still names the volume the entry was listed with and it can be read;
  // kErrorNotReady when that volume is gone, another stands under the letter, or it has no medium.
  // Every action on a drive a window holds asks this first, so it never reaches another volume.
  virtual Status CheckVolume(char letter, std::string_view identity) = 0;
};

}  // namespace marvesk::platform
