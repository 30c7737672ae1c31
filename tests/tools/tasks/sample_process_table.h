#pragma once
// A process table with every case the list shows differently, and the rows it must give, in
// the snapshot's order.

#include <vector>

#include "support/fake_platform.h"
#include "tools/tasks/process_list.h"

namespace marvesk::tools::tasks {

// Each process has a unique number of its own: 7000 plus its place in the table.
inline std::vector<testing::FakeProcesses::Process> SampleProcesses() {
  std::vector<testing::FakeProcesses::Process> table{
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
  for (std::size_t i = 0; i < table.size(); ++i) table[i].uniqueNumber = 7000 + i;
  return table;
}

// The identity of the process at that place of SampleProcesses.
inline platform::ProcessIdentity SampleIdentity(std::size_t place) {
  return {testing::FakeProcesses::kStarted, 7000 + place};
}

inline std::vector<ProcessRow> SampleRows() {
  return {
      {"[System Process]", "0", "[Protected]", std::nullopt},
      {"System", "4", "[Protected]", SampleIdentity(1)},
      {"smss.exe", "388", "[Protected]", SampleIdentity(2)},
      {"csrss.exe", "512", "[Protected]", SampleIdentity(3)},
      {"winlogon.exe", "620", "\\systemroot\\system32\\winlogon.exe", SampleIdentity(4)},
      {"lsass.exe", "700", "\\\\?\\C:\\WINDOWS\\system32\\lsass.exe", SampleIdentity(5)},
      {"", "1888", "C:\\Program Files\\Nameless\\nameless.exe", SampleIdentity(6)},
      {"explorer.exe", "4012", "C:\\WINDOWS\\explorer.exe", SampleIdentity(7)},
      {"high.exe", "4294967292", "[Protected]", SampleIdentity(8)},
  };
}

}  // namespace marvesk::tools::tasks
