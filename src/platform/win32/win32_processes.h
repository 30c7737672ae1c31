#pragma once
// Processes through toolhelp (kernel32) and psapi, in their single-byte forms.

#include "platform/processes.h"

namespace marvesk::platform::win32 {

class Win32Processes final : public Processes {
 public:
  bool Snapshot(std::vector<ProcessEntry>& entries) override;
  bool MainModulePath(std::uint32_t processId, std::string& path) override;
  Status Terminate(std::uint32_t processId, const ProcessIdentity& identity, std::uint32_t exitCode) override;
};

}  // namespace marvesk::platform::win32
