#include "platform/posix/posix_commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

namespace marvesk::platform::posix {
namespace {

constexpr std::string_view kRemoveCommand = "cmd /c rd /s /q \\\\.\\";
constexpr std::string_view kRemovedFolder = "\\autorun.inf";
constexpr char kRemovedName[] = "autorun.inf";

// The exit codes rd leaves.
constexpr int kExitRemoved = 0;
constexpr int kExitIncomplete = 1;
constexpr int kExitNotFound = 2;

// The child lists each folder level into a buffer of its own, made before the fork (after it,
// in a process with threads, nothing may allocate). A tree deeper than that is left in place.
constexpr std::size_t kListingBytes = 4096;
constexpr std::size_t kDeepestLevel = 256;
constexpr int kPassesPerFolder = 8;

// The drive letter of the one command line carried out, or 0 for any other.
char RemovedDriveOf(std::string_view line) {
  if (line.size() != kRemoveCommand.size() + 2 + kRemovedFolder.size()) return 0;
  if (line.substr(0, kRemoveCommand.size()) != kRemoveCommand) return 0;
  const char letter = line[kRemoveCommand.size()];
  const bool isLetter = (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
  if (!isLetter || line[kRemoveCommand.size() + 1] != ':') return 0;
  return line.substr(kRemoveCommand.size() + 2) == kRemovedFolder ? letter : 0;
}

// ---- The removal, in the child: async-signal-safe calls only. ----

struct Device {
  unsigned major = 0;
  unsigned minor = 0;
};

bool DeviceOf(int folder, Device& device) {
  struct statx facts {};
  if (::statx(folder, "", AT_EMPTY_PATH, STATX_TYPE, &facts) != 0) return false;
  device = {facts.stx_dev_major, facts.stx_dev_minor};
  return true;
}

// An open folder that belongs to the tree: on the volume's device, and not the root of another
// mount (rd removes a mounted folder's link, never the volume behind it).
bool OnVolume(int folder, const Device& volume) {
  struct statx facts {};
  if (::statx(folder, "", AT_EMPTY_PATH, STATX_TYPE, &facts) != 0) return false;
  if ((facts.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (facts.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
    return false;
  }
  return facts.stx_dev_major == volume.major && facts.stx_dev_minor == volume.minor;
}

bool IsDots(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

bool Gone(int result) { return result == 0 || errno == ENOENT; }

bool EmptyFolder(int folder, const Device& volume, char* listings, std::size_t level);

// Removes one entry of an open folder; true when it is gone. The entry is opened as a folder
// only if it is one itself: a symbolic link is never followed, only removed.
bool RemoveEntry(int parent, const char* name, const Device& volume, char* listings, std::size_t level) {
  const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (folder < 0) {
    if (errno == ENOENT) return true;
    if (errno == ENOTDIR || errno == ELOOP) return Gone(::unlinkat(parent, name, 0));
    // A folder that cannot be listed can only go when it is empty.
    return Gone(::unlinkat(parent, name, AT_REMOVEDIR));
  }
  const bool inTree = OnVolume(folder, volume);
  if (inTree) EmptyFolder(folder, volume, listings, level + 1);
  ::close(folder);
  return inTree && Gone(::unlinkat(parent, name, AT_REMOVEDIR));
}

// Removes everything in an open folder; true when it is empty. A folder read while entries go
// may skip some, so it is read again until a pass finds nothing, or removes nothing more (or,
// with something adding entries all the while, a few passes have not emptied it).
bool EmptyFolder(int folder, const Device& volume, char* listings, std::size_t level) {
  if (level >= kDeepestLevel) return false;
  char* listing = listings + level * kListingBytes;
  for (int pass = 0; pass < kPassesPerFolder; ++pass) {
    bool sawEntries = false;
    bool removedAny = false;
    for (;;) {
      const ssize_t got = ::getdents64(folder, listing, kListingBytes);
      if (got < 0) return false;
      if (got == 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(listing + at);
        at += entry->d_reclen;
        if (IsDots(entry->d_name)) continue;
        sawEntries = true;
        if (RemoveEntry(folder, entry->d_name, volume, listings, level)) removedAny = true;
      }
    }
    if (!sawEntries) return true;
    if (!removedAny || ::lseek(folder, 0, SEEK_SET) != 0) return false;
  }
  return false;
}

// rd /s /q on <root>/autorun.inf: a folder goes with everything in it, a link named so goes
// alone, a file named so stays (rd takes folders only).
[[noreturn]] void RemoveTreeAndExit(const char* root, char* listings) {
  const int volumeRoot = ::open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Device volume;
  if (volumeRoot < 0 || !DeviceOf(volumeRoot, volume)) ::_exit(kExitNotFound);

  const int target = ::openat(volumeRoot, kRemovedName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (target < 0) {
    if (errno == ENOENT) ::_exit(kExitNotFound);
    struct stat facts {};
    const bool isLink = ::fstatat(volumeRoot, kRemovedName, &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(facts.st_mode);
    ::_exit(isLink && Gone(::unlinkat(volumeRoot, kRemovedName, 0)) ? kExitRemoved : kExitIncomplete);
  }
  const bool inTree = OnVolume(target, volume);
  if (inTree) EmptyFolder(target, volume, listings, 0);
  ::close(target);
  ::_exit(inTree && Gone(::unlinkat(volumeRoot, kRemovedName, AT_REMOVEDIR)) ? kExitRemoved : kExitIncomplete);
}

// ---- The parent's side. ----

// A descriptor that becomes readable when the child ends, or -1 where the kernel offers none.
int PidFdOf(pid_t child) {
  const long descriptor = ::syscall(SYS_pidfd_open, child, 0);
  return descriptor < 0 ? -1 : static_cast<int>(descriptor);
}

// Reaps the child if it has ended, looking again for up to timeoutMs.
bool Reaped(pid_t child, int timeoutMs) {
  for (int waited = 0;; waited += 2) {
    int status = 0;
    const pid_t got = ::waitpid(child, &status, WNOHANG);
    if (got == child) return true;
    // Reaped already by someone else (a SIGCHLD set to be ignored): it has ended all the same.
    if (got < 0 && errno == ECHILD) return true;
    if (got < 0 && errno == EINTR) continue;
    if (waited >= timeoutMs) return false;
    const timespec pause{0, 2'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace

PosixCommands::~PosixCommands() {
  while (!children_.empty()) Release(children_.begin()->first);
}

Status PosixCommands::Start(std::string_view commandLine, int, CommandHandle& started) {
  started = 0;
  ReapReleased();
  // No interpreter here takes any other command line.
  const char letter = RemovedDriveOf(commandLine);
  if (letter == 0) return kErrorFileNotFound;
  const auto volume = VolumeOf(drives_, letter);
  if (!volume) return kErrorPathNotFound;
  if (!volume->ready) return kErrorNotReady;

  const std::string root = volume->root;
  const std::unique_ptr<char[]> listings(new char[kDeepestLevel * kListingBytes]);
  const pid_t child = ::fork();
  if (child < 0) return kErrorNotEnoughMemory;
  if (child == 0) RemoveTreeAndExit(root.c_str(), listings.get());

  started = next_++;
  children_.emplace(started, Child{child, PidFdOf(child), false});
  return kErrorSuccess;
}

bool PosixCommands::WaitForEnd(CommandHandle started, int timeoutMs) {
  ReapReleased();
  const auto found = children_.find(started);
  if (found == children_.end()) return true;
  Child& child = found->second;
  if (child.ended) return true;
  timeoutMs = std::max(timeoutMs, 0);
  if (child.pidfd >= 0) {
    pollfd ended{child.pidfd, POLLIN, 0};
    while (::poll(&ended, 1, timeoutMs) < 0 && errno == EINTR) {
    }
    child.ended = Reaped(child.pid, 0);
  } else {
    child.ended = Reaped(child.pid, timeoutMs);
  }
  return child.ended;
}

void PosixCommands::Release(CommandHandle started) {
  const auto found = children_.find(started);
  if (found == children_.end()) return;
  const Child child = found->second;
  children_.erase(found);
  if (child.pidfd >= 0) ::close(child.pidfd);
  if (!child.ended && !Reaped(child.pid, 0)) released_.push_back(child.pid);
}

void PosixCommands::ReapReleased() {
  released_.erase(std::remove_if(released_.begin(), released_.end(), [](int pid) { return Reaped(pid, 0); }),
                  released_.end());
}

}  // namespace marvesk::platform::posix
