#include "app/backends.h"
#include "platform/posix/drive_table.h"
#include "platform/posix/kernel_modules/kernel_module_policy.h"
#include "platform/posix/kernel_modules/system_values_registry.h"
#include "platform/posix/posix_commands.h"
#include "platform/posix/posix_common_controls.h"
#include "platform/posix/posix_console.h"
#include "platform/posix/posix_drives.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_processes.h"
#include "platform/posix/posix_shell.h"
#include "platform/posix/registry_hive.h"

namespace marvesk::app {

using namespace platform::posix;

namespace {

// A hive folder moved away from the system one is a sandbox: its system files (sysfs too) live
// below it, no driver is ever loaded or unloaded and udev is never asked.
KernelModulePolicy::Setup KernelSetup(const RegistryHive& hive, ModuleUnloader& unloader, UdevRules& udev,
                                      DriverLoader& loader) {
  if (hive.Folder() == RegistryHive::kSystemFolder) return {"", hive.IsAdministrator(), &unloader, &udev, &loader};
  return {hive.Folder() + "/root", hive.IsAdministrator(), nullptr, nullptr, nullptr};
}

}  // namespace

struct Backends::Parts {
  SystemDriveTable driveTable;
  RegistryHive hive{RegistryHive::ConfiguredFolder()};
  KmodModuleUnloader unloader;
  UdevadmRules udevRules;
  KmodDriverLoader driverLoader;
  KernelModulePolicy kernelPolicy{KernelSetup(hive, unloader, udevRules, driverLoader)};
  SystemValuesRegistry registry{hive, kernelPolicy, hive.IsAdministrator()};
  PosixConsole console;
  PosixCommonControls commonControls;
  PosixFiles files{driveTable};
  PosixDrives drives{driveTable};
  PosixShell shell{driveTable};
  PosixProcesses processes{driveTable};
  PosixCommands commands{driveTable};
};

Backends::Backends() : parts_(std::make_unique<Parts>()) {}
Backends::~Backends() = default;

platform::Registry& Backends::Registry() { return parts_->registry; }
platform::Console& Backends::Console() { return parts_->console; }

std::vector<std::string> Backends::LockHolders() {
  std::vector<std::string> holders;
  for (const KernelModule module : kKernelModules) {
    for (auto& block : parts_->kernelPolicy.DescribeBlocks(module)) holders.push_back(std::move(block));
  }
  return holders;
}

std::vector<std::string> Backends::LockGaps() {
  std::vector<std::string> gaps;
  for (const KernelModule module : kKernelModules) {
    for (auto& gap : parts_->kernelPolicy.DescribeGaps(module)) gaps.push_back(std::move(gap));
  }
  return gaps;
}

ui::Services Backends::Services(platform::MessageBoxes& messageBoxes) {
  return ui::Services{parts_->registry, messageBoxes, parts_->commonControls, parts_->files, parts_->drives,
                      parts_->shell, parts_->processes, parts_->commands};
}

}  // namespace marvesk::app
