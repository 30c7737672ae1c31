#include "app/backends.h"
#include "platform/posix/drive_table.h"
#include "platform/posix/kernel_modules/kernel_module_policy.h"
#include "platform/posix/kernel_modules/modprobe_config.h"
#include "platform/posix/kernel_modules/system_values_registry.h"
#include "platform/posix/posix_change_notifications.h"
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

// A hive folder moved away from the system one is a sandbox: its system files live below it,
// and no driver is ever unloaded.
KernelModulePolicy::Setup KernelSetup(const RegistryHive& hive, ModuleUnloader& unloader) {
  if (hive.Folder() == RegistryHive::kSystemFolder) return {"", hive.IsAdministrator(), &unloader};
  return {hive.Folder() + "/root", hive.IsAdministrator(), nullptr};
}

// What the lock values are read from: modprobe's configuration folders, and the hive (its
// database, and the log a commit in WAL mode goes to first). Every change there is notified.
std::vector<WatchedFolder> LockValueFolders(const RegistryHive& hive) {
  std::vector<WatchedFolder> folders;
  const std::string root = hive.Folder() == RegistryHive::kSystemFolder ? "" : hive.Folder() + "/root";
  for (auto& folder : ModprobeConfigFolders(root)) folders.push_back({std::move(folder), {}});
  folders.push_back({hive.Folder(), {"HKEY_LOCAL_MACHINE.sqlite", "HKEY_LOCAL_MACHINE.sqlite-wal"}});
  return folders;
}

}  // namespace

struct Backends::Parts {
  SystemDriveTable driveTable;
  RegistryHive hive{RegistryHive::ConfiguredFolder()};
  KmodModuleUnloader unloader;
  KernelModulePolicy kernelPolicy{KernelSetup(hive, unloader)};
  SystemValuesRegistry registry{hive, kernelPolicy, hive.IsAdministrator()};
  // Made for the window only: the command line has nothing to follow.
  std::unique_ptr<PosixChangeNotifications> changes;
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
platform::ChangeNotifications& Backends::ChangeNotifications() {
  // Every part of the lock values lives in those folders: no safety tick. State read from sysfs
  // (which inotify does not report) would need platform::kSafetyTickMs here.
  if (!parts_->changes) parts_->changes = std::make_unique<PosixChangeNotifications>(LockValueFolders(parts_->hive));
  return *parts_->changes;
}

std::vector<std::string> Backends::LockHolders() {
  std::vector<std::string> holders;
  for (const KernelModule module : kKernelModules) {
    for (auto& block : parts_->kernelPolicy.DescribeBlocks(module)) holders.push_back(std::move(block));
  }
  return holders;
}

ui::Services Backends::Services(platform::MessageBoxes& messageBoxes) {
  return ui::Services{parts_->registry, messageBoxes, parts_->commonControls, parts_->files, parts_->drives,
                      parts_->shell, parts_->processes, parts_->commands};
}

}  // namespace marvesk::app
