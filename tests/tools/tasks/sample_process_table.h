#pragma once
// A process table with every case the list shows differently, and the rows it must give, in
// the snapshot's order.

#include <vector>

#include "support/fake_platform.h"
#include "tools/tasks/process_list.h"

namespace marvesk::tools::tasks {

inline std::vector<testing::FakeProcesses::Process> SampleProcesses() {
  return {
      {0, "[System Process]", std::nullopt, false, std::nullopt},  // its creation time cannot be read
      {4, "System", std::nullopt},
      {388, "smss.exe", "\\SystemRoot\\System32\\smss.exe"},
      {512, "csrss.exe", "\\??\\C:\\WINDOWS\\system32\\csrss.exe"},
      {620, "winlogon.exe", "\\systemroot\\system32\\winlogon.exe"},
      {700, "lsass.exe", "\\\\?\\C:\\WINDOWS\\system32\\lsass.exe"},
      {1888, "", "C:\\Program Files\\Nameless\\nameless.exe"},
      {4012, "explorer.exe", "C:\\WINDOWS\\explorer.exe"},
      {4294967292u, "high.exe", ""},
  };
}

inline std::vector<ProcessRow> SampleRows() {
  constexpr auto kStarted = testing::FakeProcesses::kStarted;
  return {
      {"[System Process]", "0", "[Protected]", std::nullopt},
      {"System", "4", "[Protected]", kStarted},
      {"smss.exe", "388", "[Protected]", kStarted},
      {"csrss.exe", "512", "[Protected]", kStarted},
      {"winlogon.exe", "620", "\\systemroot\\system32\\winlogon.exe", kStarted},
      {"lsass.exe", "700", "\\\\?\\C:\\WINDOWS\\system32\\lsass.exe", kStarted},
      {"", "1888", "C:\\Program Files\\Nameless\\nameless.exe", kStarted},
      {"explorer.exe", "4012", "C:\\WINDOWS\\explorer.exe", kStarted},
      {"high.exe", "4294967292", "[Protected]", kStarted},
  };
}

}  // namespace marvesk::tools::tasks
