#include "tools/explorer/volume_checked_files.h"

namespace marvesk::tools::explorer {
namespace {

char LetterOf(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return 0;
  const char first = path[0];
  if (first >= 'A' && first <= 'Z') return static_cast<char>(first - 'A' + 'a');
  return first >= 'a' && first <= 'z' ? first : 0;
}

}  // namespace

void VolumeCheckedFiles::Expect(char letter, std::string identity) {
  letter_ = LetterOf(std::string{letter, ':'});
  identity_ = std::move(identity);
}

platform::Status VolumeCheckedFiles::Check(std::string_view path) {
  if (letter_ == 0 || LetterOf(path) != letter_) return platform::kErrorSuccess;
  return drives_.CheckVolume(letter_, identity_) == platform::kErrorSuccess ? platform::kErrorSuccess
                                                                             : platform::kErrorNotReady;
}

std::uint32_t VolumeCheckedFiles::GetAttributes(std::string_view path) {
  return Check(path) == platform::kErrorSuccess ? files_.GetAttributes(path) : platform::kInvalidFileAttributes;
}

platform::Status VolumeCheckedFiles::GetFacts(std::string_view path, platform::FileFacts& facts) {
  if (const auto checked = Check(path); checked != platform::kErrorSuccess) return checked;
  return files_.GetFacts(path, facts);
}

platform::Status VolumeCheckedFiles::ListFolder(std::string_view folder, std::vector<platform::FolderEntry>& entries) {
  entries.clear();
  if (const auto checked = Check(folder); checked != platform::kErrorSuccess) return checked;
  return files_.ListFolder(folder, entries);
}

platform::Status VolumeCheckedFiles::ListSubfolders(std::string_view folder, std::vector<std::string>& names) {
  names.clear();
  if (const auto checked = Check(folder); checked != platform::kErrorSuccess) return checked;
  return files_.ListSubfolders(folder, names);
}

std::string VolumeCheckedFiles::FindNormalFile(std::string_view path) {
  return Check(path) == platform::kErrorSuccess ? files_.FindNormalFile(path) : std::string();
}

}  // namespace marvesk::tools::explorer
