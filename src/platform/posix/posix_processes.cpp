#include "platform/posix/posix_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// "comm": the command name and a newline. Kernel threads may have names longer than the 15
// characters of a user task.
bool ReadCommandName(int folder, std::string& name) {
  Descriptor file(::openat(folder, "comm", O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return false;
  name.clear();
  char buffer[256];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 0) break;
    name.append(buffer, static_cast<std::size_t>(count));
  }
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return true;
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

}  // namespace

PosixProcesses::PosixProcesses(const DriveTable& drives, std::string procRoot)
    : drives_(drives), procRoot_(std::move(procRoot)) {}

bool PosixProcesses::Snapshot(std::vector<ProcessEntry>& entries) {
  entries.clear();
  snapshotDrives_.emplace(drives_.Volumes());
  const int rootFd = ::open(procRoot_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) return false;
  DIR* root = ::fdopendir(rootFd);
  if (root == nullptr) {
    ::close(rootFd);
    return false;
  }
  while (const dirent* entry = ::readdir(root)) {
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    ProcessEntry process;
    if (!ParseProcessId(entry->d_name, process.processId)) continue;
    Descriptor folder(OpenProcessFolder(rootFd, entry->d_name));
    if (!folder.valid()) {
      if (Vanished(errno)) continue;
    } else if (!ReadCommandName(folder.get(), process.exeFile)) {
      // A process that ended since the listing is not in the snapshot; one whose name is
      // withheld still is, without a name.
      if (Vanished(errno)) continue;
      process.exeFile.clear();
    }
    entries.push_back(std::move(process));
  }
  ::closedir(root);
  return true;
}

bool PosixProcesses::MainModulePath(std::uint32_t processId, std::string& path) {
  const std::string folderPath = procRoot_ + '/' + std::to_string(processId);
  Descriptor folder(OpenProcessFolder(AT_FDCWD, folderPath.c_str()));
  std::string target;
  if (!folder.valid() || !ReadExecutable(folder.get(), target)) return false;
  path = snapshotDrives_ ? ToDrivePath(*snapshotDrives_, target) : ToDrivePath(drives_, target);
  return !path.empty();
}

bool PosixProcesses::Terminate(std::uint32_t processId, std::uint32_t /*exitCode*/) {
  // kill() reads 0 as this process group and a negative number as a group or every process;
  // neither is a process identifier.
  if (processId == 0 || processId > static_cast<std::uint32_t>(INT_MAX)) return false;
  return ::kill(static_cast<pid_t>(processId), SIGKILL) == 0;
}

}  // namespace marvesk::platform::posix
