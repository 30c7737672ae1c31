#include "platform/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/posix/file_facts.h"
#include "platform/posix/windows_names.h"

namespace marvesk::platform::posix {
namespace {

std::string_view BaseName(std::string_view path) {
  const auto cut = path.find_last_of('/');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Name order as NTFS keeps it: letters folded to capitals, then bytes.
bool NameOrder(std::string_view a, std::string_view b) {
  const auto upper = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'a' && byte <= 'z') ? byte - 'a' + 'A' : static_cast<int>(byte);
  };
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const int x = upper(a[i]);
    const int y = upper(b[i]);
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool EntryOrder(const FolderEntry& a, const FolderEntry& b) { return NameOrder(a.name, b.name); }

// stat that falls back to the link itself when a symbolic link leads nowhere; such a link has
// no length of its own to show (its target's text is not a file's content).
bool StatEntry(int folder, const char* name, struct stat& info, bool& isLink) {
  struct stat own {};
  if (::fstatat(folder, name, &own, AT_SYMLINK_NOFOLLOW) != 0) return false;
  isLink = S_ISLNK(own.st_mode);
  if (!isLink || ::fstatat(folder, name, &info, 0) != 0) {
    info = own;
    if (isLink) info.st_size = 0;
  }
  return true;
}

// What the folder's listing alone says of an entry whose facts cannot be read (a folder that may
// be read but not searched): its kind, no length, no time.
FolderEntry UnreadEntry(const dirent& entry) {
  std::uint32_t attributes = 0;
  switch (entry.d_type) {
    case DT_DIR: attributes = kFileAttributeDirectory; break;
    case DT_REG:
    case DT_UNKNOWN: attributes = kFileAttributeArchive; break;
    default: attributes = kFileAttributeSystem; break;
  }
  if (entry.d_name[0] == '.') attributes |= kFileAttributeHidden;
  return {ToWindowsName(entry.d_name), attributes, {}};
}

// Letters without regard to case, as a Windows volume looks names up.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A folder open for reading its entries, closed with the reader.
class FolderReader {
 public:
  // 0 when the folder is open, else why not.
  Status Open(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return StatusOfErrno(errno);
    listing_ = ::fdopendir(descriptor);
    if (listing_ == nullptr) {
      const int error = errno;
      ::close(descriptor);
      return StatusOfErrno(error);
    }
    return kErrorSuccess;
  }
  ~FolderReader() {
    if (listing_ != nullptr) ::closedir(listing_);
  }

  int Descriptor() const { return ::dirfd(listing_); }

  // The next entry other than "." and "..", or null at the end.
  const dirent* Next() {
    while (const dirent* entry = ::readdir(listing_)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") return entry;
    }
    return nullptr;
  }

 private:
  DIR* listing_ = nullptr;
};

}  // namespace

PosixFiles::PosixFiles(const DriveTable& drives, std::string executablePath)
    : drives_(drives), executablePath_(std::move(executablePath)) {}

std::optional<std::string> PosixFiles::Located(std::string_view drivePath) const {
  auto posixPath = ToPosixPath(drives_, drivePath);
  struct stat info {};
  if (!posixPath || ::lstat(posixPath->c_str(), &info) == 0 || errno != ENOENT) return posixPath;
  // Not there as spelled: each missing name is looked up without regard to case, the first
  // match in name order standing for it.
  const auto volume = VolumeOf(drives_, drivePath[0]);
  std::string path = volume->root;
  std::string_view rest = std::string_view(*posixPath).substr(volume->root == "/" ? 0 : volume->root.size());
  while (!rest.empty()) {
    const auto start = rest.find_first_not_of('/');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const auto cut = rest.find('/');
    const std::string name(rest.substr(0, cut));
    rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut);
    std::string found = name;
    const std::string parent = path;
    if (path.back() != '/') path += '/';
    if (::lstat((path + name).c_str(), &info) != 0 && errno == ENOENT) {
      FolderReader reader;
      if (reader.Open(parent) != kErrorSuccess) return posixPath;
      bool any = false;
      while (const dirent* entry = reader.Next()) {
        if (SameNameIgnoringCase(entry->d_name, name) && (!any || NameOrder(entry->d_name, found))) {
          found = entry->d_name;
          any = true;
        }
      }
      if (!any) return posixPath;
    }
    path += found;
  }
  return path;
}

