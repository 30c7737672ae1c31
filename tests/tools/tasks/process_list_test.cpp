#include "tools/tasks/process_list.h"

#include <gtest/gtest.h>

#include "tools/tasks/sample_process_table.h"

namespace marvesk::tools::tasks {
namespace {

using testing::FakeProcesses;

TEST(ShownPathTest, NativeFormsAreHiddenOnlyWithTheirOwnCase) {
  const struct {
    const char* path;
    const char* shown;
  } cases[] = {
      {"\\??\\C:\\WINDOWS\\system32\\csrss.exe", ""},
      {"\\SystemRoot\\System32\\smss.exe", ""},
      {"\\??\\", ""},
      {"\\SystemRoot\\", ""},
      {"\\systemroot\\System32\\smss.exe", "\\systemroot\\System32\\smss.exe"},
      {"\\SYSTEMROOT\\x.exe", "\\SYSTEMROOT\\x.exe"},
      {"\\SystemRoot", "\\SystemRoot"},
      {"\\??C:\\x.exe", "\\??C:\\x.exe"},
      {"\\\\?\\C:\\x.exe", "\\\\?\\C:\\x.exe"},
      {"C:\\SystemRoot\\x.exe", "C:\\SystemRoot\\x.exe"},
      {"", ""},
  };
  for (const auto& each : cases) EXPECT_EQ(ShownPath(each.path), each.shown) << each.path;
}

TEST(LoadProcessRowsTest, OneRowPerProcessInSnapshotOrder) {
  FakeProcesses processes;
  processes.processes = SampleProcesses();
  EXPECT_EQ(LoadProcessRows(processes), SampleRows());
  EXPECT_EQ(PathByPID(processes, 4012), "C:\\WINDOWS\\explorer.exe");
  EXPECT_EQ(PathByPID(processes, 512), "") << "a native form";
  EXPECT_EQ(PathByPID(processes, -4), "") << "an identifier the snapshot shows as 4294967292";
}

TEST(LoadProcessRowsTest, NoSnapshotGivesNoRows) {
  FakeProcesses processes;
  processes.processes = SampleProcesses();
  processes.snapshotFails = true;
  EXPECT_TRUE(LoadProcessRows(processes).empty());
}

TEST(ProcessIdOfTest, OnlyPlainDecimalDigitsWithinThirtyTwoBits) {
  EXPECT_EQ(ProcessIdOf("0"), 0u);
  EXPECT_EQ(ProcessIdOf("4012"), 4012u);
  EXPECT_EQ(ProcessIdOf("4294967295"), 4294967295u);
  for (const char* text : {"", "4294967296", "-1", "+1", " 1", "1 ", "12a", "0x10"}) {
    EXPECT_EQ(ProcessIdOf(text), std::nullopt) << '"' << text << '"';
  }
}

TEST(EndTaskTest, EndsOnlyTheProcessTheRowWasMadeFor) {
  using platform::ProcessIdentity;
  constexpr std::uint64_t kListed = FakeProcesses::kStarted, kLater = FakeProcesses::kStarted + 1;
  const struct {
    const char* what;
    const char* processId;
    std::optional<ProcessIdentity> row;
    bool ended;
    bool asked;  // whether the platform was asked at all
  } cases[] = {
      {"the listed process", "4012", ProcessIdentity{kListed, 11}, true, true},
      {"listed where the system gives no unique numbers", "4012", ProcessIdentity{kListed, std::nullopt}, true, true},
      {"gone since the listing", "4013", ProcessIdentity{kListed, 11}, false, true},
      {"its number taken by a later process", "5000", ProcessIdentity{kListed, std::nullopt}, false, true},
      {"its number taken within the same clock tick", "6000", ProcessIdentity{kListed, 99}, false, true},
      {"refused", "4", ProcessIdentity{kListed, 12}, false, true},
      {"identity never known", "4012", std::nullopt, false, false},
      {"no identifier", "not a number", ProcessIdentity{kListed, 11}, false, false},
  };
  for (const auto& each : cases) {
    FakeProcesses processes;
    processes.processes = {{4012, "explorer.exe", std::nullopt, true, kListed, 11},
                           {4, "System", std::nullopt, false, kListed, 12},
                           {5000, "notepad.exe", std::nullopt, true, kLater, 13},
                           {6000, "calc.exe", std::nullopt, true, kListed, 14}};
    const auto before = processes.processes.size();
    EXPECT_EQ(EndTask(processes, each.processId, each.row), each.ended) << each.what;
    EXPECT_EQ(processes.processes.size(), before - (each.ended ? 1 : 0)) << each.what << ": no other process ends";
    using Asked = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    const Asked asked = each.asked ? Asked{{*ProcessIdOf(each.processId), 0}} : Asked{};
    EXPECT_EQ(processes.terminated, asked) << each.what;
  }
}

}  // namespace
}  // namespace marvesk::tools::tasks
