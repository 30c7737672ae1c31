#include "platform/posix/folder_walk.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

namespace marvesk::platform::posix {
namespace {

std::string UserName(uid_t user) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(4096);
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->pw_name;
  return std::to_string(user);
}

// Why a folder root would write through is not safe, or empty.
std::string Unsafe(const struct stat& info, bool last) {
  if (info.st_uid != 0) return "belongs to user " + UserName(info.st_uid);
  const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (othersWrite && (last || (info.st_mode & S_ISVTX) == 0)) return "may be changed by others";
  return {};
}

}  // namespace

std::string AbsoluteFolder(std::string path) {
  if (!path.empty() && path.front() != '/') {
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) != nullptr) path = std::string(here) + "/" + path;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

FolderWalk::FolderWalk(const std::string& path, bool strict, Missing missing) {
  if (path.empty() || path.front() != '/') {
    error_ = EINVAL;
    return;
  }
  std::vector<std::string> names;
  for (std::size_t start = 1; start <= path.size();) {
    const auto cut = std::min(path.find('/', start), path.size());
    if (cut > start) {
      const std::string name = path.substr(start, cut - start);
      if (name != ".") names.push_back(name);
    }
    start = cut + 1;
  }

  // Only root's walk refuses links: a user's own path may well pass through one (a home folder
  // that is a link), and nothing of another user's is at stake there.
  const int follow = strict ? O_NOFOLLOW : 0;
  int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string walked = "/";
  for (std::size_t index = 0; fd >= 0; ++index) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      error_ = errno;
      break;
    }
    if (strict) {
      if (auto why = Unsafe(info, index == names.size()); !why.empty()) {
        fault_ = walked + " " + why;
        break;
      }
    }
    if (index == names.size()) {
      fd_ = fd;
      return;
    }
    const std::string& name = names[index];
    walked += (walked.size() > 1 ? "/" : "") + name;
    int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | follow | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && missing == Missing::Create) {
      // Readable by everyone whatever the umask; made only now that its parent passed.
      if (::mkdirat(fd, name.c_str(), 0755) == 0) {
        next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | follow | O_CLOEXEC);
        if (next >= 0) ::fchmod(next, 0755);
      } else if (errno == EEXIST) {
        next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | follow | O_CLOEXEC);
      }
    }
    if (next < 0) {
      const int error = errno;
      struct stat entry {};
      if (strict && (error == ELOOP || error == ENOTDIR) &&
          ::fstatat(fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
        fault_ = walked + (S_ISLNK(entry.st_mode) ? " is a link" : " is not a folder");
      } else {
        error_ = error;
      }
    }
    ::close(fd);
    fd = next;
  }
  if (fd >= 0) ::close(fd);
  if (fault_.empty() && error_ == 0) error_ = EIO;
}

FolderWalk::~FolderWalk() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace marvesk::platform::posix
