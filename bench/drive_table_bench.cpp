// What every path translation costs now that letters stay with their volumes: one reading of
// mountinfo, the unique mount ID of each removable volume, the letter rules, and the path itself.
//   build/release/bench/drive_table_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/drive_table.h"
#include "platform/posix/windows_names.h"

namespace {

using namespace marvesk::platform::posix;

// A mountinfo of a desktop's size (30 system mounts) with a number of removable volumes.
std::string MountInfo(int removable) {
  std::string text = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
  for (int i = 0; i < 30; ++i) {
    text += std::to_string(100 + i) + " 22 0:" + std::to_string(40 + i) + " / /sys/fs/x" + std::to_string(i) +
            " rw - tmpfs tmpfs rw\n";
  }
  for (int i = 0; i < removable; ++i) {
    text += std::to_string(200 + i) + " 22 8:" + std::to_string(16 * (i + 1)) + " / /media/ann/STICK" +
            std::to_string(i) + " rw - vfat /dev/sd" + static_cast<char>('b' + i) + "1 rw\n";
  }
  return text;
}

void ToPosixPathOnATable(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "marvesk-bench-XXXXXX").string();
  const std::filesystem::path folder = ::mkdtemp(pattern.data());
  const auto mountInfo = folder / "mountinfo";
  std::ofstream(mountInfo) << MountInfo(static_cast<int>(state.range(0)));
  const SystemDriveTable table(mountInfo.string(), (folder / "by-label").string());
  for (auto _ : state) benchmark::DoNotOptimize(ToPosixPath(table, "D:\\folder\\sub\\name.txt"));
  std::filesystem::remove_all(folder);
}
BENCHMARK(ToPosixPathOnATable)->Arg(0)->Arg(4)->Arg(23);

void ToPosixPathOnThisMachine(benchmark::State& state) {
  const SystemDriveTable table;
  for (auto _ : state) benchmark::DoNotOptimize(ToPosixPath(table, "C:\\usr\\share\\doc\\name.txt"));
}
BENCHMARK(ToPosixPathOnThisMachine);

void WindowsNamesBothWays(benchmark::State& state) {
  const std::string name = "a rather long file name with a back\\slash and a colon: in it.txt";
  for (auto _ : state) benchmark::DoNotOptimize(ToLinuxName(ToWindowsName(name)));
}
BENCHMARK(WindowsNamesBothWays);

}  // namespace

BENCHMARK_MAIN();
