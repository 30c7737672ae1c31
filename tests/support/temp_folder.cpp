#include "support/temp_folder.h"

#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace marvesk::testing {

TempFolder::TempFolder() {
  const auto base = std::filesystem::temp_directory_path();
#ifdef _WIN32
  const auto unique = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
#else
  const auto unique = std::to_string(::getpid());
#endif
  for (int attempt = 0;; ++attempt) {
    path_ = base / ("marvesk-test-" + unique + "-" + std::to_string(attempt));
    std::error_code error;
    if (std::filesystem::create_directory(path_, error)) break;
  }
}

TempFolder::~TempFolder() {
  std::error_code error;
  // Folders a test made unreadable or unwritable are opened up again first.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
    }
  }
  std::filesystem::remove_all(path_, error);
}

std::string TempFolder::Write(const std::string& name, const std::string& content) const {
  const auto file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
  return file.string();
}

std::string TempFolder::MakeFolder(const std::string& name) const {
  const auto folder = path_ / name;
  std::filesystem::create_directories(folder);
  return folder.string();
}

}  // namespace marvesk::testing
