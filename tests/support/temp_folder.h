#pragma once
// A folder of its own for one test, removed with everything in it afterwards.

#include <filesystem>
#include <string>

namespace marvesk::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  // Writes a file (and the folders on its way) with the given content.
  std::string Write(const std::string& name, const std::string& content = {}) const;
  std::string MakeFolder(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace marvesk::testing
