#include "platform/posix/posix_commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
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

// The child reads folders into one buffer made before the fork (after it, in a process with
// threads, nothing may allocate through the C library); the folders on its way down and those
// it must leave are kept in memory it maps itself, so no depth is too deep.
constexpr std::size_t kListingBytes = 32768;
// A folder that others keep filling is given up after this many readings that removed something.
constexpr int kPassesPerFolder = 64;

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

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

// A stack of identities in memory mapped by the child itself, grown by remapping.
class IdentityStack {
 public:
  ~IdentityStack() {
    if (items_ != nullptr) ::munmap(items_, capacity_ * sizeof(Identity));
  }
  bool Push(const Identity& item) {
    if (size_ == capacity_ && !Grow()) return false;
    items_[size_++] = item;
    return true;
  }
  void Pop() { --size_; }
  std::size_t Size() const { return size_; }
  const Identity& operator[](std::size_t i) const { return items_[i]; }
  bool Holds(const Identity& item) const {
    for (std::size_t i = 0; i < size_; ++i) {
      if (items_[i] == item) return true;
    }
    return false;
  }

 private:
  bool Grow() {
    const std::size_t capacity = capacity_ == 0 ? 4096 : capacity_ * 2;
    void* grown = items_ == nullptr
                      ? ::mmap(nullptr, capacity * sizeof(Identity), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                      : ::mremap(items_, capacity_ * sizeof(Identity), capacity * sizeof(Identity), MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) return false;
    items_ = static_cast<Identity*>(grown);
    capacity_ = capacity;
    return true;
  }

  Identity* items_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// An open folder's identity, and whether it belongs to the tree: on the volume's device, and
// not the root of another mount (rd removes a mounted folder's link, never the volume behind it).
bool InTree(int folder, dev_t volume, Identity& identity) {
  struct statx facts {};
  if (::statx(folder, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO, &facts) != 0) return false;
  identity = {makedev(facts.stx_dev_major, facts.stx_dev_minor), static_cast<ino_t>(facts.stx_ino)};
  if ((facts.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (facts.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
    return false;
  }
  return identity.device == volume;
}

bool IsDots(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

bool Gone(int result) { return result == 0 || errno == ENOENT; }

int OpenFolder(int parent, const char* name) {
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

struct Removal {
  dev_t volume = 0;
  char* listing = nullptr;
  IdentityStack left;  // folders that cannot be emptied: passed over from then on
};

enum class Reading { Descend, Progress, Empty, Kept, Failed };

// One reading of an open folder: entries that are not folders (links among them) are removed;
// empty folders are removed; at the first folder that is not empty the reading stops to go
// down into it (child). Kept: everything still there must stay.
Reading ReadOnce(Removal& removal, int folder, int& child) {
  if (::lseek(folder, 0, SEEK_SET) != 0) return Reading::Failed;
  bool removed = false;
  bool kept = false;
  for (;;) {
    const ssize_t got = ::getdents64(folder, removal.listing, kListingBytes);
    if (got < 0) return Reading::Failed;
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(removal.listing + at);
      at += entry->d_reclen;
      if (IsDots(entry->d_name)) continue;
      const int opened = OpenFolder(folder, entry->d_name);
      if (opened < 0) {
        if (errno == ENOENT) continue;
        // Not a folder (a link is never followed), or a folder that cannot be listed and can
        // only go when it is empty.
        const int flags = (errno == ENOTDIR || errno == ELOOP) ? 0 : AT_REMOVEDIR;
        (Gone(::unlinkat(folder, entry->d_name, flags)) ? removed : kept) = true;
        continue;
      }
      Identity identity;
      if (!InTree(opened, removal.volume, identity) || removal.left.Holds(identity)) {
        ::close(opened);
        kept = true;
        continue;
      }
      if (Gone(::unlinkat(folder, entry->d_name, AT_REMOVEDIR))) {
        ::close(opened);
        removed = true;
        continue;
      }
      if (errno == ENOTEMPTY || errno == EEXIST) {
        child = opened;
        return Reading::Descend;
      }
      ::close(opened);
      kept = true;
    }
  }
  if (removed) return Reading::Progress;
  return kept ? Reading::Kept : Reading::Empty;
}

// Empties the open folder top and everything below it, one level at a time: a handful of
// descriptors at any depth. Going back up goes through "..", checked against the folder that
// was come from, so a folder moved away meanwhile never leads outside the tree. Takes top.
bool EmptyTree(Removal& removal, int top) {
  IdentityStack way;
  Identity identity;
  if (!InTree(top, removal.volume, identity) || !way.Push(identity)) {
    ::close(top);
    return false;
  }
  int current = top;
  int passes = 0;
  for (;;) {
    int child = -1;
    const Reading reading = ReadOnce(removal, current, child);
    if (reading == Reading::Descend) {
      Identity below;
      InTree(child, removal.volume, below);
      if (!way.Push(below)) {
        ::close(child);
        ::close(current);
        return false;
      }
      ::close(current);
      current = child;
      passes = 0;
      continue;
    }
    if (reading == Reading::Progress && ++passes < kPassesPerFolder) continue;
    const bool emptied = reading == Reading::Empty;
    if (way.Size() == 1) {
      ::close(current);
      return emptied;
    }
    // This folder is done with: its parent's next reading removes it, or passes it over.
    if (!emptied && !removal.left.Push(way[way.Size() - 1])) {
      ::close(current);
      return false;
    }
    const int parent = OpenFolder(current, "..");
    ::close(current);
    way.Pop();
    Identity above;
    if (parent < 0 || !InTree(parent, removal.volume, above) || !(above == way[way.Size() - 1])) {
      if (parent >= 0) ::close(parent);
      return false;
    }
    current = parent;
    passes = 0;
  }
}

bool IsRemovedName(const char* name) {
  std::size_t i = 0;
  for (; kRemovedName[i] != '\0'; ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kRemovedName[i]) return false;
  }
  return name[i] == '\0';
}

// The first name at the volume's root that spells autorun.inf in any case and is not a file
// and not among those already left; false when there is none.
bool NextSpelling(Removal& removal, int root, char (&name)[sizeof kRemovedName]) {
  if (::lseek(root, 0, SEEK_SET) != 0) return false;
  for (;;) {
    const ssize_t got = ::getdents64(root, removal.listing, kListingBytes);
    if (got <= 0) return false;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(removal.listing + at);
      at += entry->d_reclen;
      if (!IsRemovedName(entry->d_name)) continue;
      struct stat facts {};
      if (::fstatat(root, entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!S_ISDIR(facts.st_mode) && !S_ISLNK(facts.st_mode)) continue;  // rd takes folders only
      if (S_ISDIR(facts.st_mode) && removal.left.Holds({facts.st_dev, facts.st_ino})) continue;
      for (std::size_t i = 0; i < sizeof name; ++i) name[i] = entry->d_name[i];
      return true;
    }
  }
}

// rd /s /q on <root>/autorun.inf, where Windows would find the folder whatever the case of its
// name: every folder so named goes with everything in it, a link so named goes alone, a file
// so named stays.
[[noreturn]] void RemoveTreeAndExit(const char* root, char* listing) {
  const int volumeRoot = ::open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat rootFacts {};
  if (volumeRoot < 0 || ::fstat(volumeRoot, &rootFacts) != 0) ::_exit(kExitNotFound);
  Removal removal;
  removal.volume = rootFacts.st_dev;
  removal.listing = listing;

  bool found = false;
  bool whole = true;
  char name[sizeof kRemovedName] = {};
  while (NextSpelling(removal, volumeRoot, name)) {
    found = true;
    const int target = OpenFolder(volumeRoot, name);
    if (target < 0) {
      // A link so named: only the link goes.
      if (!Gone(::unlinkat(volumeRoot, name, 0))) ::_exit(kExitIncomplete);
      continue;
    }
    struct stat facts {};
    ::fstat(target, &facts);
    const bool emptied = EmptyTree(removal, target);
    if (!emptied || !Gone(::unlinkat(volumeRoot, name, AT_REMOVEDIR))) {
      whole = false;
      if (!removal.left.Push({facts.st_dev, facts.st_ino})) ::_exit(kExitIncomplete);
    }
  }
  if (!found) ::_exit(kExitNotFound);
  ::_exit(whole ? kExitRemoved : kExitIncomplete);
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
  const std::unique_ptr<char[]> listing(new char[kListingBytes]);
  const pid_t child = ::fork();
  if (child < 0) return kErrorNotEnoughMemory;
  if (child == 0) RemoveTreeAndExit(root.c_str(), listing.get());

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
