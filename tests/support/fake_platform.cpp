#include "support/fake_platform.h"

namespace marvesk::testing {

std::uint32_t FakeFiles::GetAttributes(std::string_view path) {
  const auto found = entries.find(std::string(path));
  return found == entries.end() ? platform::kInvalidFileAttributes : found->second.attributes;
}

platform::Status FakeFiles::GetFacts(std::string_view path, platform::FileFacts& facts) {
  const auto found = entries.find(std::string(path));
  if (found == entries.end()) return platform::kErrorFileNotFound;
  facts = found->second.facts;
  return platform::kErrorSuccess;
}

platform::Status FakeFiles::ListFolder(std::string_view folder, std::vector<platform::FolderEntry>& listed) {
  listed.clear();
  std::string prefix(folder);
  if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
  for (const auto& [path, entry] : entries) {
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
        path.find('\\', prefix.size()) == std::string::npos) {
      listed.push_back({path.substr(prefix.size()), entry.attributes, entry.facts});
    }
  }
  return platform::kErrorSuccess;
}

std::string FakeFiles::FindNormalFile(std::string_view path) {
  const auto attributes = GetAttributes(path);
  constexpr auto kNotNormal =
      platform::kFileAttributeHidden | platform::kFileAttributeSystem | platform::kFileAttributeDirectory;
  if (attributes == platform::kInvalidFileAttributes || (attributes & kNotNormal) != 0) return {};
  const auto cut = path.find_last_of('\\');
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string FakeDrives::CurrentFolderOf(char letter) {
  const char upper = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter);
  if (!currentFolder.empty() && currentFolder.front() == upper) return currentFolder;
  return std::string{upper, ':', '\\'};
}

platform::Status FakeDrives::CheckVolume(char letter, std::string_view identity) {
  for (const auto& drive : drives) {
    if (drive.letter == letter && drive.identity != identity) return platform::kErrorNotReady;
  }
  return CheckReady(letter);
}

platform::Status FakeDrives::CheckReady(char letter) {
  for (const auto& drive : drives) {
    if (drive.letter == letter) {
      return notReady.find(letter) == std::string::npos ? platform::kErrorSuccess : platform::kErrorNotReady;
    }
  }
  return platform::kErrorNotReady;
}

}  // namespace marvesk::testing
