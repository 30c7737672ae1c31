#include "platform/posix/posix_drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace marvesk::platform::posix {

std::vector<DriveEntry> PosixDrives::List() {
  std::vector<DriveEntry> entries;
  for (const auto& volume : table_.Volumes()) {
    std::string text{volume.letter, ':'};
    if (!volume.label.empty()) text += " [" + volume.label + "]";
    entries.push_back({volume.letter, std::move(text), volume.identity});
  }
  return entries;
}

std::string PosixDrives::ProcessCurrentFolder() {
  char folder[PATH_MAX];
  if (::getcwd(folder, sizeof folder) == nullptr) return "C:\\";
  const auto drivePath = ToDrivePath(table_, folder);
  return drivePath.empty() ? std::string("C:\\") : drivePath;
}

std::string PosixDrives::CurrentFolderOf(char letter) {
  const auto current = ProcessCurrentFolder();
  const char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
  if (current.front() == upper) return current;
  return std::string{upper, ':', '\\'};
}

Status PosixDrives::CheckReady(char letter) {
  const auto volume = VolumeOf(table_, letter);
  return volume ? ReadyOf(*volume) : kErrorNotReady;
}

Status PosixDrives::CheckVolume(char letter, std::string_view identity) {
  const auto volume = VolumeOf(table_, letter);
  if (!volume || !SameIdentity(volume->identity, identity)) return kErrorNotReady;
  return ReadyOf(*volume);
}

Status PosixDrives::ReadyOf(const MountedVolume& volume) {
  if (!volume.ready) return kErrorNotReady;
  struct stat info {};
  if (::stat(volume.root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return kErrorNotReady;
  return kErrorSuccess;
}

}  // namespace marvesk::platform::posix
