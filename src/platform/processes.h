#pragma once
// The running processes, as toolhelp and psapi offer them. Texts are UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace marvesk::platform {

struct ProcessEntry {
  std::uint32_t processId = 0;
  std::string exeFile;  // szExeFile up to its first null: the executable's file name
  // When the process started, in the system's own units (Windows: its creation time; Linux: the
  // clock ticks after boot that /proc gives). With the identifier it names this one process,
  // since identifiers are reused. None when it cannot be read; such an entry cannot be ended.
  std::optional<std::uint64_t> startTime;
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
  // its start time checked against startTime on that handle, then TerminateProcess on the same
  // handle. kErrorInvalidParameter (as OpenProcess reports an identifier with no process) when
  // the process has gone or its identifier now belongs to another, which is left untouched;
  // kErrorAccessDenied when it may not be ended. A backend that cannot hand over an exit code
  // ends the process all the same.
  virtual Status Terminate(std::uint32_t processId, std::uint64_t startTime, std::uint32_t exitCode) = 0;
};

}  // namespace marvesk::platform
