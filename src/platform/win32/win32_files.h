#pragma once
// The file system through kernel32's single-byte entry points.

#include "platform/files.h"

namespace marvesk::platform::win32 {

// The folder that holds an executable, from its full path: no trailing backslash except at a
// drive root ("C:\"). Empty when the path has no folder.
std::string FolderOfExecutable(std::string_view executable);

class Win32Files final : public Files {
 public:
  std::uint32_t GetAttributes(std::string_view path) override;
  Status GetFacts(std::string_view path, FileFacts& facts) override;
  Status ListFolder(std::string_view folder, std::vector<FolderEntry>& entries) override;
  std::string FindNormalFile(std::string_view path) override;
  std::string ProgramFolder() override;
};

}  // namespace marvesk::platform::win32
