#pragma once
// The machine's drives, by letter, as kernel32 offers them.

#include "platform/drives.h"

namespace marvesk::platform::win32 {

class Win32Drives final : public Drives {
 public:
  std::vector<DriveEntry> List() override;
  std::string ProcessCurrentFolder() override;
  std::string CurrentFolderOf(char letter) override;
  Status CheckReady(char letter) override;
  Status CheckVolume(char letter, std::string_view identity) override;
};

}  // namespace marvesk::platform::win32
