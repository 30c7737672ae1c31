#pragma once
// Processes on Linux, read from /proc: the command name is the process's name, the target of its
// exe link (in drive form) its main module's path, and SIGKILL ends it. What /proc refuses is
// what Windows would refuse.

#include <optional>
#include <string>

#include "platform/posix/drive_table.h"
#include "platform/processes.h"

namespace marvesk::platform::posix {

class PosixProcesses final : public Processes {
 public:
  // procRoot: where the process table is read; tests hand in a tree laid out like /proc. Ending
  // a process always acts on the system's processes.
  explicit PosixProcesses(const DriveTable& drives, std::string procRoot = "/proc");

  bool Snapshot(std::vector<ProcessEntry>& entries) override;
  bool MainModulePath(std::uint32_t processId, std::string& path) override;
  bool Terminate(std::uint32_t processId, std::uint32_t exitCode) override;

 private:
  const DriveTable& drives_;
  std::string procRoot_;
  // The drive table as of the last snapshot, so that the paths of one snapshot's processes
  // read the mount table once rather than once per process.
  std::optional<FixedDriveTable> snapshotDrives_;
};

}  // namespace marvesk::platform::posix
