#include "platform/win32/win32_drives.h"

#include <windows.h>

#include "platform/win32/ansi_text.h"

namespace marvesk::platform::win32 {
namespace {

bool IsLetter(char letter) { return (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'); }

char Upper(char letter) { return (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter; }

char Lower(char letter) { return (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a') : letter; }

// A drive without its medium must answer at once, not ask the user to insert one.
class QuietErrors {
 public:
  QuietErrors() { SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &saved_); }
  ~QuietErrors() { SetThreadErrorMode(saved_, nullptr); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  DWORD saved_ = 0;
};

// The volume's label and identity; false when the volume cannot be read. The identity is the
// volume's GUID path where the volume has one (a network drive has none) and its serial number:
// another medium in the drive, or another volume given the letter, has another.
bool ReadVolume(char letter, std::string* label, std::string* identity = nullptr) {
  const char root[] = {Upper(letter), ':', '\\', '\0'};
  char name[MAX_PATH + 1] = {};
  DWORD serial = 0;
  QuietErrors quiet;
  if (!GetVolumeInformationA(root, name, sizeof name, &serial, nullptr, nullptr, nullptr, 0)) return false;
  if (label != nullptr) *label = FromAnsi(name);
  if (identity != nullptr) {
    char guidPath[MAX_PATH + 1] = {};
    if (!GetVolumeNameForVolumeMountPointA(root, guidPath, sizeof guidPath)) guidPath[0] = '\0';
    char serialText[16] = {};
    wsprintfA(serialText, "%08lX", static_cast<unsigned long>(serial));
    *identity = std::string(guidPath) + '|' + serialText;
  }
  return true;
}

// A path from a call that reports the length it needs when the buffer is too small.
template <typename Call>
std::string GrowingPath(Call call) {
  std::string path(MAX_PATH, '\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = call(static_cast<DWORD>(path.size()), path.data());
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return FromAnsi(path);
    }
    path.resize(length + 1);
  }
  return {};
}

}  // namespace

std::vector<DriveEntry> Win32Drives::List() {
  std::vector<DriveEntry> entries;
  const DWORD present = GetLogicalDrives();
  for (int index = 0; index < 26; ++index) {
    if ((present & (1u << index)) == 0) continue;
    const char letter = static_cast<char>('a' + index);
    std::string text{letter, ':'};
    std::string label;
    std::string identity;
    if (ReadVolume(letter, &label, &identity) && !label.empty()) text += " [" + label + "]";
    entries.push_back({letter, std::move(text), std::move(identity)});
  }
  return entries;
}

std::string Win32Drives::ProcessCurrentFolder() {
  return GrowingPath([](DWORD size, char* buffer) { return GetCurrentDirectoryA(size, buffer); });
}

std::string Win32Drives::CurrentFolderOf(char letter) {
  if (!IsLetter(letter)) return {};
  // "X:" alone names the drive's current folder, which Windows keeps for each drive.
  const char drive[] = {Upper(letter), ':', '\0'};
  std::string folder =
      GrowingPath([&](DWORD size, char* buffer) { return GetFullPathNameA(drive, size, buffer, nullptr); });
  // Written as the process's current folder is: a backslash at the end only at the root.
  if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  return folder;
}

Status Win32Drives::CheckReady(char letter) {
  if (!IsLetter(letter)) return kErrorNotReady;
  if ((GetLogicalDrives() & (1u << (Lower(letter) - 'a'))) == 0) return kErrorNotReady;
  return ReadVolume(letter, nullptr) ? kErrorSuccess : kErrorNotReady;
}

Status Win32Drives::CheckVolume(char letter, std::string_view identity) {
  if (CheckReady(letter) != kErrorSuccess) return kErrorNotReady;
  std::string now;
  if (!ReadVolume(letter, nullptr, &now) || now != identity) return kErrorNotReady;
  return kErrorSuccess;
}

}  // namespace marvesk::platform::win32
