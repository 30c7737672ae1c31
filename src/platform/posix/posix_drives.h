#pragma once
// Drives on Linux, over a drive table.

#include "platform/drives.h"
#include "platform/posix/drive_table.h"

namespace marvesk::platform::posix {

class PosixDrives final : public Drives {
 public:
  explicit PosixDrives(const DriveTable& table) : table_(table) {}

  std::vector<DriveEntry> List() override;
  std::string ProcessCurrentFolder() override;
  std::string CurrentFolderOf(char letter) override;
  Status CheckReady(char letter) override;
  Status CheckVolume(char letter, std::string_view identity) override;

 private:
  static Status ReadyOf(const MountedVolume& volume);

  const DriveTable& table_;
};

}  // namespace marvesk::platform::posix
