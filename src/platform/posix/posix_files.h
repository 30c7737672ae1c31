#pragma once
// Files on Linux, names looked up without regard to case where the exact one is missing, and
// names Windows cannot hold mapped (windows_names.h). Hidden is a name that begins with "."; system is an entry that is neither a
// regular file nor a folder (device, socket, pipe); read-only is a mode without write bits.

#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/posix/drive_table.h"

namespace marvesk::platform::posix {

class PosixFiles final : public Files {
 public:
  // executablePath: the running program, normally /proc/self/exe.
  explicit PosixFiles(const DriveTable& drives, std::string executablePath = "/proc/self/exe");

  std::uint32_t GetAttributes(std::string_view path) override;
  Status GetFacts(std::string_view path, FileFacts& facts) override;
  Status ListFolder(std::string_view folder, std::vector<FolderEntry>& entries) override;
  Status ListSubfolders(std::string_view folder, std::vector<std::string>& names) override;
  std::string FindNormalFile(std::string_view path) override;
  std::string ProgramFolder() override;

 private:
  // The POSIX path of a drive-form path; where a name on the way is not there as spelled, the
  // entry that has it in another case, as on a Windows volume.
  std::optional<std::string> Located(std::string_view drivePath) const;

  const DriveTable& drives_;
  std::string executablePath_;
};

}  // namespace marvesk::platform::posix
