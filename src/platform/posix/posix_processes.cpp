#include "platform/posix/posix_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <string_view>

namespace marvesk::platform::posix {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// A process folder's name: its identifier in decimal.
bool ParseProcessId(std::string_view name, std::uint32_t& processId) {
  if (name.empty() || name.size() > 10) return false;
  std::uint64_t value = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return false;
  processId = static_cast<std::uint32_t>(value);
  return true;
}

// Every later read of the process goes through its folder, so that all of them concern the one
// process even if its identifier is reused meanwhile.
int OpenProcessFolder(int parent, const char* name) {
  return ::openat(parent, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool Vanished(int error) { return error == ENOENT || error == ESRCH; }

constexpr unsigned long kProcMagic = 0x9FA0;    // PROC_SUPER_MAGIC
constexpr unsigned long kPidFsMagic = 0x50494446;  // PID_FS_MAGIC

// A process descriptor for whichever process has the number now; invalid with errno set when
// there is none (ENOSYS: a kernel before 5.3).
int OpenProcessDescriptor(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Whether process descriptors live on pidfs (Linux 6.9 and later, 64-bit), where each has an
// inode that no other process of this boot is given; older kernels give all descriptors one
// inode, which names no process. A property of the kernel, so asked once.
bool DescriptorsHaveUniqueInodes() {
  static const bool unique = [] {
    if constexpr (sizeof(void*) < 8) return false;  // 32-bit pidfs inodes are reused
    const int own = OpenProcessDescriptor(::getpid());
    if (own < 0) return false;
    struct statfs fileSystem {};
    const bool onPidFs =
        ::fstatfs(own, &fileSystem) == 0 && static_cast<unsigned long>(fileSystem.f_type) == kPidFsMagic;
    ::close(own);
    return onPidFs;
  }();
  return unique;
}

// The never-reused number of the process a descriptor holds; none where the kernel has none.
std::optional<std::uint64_t> UniqueNumberOf(int descriptor) {
  struct stat facts {};
  if (!DescriptorsHaveUniqueInodes() || ::fstat(descriptor, &facts) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(facts.st_ino);
}

// Whether the process table read is the system's own, whose numbers name processes to the kernel.
bool IsProcessTable(int folder) {
  struct statfs fileSystem {};
  return ::fstatfs(folder, &fileSystem) == 0 && static_cast<unsigned long>(fileSystem.f_type) == kProcMagic;
}

// A small file of the process folder: whole, or its first limit bytes and a little more.
bool ReadSmallFile(int folder, const char* name, std::string& content, std::size_t limit = 4096) {
  Descriptor file(::openat(folder, name, O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return false;
  content.clear();
  char buffer[1024];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 0) return true;
    content.append(buffer, static_cast<std::size_t>(count));
    if (content.size() >= limit) return true;
  }
}

}  // namespace

std::optional<ProcessStatus> ParseProcessStatus(std::string_view stat) {
  // "pid (comm) state ppid ... starttime ...": the command name may itself hold blanks and
  // parentheses, so it ends at the last ")"; the start time is the 20th field after it.
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  ProcessStatus status;
  status.commandName = std::string(stat.substr(open + 1, close - open - 1));
  std::string_view rest = stat.substr(close + 1);
  for (int field = 0; field < 20; ++field) {
    const auto begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(begin);
    const auto length = std::min(rest.find_first_of(" \n"), rest.size());
    if (field == 19) {
      std::uint64_t value = 0;
      const auto [end, error] = std::from_chars(rest.data(), rest.data() + length, value);
      if (error != std::errc() || end != rest.data() + length) return std::nullopt;
      status.startTime = value;
      return status;
    }
    rest.remove_prefix(length);
  }
  return std::nullopt;
}

namespace {

// errno tells why not, when not: a status that cannot be parsed has not vanished.
std::optional<ProcessStatus> ReadStatus(int folder) {
  std::string stat;
  if (!ReadSmallFile(folder, "stat", stat)) return std::nullopt;
  auto status = ParseProcessStatus(stat);
  if (!status) errno = EIO;
  return status;
}

bool ReadLink(int folder, const char* name, std::string& target) {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    const ssize_t count = ::readlinkat(folder, name, buffer.data(), buffer.size());
    if (count < 0) return false;
    if (static_cast<std::size_t>(count) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(count));
      target = std::move(buffer);
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// "exe": the program's file. The kernel marks a file removed or replaced since the start with
// " (deleted)"; Windows would still name the file the module was loaded from, so the mark goes,
// unless a file of that very name is the running program.
bool ReadExecutable(int folder, std::string& path) {
  if (!ReadLink(folder, "exe", path)) return false;
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() && std::string_view(path).substr(path.size() - kDeleted.size()) == kDeleted) {
    struct stat running {}, named {};
    const bool literal = ::fstatat(folder, "exe", &running, 0) == 0 && ::stat(path.c_str(), &named) == 0 &&
                         running.st_dev == named.st_dev && running.st_ino == named.st_ino;
    if (!literal) path.resize(path.size() - kDeleted.size());
  }
  return !path.empty() && path.front() == '/';
}

// The kernel cuts a command name to this many characters.
constexpr std::size_t kCommandNameLimit = 15;

// A process's name where its executable cannot be read (another user's process, a kernel
// thread): the command name; when the kernel has cut it, the first argument's base name if that
// carries it on.
std::string CommandName(int folder, const std::optional<ProcessStatus>& status) {
  if (!status) return {};
  std::string name = status->commandName;
  std::string commandLine;
  if (name.size() == kCommandNameLimit && ReadSmallFile(folder, "cmdline", commandLine, PATH_MAX)) {
    std::string_view first(commandLine.c_str());
    first.remove_prefix(first.rfind('/') + 1);  // npos + 1 is 0: no folder part
    if (first.size() > name.size() && first.starts_with(name)) name = first;
  }
  return name;
}

}  // namespace

PosixProcesses::PosixProcesses(const DriveTable& drives, std::string procRoot)
    : drives_(drives), procRoot_(std::move(procRoot)) {}

bool PosixProcesses::Snapshot(std::vector<ProcessEntry>& entries) {
  entries.clear();
  snapshotModules_.clear();
  snapshotDrives_.emplace(drives_.Volumes());
  const int rootFd = ::open(procRoot_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) return false;
  DIR* root = ::fdopendir(rootFd);
  if (root == nullptr) {
    ::close(rootFd);
    return false;
  }
  const bool processTable = IsProcessTable(rootFd);
  while (const dirent* entry = ::readdir(root)) {
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    ProcessEntry process;
    if (!ParseProcessId(entry->d_name, process.processId)) continue;
    Descriptor folder(OpenProcessFolder(rootFd, entry->d_name));
    if (folder.valid()) {
      // The descriptor is opened after the folder and before the status is read through it: a
      // folder reads only while its own process lives, so a status read shows that this process
      // held the number when the descriptor was opened, and the descriptor's number is its own.
      std::optional<std::uint64_t> uniqueNumber;
      if (processTable && DescriptorsHaveUniqueInodes() && process.processId <= static_cast<std::uint32_t>(INT_MAX)) {
        const Descriptor handle(OpenProcessDescriptor(static_cast<pid_t>(process.processId)));
        if (handle.valid()) uniqueNumber = UniqueNumberOf(handle.get());
      }
      const auto status = ReadStatus(folder.get());
      // A process that ended since the listing is not in the snapshot; one whose status is
      // withheld still is, without a name or an identity.
      if (!status && Vanished(errno)) continue;
      if (status) process.identity = ProcessIdentity{status->startTime, uniqueNumber};
      // Named as Windows names a process: by its executable's file name.
      std::string executable;
      if (ReadExecutable(folder.get(), executable)) {
        process.exeFile = executable.substr(executable.rfind('/') + 1);
        snapshotModules_.insert_or_assign(process.processId, std::move(executable));
      } else {
        process.exeFile = CommandName(folder.get(), status);
        snapshotModules_.insert_or_assign(process.processId, std::nullopt);
      }
    } else if (Vanished(errno)) {
      continue;
    }
    entries.push_back(std::move(process));
  }
  ::closedir(root);
  return true;
}

bool PosixProcesses::MainModulePath(std::uint32_t processId, std::string& path) {
  std::string target;
  if (const auto read = snapshotModules_.find(processId); read != snapshotModules_.end()) {
    const bool found = read->second.has_value();
    if (found) target = std::move(*read->second);
    snapshotModules_.erase(read);
    if (!found) return false;
  } else {
    const std::string folderPath = procRoot_ + '/' + std::to_string(processId);
    Descriptor folder(OpenProcessFolder(AT_FDCWD, folderPath.c_str()));
    if (!folder.valid() || !ReadExecutable(folder.get(), target)) return false;
  }
  path = snapshotDrives_ ? ToDrivePath(*snapshotDrives_, target) : ToDrivePath(drives_, target);
  return !path.empty();
}

Status PosixProcesses::Terminate(std::uint32_t processId, const ProcessIdentity& identity, std::uint32_t /*exitCode*/) {
  // kill() would read 0 as this process group and a negative number as a group or every
  // process; neither is a process identifier.
  if (processId == 0 || processId > static_cast<std::uint32_t>(INT_MAX)) return kErrorInvalidParameter;
  const auto pid = static_cast<pid_t>(processId);
  // The descriptor holds on to whichever process has the number now, and the signal goes
  // through it, to that process alone. Its never-reused number, where the listing took one,
  // tells whether it is the listed process. The start time alone cannot: a process that took
  // the number within the same clock tick has the listed start time too.
  Descriptor handle(OpenProcessDescriptor(pid));
  // Kernels before 5.3 have no process descriptors: there the check just precedes kill().
  const bool withoutDescriptor = !handle.valid() && errno == ENOSYS;
  if (!handle.valid() && !withoutDescriptor) {
    return errno == ESRCH || errno == EINVAL ? kErrorInvalidParameter : kErrorAccessDenied;
  }
  if (identity.uniqueNumber && (withoutDescriptor || UniqueNumberOf(handle.get()) != identity.uniqueNumber)) {
    return kErrorInvalidParameter;
  }
  const std::string folderPath = procRoot_ + '/' + std::to_string(processId);
  Descriptor folder(OpenProcessFolder(AT_FDCWD, folderPath.c_str()));
  const auto status = folder.valid() ? ReadStatus(folder.get()) : std::nullopt;
  if (!status || status->startTime != identity.startTime) return kErrorInvalidParameter;
  const long sent = withoutDescriptor ? ::kill(pid, SIGKILL)
                                      : ::syscall(SYS_pidfd_send_signal, handle.get(), SIGKILL, nullptr, 0);
  if (sent == 0) return kErrorSuccess;
  return errno == ESRCH ? kErrorInvalidParameter : kErrorAccessDenied;
}

}  // namespace marvesk::platform::posix
