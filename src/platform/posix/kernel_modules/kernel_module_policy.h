#pragma once
// The kernel's policy for the USB storage drivers, as a driver start type: 4 when modprobe's
// configuration keeps the module from loading, 3 otherwise. A change goes to Marvesk's own
// drop-in files: /etc/modprobe.d/marvesk-usb-storage.conf (blacklist and install /bin/false for
// each locked module) and /etc/udev/rules.d/70-marvesk-usb-storage.rules (unloads the modules
// when a USB mass-storage interface goes away while the lock holds).

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/kernel_modules/config_change_watch.h"
#include "platform/posix/kernel_modules/modprobe_config.h"
#include "platform/posix/kernel_modules/module_unloader.h"
#include "platform/status.h"

namespace marvesk::platform::posix {

class KernelModulePolicy {
 public:
  static constexpr std::uint32_t kBlockedStart = 4;   // SERVICE_DISABLED
  static constexpr std::uint32_t kLoadableStart = 3;  // SERVICE_DEMAND_START
  // ERROR_ACCESS_DISABLED_BY_POLICY: our files are gone but another one still blocks.
  static constexpr Status kErrorBlockedElsewhere = 1260;
  static constexpr Status kErrorWriteProtect = 19;
  static constexpr Status kErrorDiskFull = 112;

  struct Setup {
    std::string root;                     // "" for the running system; else a sandbox's root folder
    bool administrator = false;           // may change the system's files
    ModuleUnloader* unloader = nullptr;   // null: nothing is ever unloaded (a sandbox)
  };

  explicit KernelModulePolicy(Setup setup);

  // The start type the configuration gives the module. Remembered until the configuration changes.
  Status ReadStart(KernelModule module, std::uint32_t& start);

  // 4 writes our files (then unloads the module if nothing uses it), 3 takes the module out of
  // them; other values are refused (87). Succeeds only when the start type read back is the one
  // written: another file that still blocks the module gives kErrorBlockedElsewhere.
  Status WriteStart(KernelModule module, std::uint32_t start);

  // What keeps the module from loading, one "FILE: LINE" each.
  std::vector<std::string> DescribeBlocks(KernelModule module) const;

  const std::string& DropInPath() const { return dropInPath_; }
  const std::string& UdevRulePath() const { return udevRulePath_; }

 private:
  Status WriteOwnFiles(const BlockedModules& ours);

  Setup setup_;
  std::vector<std::string> folders_;
  std::string dropInFolder_, udevFolder_, dropInPath_, udevRulePath_;
  std::mutex mutex_;
  ConfigChangeWatch watch_;
  std::optional<BlockedModules> blocked_;
};

}  // namespace marvesk::platform::posix
