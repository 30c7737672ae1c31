#include "platform/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/posix/file_facts.h"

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

// stat that falls back to the link itself when a symbolic link leads nowhere.
bool StatEntry(int folder, const char* name, struct stat& info, bool& isLink) {
  struct stat own {};
  if (::fstatat(folder, name, &own, AT_SYMLINK_NOFOLLOW) != 0) return false;
  isLink = S_ISLNK(own.st_mode);
  if (!isLink || ::fstatat(folder, name, &info, 0) != 0) info = own;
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

std::uint32_t PosixFiles::GetAttributes(std::string_view path) {
  const auto posixPath = ToPosixPath(drives_, path);
  if (!posixPath) return kInvalidFileAttributes;
  struct stat info {};
  bool isLink = false;
  if (!StatEntry(AT_FDCWD, posixPath->c_str(), info, isLink)) return kInvalidFileAttributes;
  return AttributesOf(BaseName(*posixPath), info, isLink);
}

Status PosixFiles::GetFacts(std::string_view path, FileFacts& facts) {
  const auto posixPath = ToPosixPath(drives_, path);
  if (!posixPath) return kErrorPathNotFound;
  struct stat info {};
  if (::stat(posixPath->c_str(), &info) != 0) return StatusOfErrno(errno);
  facts = FactsOf(info);
  return kErrorSuccess;
}

Status PosixFiles::ListFolder(std::string_view folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  const auto posixPath = ToPosixPath(drives_, folder);
  if (!posixPath) return kErrorPathNotFound;
  FolderReader reader;
  if (const Status opened = reader.Open(*posixPath); opened != kErrorSuccess) return opened;
  while (const dirent* entry = reader.Next()) {
    struct stat info {};
    bool isLink = false;
    // An entry removed since the listing began is simply not there.
    if (!StatEntry(reader.Descriptor(), entry->d_name, info, isLink)) continue;
    entries.push_back({entry->d_name, AttributesOf(entry->d_name, info, isLink), FactsOf(info)});
  }
  std::sort(entries.begin(), entries.end(), EntryOrder);
  return kErrorSuccess;
}

Status PosixFiles::ListSubfolders(std::string_view folder, std::vector<std::string>& names) {
  names.clear();
  const auto posixPath = ToPosixPath(drives_, folder);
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
    if (isFolder) names.emplace_back(entry->d_name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return NameOrder(a, b); });
  return kErrorSuccess;
}

std::string PosixFiles::FindNormalFile(std::string_view path) {
  const auto posixPath = ToPosixPath(drives_, path);
  if (!posixPath) return {};
  struct stat info {};
  bool isLink = false;
  if (!StatEntry(AT_FDCWD, posixPath->c_str(), info, isLink)) return {};
  const auto name = BaseName(*posixPath);
  const auto attributes = AttributesOf(name, info, isLink);
  constexpr auto kNotNormal = kFileAttributeHidden | kFileAttributeSystem | kFileAttributeDirectory;
  return (attributes & kNotNormal) == 0 ? std::string(name) : std::string();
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
