#pragma once
// The files of the volume the File Explorer is on, and of no other: every call on a path of the
// window's drive first checks that the letter still names the volume it was picked with. When
// the volume has gone, or another has taken the letter, the call answers "not ready" (or
// nothing) and never reaches the other volume.

#include <string>

#include "platform/drives.h"
#include "platform/files.h"

namespace marvesk::tools::explorer {

class VolumeCheckedFiles final : public platform::Files {
 public:
  VolumeCheckedFiles(platform::Files& files, platform::Drives& drives) : files_(files), drives_(drives) {}

  // The drive the window is on, and its volume as the drive list named it.
  void Expect(char letter, std::string identity);
  char Letter() const { return letter_; }

  // 0 while a path's drive is still the expected volume (paths of other drives are not checked),
  // else kErrorNotReady.
  platform::Status Check(std::string_view path);

  std::uint32_t GetAttributes(std::string_view path) override;
  platform::Status GetFacts(std::string_view path, platform::FileFacts& facts) override;
  platform::Status ListFolder(std::string_view folder, std::vector<platform::FolderEntry>& entries) override;
  platform::Status ListSubfolders(std::string_view folder, std::vector<std::string>& names) override;
  std::string FindNormalFile(std::string_view path) override;
  std::string ProgramFolder() override { return files_.ProgramFolder(); }

 private:
  platform::Files& files_;
  platform::Drives& drives_;
  char letter_ = 0;
  std::string identity_;
};

}  // namespace marvesk::tools::explorer
