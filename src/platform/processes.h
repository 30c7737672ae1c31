#pragma once
// The running processes, as toolhelp and psapi offer them. Texts are UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace marvesk::platform {

// What names one process for as long as it lives, since identifiers are reused once a process
// has gone. The start time is the system's own (Windows: the creation time; Linux: the clock
// ticks of 10 ms after boot that /proc gives), and two processes that take one identifier within
// one tick share it; the unique number, where the system gives one (Linux 6.9 and later: the
// inode of a process descriptor), is never given to another process.
struct ProcessIdentity {
  std::uint64_t startTime = 0;
  std::optional<std::uint64_t> uniqueNumber = std::nullopt;

  friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

struct ProcessEntry {
  std::uint32_t processId = 0;
  std::string exeFile;  // szExeFile up to its first null: the executable's file name
  // Taken as the entry was read; none when it cannot be read. Such an entry cannot be ended.
  std::optional<ProcessIdentity> identity = std::nullopt;
};

class Processes {
 public:
  virtual ~Processes() = default;

  // CreateToolhelp32Snapshot(TH32CS_SNAPALL, 0) and Process32First/Next, in the order the system
  // delivers them, with each process's start time. False, with no entries, when no snapshot
  // could be taken.
  virtual bool Snapshot(std::vector<ProcessEntry>& entries) = 0;

  // OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ), EnumProcessModules and
  // GetModuleFileNameExA on the first module: false when any step fails. The path is in drive form.
  virtual bool MainModulePath(std::uint32_t processId, std::string& path) = 0;

  // Ends the process an entry of a snapshot named, and no other: OpenProcess(PROCESS_ALL_ACCESS),
  // its identity checked on that handle (the unique number where the entry has one, and the
  // start time), then TerminateProcess on the same handle. kErrorInvalidParameter (as
  // OpenProcess reports an identifier with no process) when the process has gone or its
  // identifier now belongs to another, which is left untouched; kErrorAccessDenied when it may
  // not be ended. A backend that cannot hand over an exit code ends the process all the same.
  virtual Status Terminate(std::uint32_t processId, const ProcessIdentity& identity, std::uint32_t exitCode) = 0;
};

}  // namespace marvesk::platform
