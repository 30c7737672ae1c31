#pragma once
// The running processes, as toolhelp and psapi offer them.

#include <cstdint>
#include <string>
#include <vector>

namespace marvesk::platform {

struct ProcessEntry {
  std::uint32_t processId = 0;
  std::string exeFile;  // szExeFile up to its first null
};

class Processes {
 public:
  virtual ~Processes() = default;

  // CreateToolhelp32Snapshot and Process32First/Next: false when no snapshot could be taken.
  virtual bool Snapshot(std::vector<ProcessEntry>& entries) = 0;

  // OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ), EnumProcessModules and
  // GetModuleFileNameExA on the first module: false when any step fails. The path is in drive form.
  virtual bool MainModulePath(std::uint32_t processId, std::string& path) = 0;

  // OpenProcess(PROCESS_ALL_ACCESS) and TerminateProcess: false when either fails.
  virtual bool Terminate(std::uint32_t processId, std::uint32_t exitCode) = 0;
};

}  // namespace marvesk::platform
