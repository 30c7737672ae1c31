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

TEST(EndTaskTest, EndsTheProcessTheTextNamesWithExitCodeZero) {
  FakeProcesses processes;
  processes.processes = {{4012, "explorer.exe", std::nullopt}, {4, "System", std::nullopt, false}};
  EXPECT_TRUE(EndTask(processes, "4012"));
  EXPECT_FALSE(EndTask(processes, "4012")) << "already ended";
  EXPECT_FALSE(EndTask(processes, "4")) << "refused";
  EXPECT_FALSE(EndTask(processes, "not a number"));
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> asked{{4012, 0}, {4012, 0}, {4, 0}};
  EXPECT_EQ(processes.terminated, asked);
}

}  // namespace
}  // namespace marvesk::tools::tasks
