// The status poll's read, GetRegValue, on the emulated registry: open, two queries, close; by the
// hive's administrator, and (run as root) by another user with a read-only mask.
//   build/release/bench/registry_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "lock/usb_lock.h"
#include "platform/posix/registry_hive.h"
#include "registry/mod_reg.h"

namespace {

using namespace marvesk;

std::filesystem::path FreshFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "marvesk-bench-XXXXXX").string();
  return ::mkdtemp(pattern.data());
}

void GetRegValueOnTheHive(benchmark::State& state) {
  const auto folder = FreshFolder();
  {
    platform::posix::RegistryHive hive(folder.string());
    modReg::RegValue value = std::string("4");
    modReg::SetRegValue(hive, lock::kLockRoot, lock::kLockKeyPath, lock::kLockValueName, value, modReg::kTypeDword);
    for (auto _ : state) {
      benchmark::DoNotOptimize(modReg::GetRegValue(hive, lock::kLockRoot, lock::kLockKeyPath, lock::kLockValueName));
    }
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(GetRegValueOnTheHive)->Unit(benchmark::kMicrosecond);

// The status poll of a user who is not the administrator (nobody, while this runs as root).
void GetRegValueReadOnlyAsAnotherUser(benchmark::State& state) {
  const auto folder = FreshFolder();
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
  {
    platform::posix::RegistryHive administrator(folder.string());
    modReg::RegValue value = std::string("4");
    modReg::SetRegValue(administrator, lock::kLockRoot, lock::kLockKeyPath, lock::kLockValueName, value,
                        modReg::kTypeDword);
  }
  const bool root = ::geteuid() == 0;
  if (root && ::seteuid(65534) != 0) state.SkipWithError("cannot act as nobody");
  {
    platform::posix::RegistryHive hive(folder.string());
    if (hive.IsAdministrator()) state.SkipWithError("runs as the hive's administrator: run as root");
    for (auto _ : state) {
      benchmark::DoNotOptimize(
          modReg::GetRegValueReadOnly(hive, lock::kLockRoot, lock::kLockKeyPath, lock::kLockValueName));
    }
  }
  if (root && ::seteuid(0) != 0) std::abort();
  std::filesystem::remove_all(folder);
}
BENCHMARK(GetRegValueReadOnlyAsAnotherUser)->Unit(benchmark::kMicrosecond);

// The same read when another writer has committed since the last one, so nothing remembered
// can be used.
void GetRegValueAfterAnotherWrite(benchmark::State& state) {
  const auto folder = FreshFolder();
  {
    platform::posix::RegistryHive hive(folder.string());
    platform::posix::RegistryHive writer(folder.string());
    std::int32_t start = 3;
    for (auto _ : state) {
      state.PauseTiming();
      modReg::RegValue value = start;
      start = 7 - start;
      modReg::SetRegValue(writer, lock::kLockRoot, lock::kLockKeyPath, lock::kLockValueName, value, modReg::kTypeDword);
      state.ResumeTiming();
      benchmark::DoNotOptimize(modReg::GetRegValue(hive, lock::kLockRoot, lock::kLockKeyPath, lock::kLockValueName));
    }
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(GetRegValueAfterAnotherWrite)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
