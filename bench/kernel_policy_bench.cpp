// The status poll's read of the lock on Linux, where USBSTOR's Start is the kernel's module
// policy: with no configuration change (the remembered answer, checked against the watch), and
// right after a configuration file changed (modprobe's configuration read again through libkmod).
//   build/release/bench/kernel_policy_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "lock/lock_action.h"
#include "platform/posix/kernel_modules/kernel_module_policy.h"
#include "platform/posix/kernel_modules/system_values_registry.h"
#include "platform/posix/registry_hive.h"

namespace {

using namespace marvesk;
using platform::posix::KernelModule;
using platform::posix::KernelModulePolicy;

// A sandbox root with a configuration of the usual size: a few files in two folders.
struct Sandbox {
  Sandbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "marvesk-bench-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    Write("root/lib/modprobe.d/aliases.conf", "alias net-pf-10 off\nalias char-major-10-175 agpgart\n");
    Write("root/lib/modprobe.d/systemd.conf", "options bonding max_bonds=0\noptions dummy numdummies=0\n");
    Write("root/etc/modprobe.d/sound.conf", "options snd_hda_intel power_save=1\n");
  }
  ~Sandbox() { std::filesystem::remove_all(folder); }
  void Write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories((folder / name).parent_path());
    std::ofstream(folder / name, std::ios::trunc) << text;
  }
  std::string Root() const { return (folder / "root").string(); }
  std::filesystem::path folder;
};

void ReadStartNoChange(benchmark::State& state) {
  Sandbox sandbox;
  KernelModulePolicy policy({sandbox.Root(), true, nullptr});
  std::uint32_t start = 0;
  policy.ReadStart(KernelModule::UsbStorage, start);
  for (auto _ : state) {
    policy.ReadStart(KernelModule::UsbStorage, start);
    benchmark::DoNotOptimize(start);
  }
}
BENCHMARK(ReadStartNoChange)->Unit(benchmark::kMicrosecond);

void ReadStartAfterAChange(benchmark::State& state) {
  Sandbox sandbox;
  KernelModulePolicy policy({sandbox.Root(), true, nullptr});
  std::uint32_t start = 0;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sandbox.Write("root/etc/modprobe.d/sound.conf", ++round % 2 ? "blacklist usb_storage\n" : "# none\n");
    state.ResumeTiming();
    policy.ReadStart(KernelModule::UsbStorage, start);
    benchmark::DoNotOptimize(start);
  }
}
BENCHMARK(ReadStartAfterAChange)->Unit(benchmark::kMicrosecond);

// Locked while the driver is loaded (a stick was in use at lock time): each read also looks at
// the kernel's side, the driver on the bus and every root hub's default, here on a sysfs tree
// of a machine with 4 root hubs and 24 devices of 2 interfaces each.
void ReadStartLockedWithTheDriverLoaded(benchmark::State& state) {
  Sandbox sandbox;
  sandbox.Write("root/etc/modprobe.d/marvesk-usb-storage.conf", "blacklist usb-storage\ninstall usb-storage /bin/false\n");
  sandbox.Write("root/sys/bus/usb/drivers/usb-storage/uevent", "");
  for (int hub = 1; hub <= 4; ++hub) {
    const std::string name = "root/sys/bus/usb/devices/usb" + std::to_string(hub);
    sandbox.Write(name + "/interface_authorized_default", "0\n");
    for (int port = 1; port <= 6; ++port) {
      const std::string device = std::to_string(hub) + "-" + std::to_string(port);
      sandbox.Write("root/sys/bus/usb/devices/" + device + "/idVendor", "0781\n");
      for (int interface = 0; interface < 2; ++interface) {
        sandbox.Write("root/sys/bus/usb/devices/" + device + ":1." + std::to_string(interface) + "/authorized", "1\n");
      }
    }
  }
  KernelModulePolicy policy({sandbox.Root(), true, nullptr});
  std::uint32_t start = 0;
  policy.ReadStart(KernelModule::UsbStorage, start);
  if (start != KernelModulePolicy::kBlockedStart) state.SkipWithError("the fixture does not read as locked");
  for (auto _ : state) {
    policy.ReadStart(KernelModule::UsbStorage, start);
    benchmark::DoNotOptimize(start);
  }
}
BENCHMARK(ReadStartLockedWithTheDriverLoaded)->Unit(benchmark::kMicrosecond);

// This machine's own configuration, read only.
void ReadStartOnThisMachine(benchmark::State& state) {
  KernelModulePolicy policy({"", false, nullptr});
  std::uint32_t start = 0;
  policy.ReadStart(KernelModule::UsbStorage, start);
  for (auto _ : state) {
    policy.ReadStart(KernelModule::UsbStorage, start);
    benchmark::DoNotOptimize(start);
  }
}
BENCHMARK(ReadStartOnThisMachine)->Unit(benchmark::kMicrosecond);

// The whole tick's read as the window makes it: open the key read-only, query twice, close,
// through the registry that routes Start to the policy.
void PollReadThroughTheRegistry(benchmark::State& state) {
  Sandbox sandbox;
  platform::posix::RegistryHive hive((sandbox.folder / "hive").string());
  KernelModulePolicy policy({sandbox.Root(), true, nullptr});
  platform::posix::SystemValuesRegistry registry(hive, policy, hive.IsAdministrator());
  lock::ReadLockValueText(registry);
  for (auto _ : state) benchmark::DoNotOptimize(lock::ReadLockValueText(registry));
}
BENCHMARK(PollReadThroughTheRegistry)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