std::uint32_t PosixFiles::GetAttributes(std::string_view path) {
  const auto posixPath = Located(path);
  if (!posixPath) return kInvalidFileAttributes;
  struct stat info {};
  bool isLink = false;
  if (!StatEntry(AT_FDCWD, posixPath->c_str(), info, isLink)) return kInvalidFileAttributes;
  return AttributesOf(BaseName(*posixPath), info, isLink);
}

Status PosixFiles::GetFacts(std::string_view path, FileFacts& facts) {
  const auto posixPath = Located(path);
  if (!posixPath) return kErrorPathNotFound;
  struct stat info {};
  if (::stat(posixPath->c_str(), &info) != 0) return StatusOfErrno(errno);
  facts = FactsOf(info);
  return kErrorSuccess;
}

Status PosixFiles::ListFolder(std::string_view folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  const auto posixPath = Located(folder);
  if (!posixPath) return kErrorPathNotFound;
  FolderReader reader;
  if (const Status opened = reader.Open(*posixPath); opened != kErrorSuccess) return opened;
  while (const dirent* entry = reader.Next()) {
    struct stat info {};
    bool isLink = false;
    if (!StatEntry(reader.Descriptor(), entry->d_name, info, isLink)) {
      // An entry removed since the listing began is simply not there; one that is there but
      // cannot be looked at is listed all the same.
      if (errno != ENOENT) entries.push_back(UnreadEntry(*entry));
      continue;
    }
    entries.push_back({ToWindowsName(entry->d_name), AttributesOf(entry->d_name, info, isLink), FactsOf(info)});
  }
  std::sort(entries.begin(), entries.end(), EntryOrder);
  return kErrorSuccess;
}

Status PosixFiles::ListSubfolders(std::string_view folder, std::vector<std::string>& names) {
  names.clear();
  const auto posixPath = Located(folder);
  if (!posixPath) return kErrorPathNotFound;
  FolderReader reader;
  if (const Status opened = reader.Open(*posixPath); opened != kErrorSuccess) return opened;
  while (const dirent* entry = reader.Next()) {
    // The entry's type saves a stat for all but links and file systems that do not tell it.
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      isFolder = ::fstatat(reader.Descriptor(), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
    if (isFolder) names.push_back(ToWindowsName(entry->d_name));
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return NameOrder(a, b); });
  return kErrorSuccess;
}

std::string PosixFiles::FindNormalFile(std::string_view path) {
  const auto posixPath = Located(path);
  if (!posixPath) return {};
  struct stat info {};
  bool isLink = false;
  if (!StatEntry(AT_FDCWD, posixPath->c_str(), info, isLink)) return {};
  const auto name = BaseName(*posixPath);
  const auto attributes = AttributesOf(name, info, isLink);
  constexpr auto kNotNormal = kFileAttributeHidden | kFileAttributeSystem | kFileAttributeDirectory;
  return (attributes & kNotNormal) == 0 ? ToWindowsName(name) : std::string();
}

std::string PosixFiles::ProgramFolder() {
  char target[PATH_MAX];
  const ssize_t length = ::readlink(executablePath_.c_str(), target, sizeof target - 1);
  std::string executable = length > 0 ? std::string(target, static_cast<std::size_t>(length)) : executablePath_;
  const auto cut = executable.find_last_of('/');
  const std::string folder = cut == std::string::npos || cut == 0 ? "/" : executable.substr(0, cut);
  return ToDrivePath(drives_, folder);
}

}  // namespace marvesk::platform::posix
