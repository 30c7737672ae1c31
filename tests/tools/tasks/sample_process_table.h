#pragma once
// A process table with every case the list shows differently, and the rows it must give, in
// the snapshot's order.

#include <vector>

#include "support/fake_platform.h"
#include "tools/tasks/process_list.h"

namespace marvesk::tools::tasks {

inline std::vector<testing::FakeProcesses::Process> SampleProcesses() {
  return {
      {0, "[System Process]", std::nullopt},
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
  return {
      {"[System Process]", "0", "[Protected]"},
      {"System", "4", "[Protected]"},
      {"smss.exe", "388", "[Protected]"},
      {"csrss.exe", "512", "[Protected]"},
      {"winlogon.exe", "620", "\\systemroot\\system32\\winlogon.exe"},
      {"lsass.exe", "700", "\\\\?\\C:\\WINDOWS\\system32\\lsass.exe"},
      {"", "1888", "C:\\Program Files\\Nameless\\nameless.exe"},
      {"explorer.exe", "4012", "C:\\WINDOWS\\explorer.exe"},
      {"high.exe", "4294967292", "[Protected]"},
  };
}

}  // namespace marvesk::tools::tasks
