#pragma once
// The running processes, as toolhelp and psapi offer them. Texts are UTF-8.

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

  // CreateToolhelp32Snapshot(TH32CS_SNAPALL, 0) and Process32First/Next, in the order the system
  // delivers them. False, with no entries, when no snapshot could be taken.
  virtual bool Snapshot(std::vector<ProcessEntry>& entries) = 0;

  // OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ), EnumProcessModules and
  // GetModuleFileNameExA on the first module: false when any step fails. The path is in drive form.
  virtual bool MainModulePath(std::uint32_t processId, std::string& path) = 0;

  // OpenProcess(PROCESS_ALL_ACCESS) and TerminateProcess: false when either fails. A backend
  // that cannot hand over an exit code ends the process all the same.
  virtual bool Terminate(std::uint32_t processId, std::uint32_t exitCode) = 0;
};

}  // namespace marvesk::platform
