#include "app/backends.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/posix/drive_table.h"
#include "platform/posix/kernel_modules/kernel_module_policy.h"
#include "platform/posix/kernel_modules/modprobe_config.h"
#include "platform/posix/kernel_modules/system_values_registry.h"
#include "platform/posix/posix_change_notifications.h"
#include "platform/posix/posix_commands.h"
#include "platform/posix/posix_common_controls.h"
#include "platform/posix/posix_console.h"
#include "platform/posix/posix_drives.h"
#include "platform/posix/posix_elevation.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_processes.h"
#include "platform/posix/posix_shell.h"
#include "platform/posix/registry_hive.h"

extern char** environ;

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

// The administrator's prompt is for the system's registry, asked by a user who is not root: a
// sandbox is its own administrator's, and its folder must never reach a root run.
PosixElevation::Setup ElevationSetup(const RegistryHive& hive) {
  const bool offered = hive.Folder() == RegistryHive::kSystemFolder && geteuid() != 0;
  return {offered, offered ? PosixElevation::OwnProgram() : std::string()};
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

lock::RunOrigin ThisRunOrigin() {
  lock::RunOrigin origin;
  origin.elevatedByCaller = std::getenv("PKEXEC_UID") != nullptr || getuid() != geteuid() || getgid() != getegid();
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view setting(*entry);
    if (setting.starts_with("MARVESK_")) origin.settings.emplace_back(setting.substr(0, setting.find('=')));
  }
  return origin;
}

void ComplainBeforeStart(const std::string& line) { PosixConsole().Complain(line); }

struct Backends::Parts {
  SystemDriveTable driveTable;
  RegistryHive hive{RegistryHive::ConfiguredFolder()};
  KmodModuleUnloader unloader;
  UdevadmRules udevRules;
  KmodDriverLoader driverLoader;
  KernelModulePolicy kernelPolicy{KernelSetup(hive, unloader, udevRules, driverLoader)};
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
  PosixElevation elevation{ElevationSetup(hive)};
};

Backends::Backends() : parts_(std::make_unique<Parts>()) {}
Backends::~Backends() = default;

platform::Registry& Backends::Registry() { return parts_->registry; }
platform::Console& Backends::Console() { return parts_->console; }
platform::ChangeNotifications& Backends::ChangeNotifications() {
  // While the configuration locks, the status also reads sysfs (the driver on the bus, the root
  // hubs' interface default), which inotify does not report: a driver unloaded when the last
  // stick goes, or a default set by hand. The safety tick covers those.
  if (!parts_->changes) {
    parts_->changes = std::make_unique<PosixChangeNotifications>(LockValueFolders(parts_->hive), platform::kSafetyTickMs);
  }
  return *parts_->changes;
}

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
                      parts_->shell, parts_->processes, parts_->commands, parts_->elevation};
}

}  // namespace marvesk::app
