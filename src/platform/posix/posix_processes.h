#pragma once
// Processes on Linux, read from /proc: the file name of the exe link's target is the process's
// name, that target (in drive form) its main module's path, the start time in its stat its
// creation time, the inode of a process descriptor (pidfs, Linux 6.9 and later) a number it alone
// is ever given, and SIGKILL through a process descriptor ends it. What /proc refuses is what
// Windows would refuse.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/posix/drive_table.h"
#include "platform/processes.h"

namespace marvesk::platform::posix {

// What the tables need of /proc/PID/stat.
struct ProcessStatus {
  std::string commandName;     // the kernel's, at most 15 characters for a user's process
  std::uint64_t startTime = 0;  // clock ticks after boot
};

// The fields of a stat line, or none when it is not one.
std::optional<ProcessStatus> ParseProcessStatus(std::string_view stat);

class PosixProcesses final : public Processes {
 public:
  // procRoot: where the process table is read; tests hand in a tree laid out like /proc (which
  // gives no unique numbers) or a /proc of their own. Ending a process always acts on the
  // system's processes (checked against the table's start time).
  explicit PosixProcesses(const DriveTable& drives, std::string procRoot = "/proc");

  bool Snapshot(std::vector<ProcessEntry>& entries) override;
  bool MainModulePath(std::uint32_t processId, std::string& path) override;
  Status Terminate(std::uint32_t processId, const ProcessIdentity& identity, std::uint32_t exitCode) override;

 private:
  const DriveTable& drives_;
  std::string procRoot_;
  // The drive table as of the last snapshot, so that the paths of one snapshot's processes
  // read the mount table once rather than once per process.
  std::optional<FixedDriveTable> snapshotDrives_;
  // The executables the last snapshot read (none where they could not be read), each handed
  // once to the first MainModulePath that asks for its process: so a row's path is that of the
  // very process the snapshot listed, not of one that took its number since, and it is read
  // once rather than twice.
  std::unordered_map<std::uint32_t, std::optional<std::string>> snapshotModules_;
};

}  // namespace marvesk::platform::posix
