#pragma once
// The kernel's policy for the USB storage drivers, as a driver start type: 4 when a new stick
// would really be refused (modprobe's configuration keeps the module from loading, and the
// module is not loaded, or the kernel keeps new mass-storage interfaces from any driver), 3
// otherwise. A change goes to Marvesk's own drop-in files: /etc/modprobe.d/marvesk-usb-storage.conf
// (blacklist and install /bin/false for each locked module, spelled as the hardening audits look
// for it) and /etc/udev/rules.d/70-marvesk-usb-storage.rules (new USB interfaces wait for
// authorization and every one that is not mass storage gets it; the locked modules are unloaded
// when a mass-storage interface goes away), and to the kernel's USB interface authorization.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/kernel_modules/config_change_watch.h"
#include "platform/posix/kernel_modules/modprobe_config.h"
#include "platform/posix/kernel_modules/module_unloader.h"
#include "platform/posix/kernel_modules/usb_authorization.h"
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
    UdevRules* udev = nullptr;            // null: no udev to ask (a sandbox, whose sysfs is root/sys)
    DriverLoader* loader = nullptr;       // null: nothing is ever loaded (a sandbox)
  };

  explicit KernelModulePolicy(Setup setup);

  // The start type the module has now. The configuration is remembered until it changes; the
  // kernel's side is looked at only while the configuration blocks the module.
  Status ReadStart(KernelModule module, std::uint32_t& start);

  // 4 writes our files, keeps new mass-storage interfaces out (a stick in use keeps working) and
  // unloads the module if nothing uses it; 3 takes the module out of our files, and once neither
  // module is left in them lets new interfaces in and gives present sticks back. Other values are
  // refused (87). Succeeds only when the start type read back is the one written: another file
  // that still blocks the module gives kErrorBlockedElsewhere; a lock that cannot keep a loaded
  // driver from binding gives the reason's status (DescribeGaps says more).
  Status WriteStart(KernelModule module, std::uint32_t start);

  // What keeps the module from loading, one "FILE: LINE" each.
  std::vector<std::string> DescribeBlocks(KernelModule module) const;

  // Why the module's block does not keep a new stick out, one line each; empty when it does.
  std::vector<std::string> DescribeGaps(KernelModule module);

  const std::string& DropInPath() const { return dropInPath_; }
  const std::string& UdevRulePath() const { return udevRulePath_; }

 private:
  Status WriteOwnFiles(const BlockedModules& ours);
  std::uint32_t StartOf(KernelModule module) const;
  void RefuseNewSticks();
  void GiveBackSticks();

  Setup setup_;
  std::vector<std::string> folders_;
  std::string dropInFolder_, udevFolder_, dropInPath_, udevRulePath_;
  std::mutex writeMutex_;  // taken before mutex_, held for a whole write
  std::mutex mutex_;       // the remembered configuration
  ConfigChangeWatch watch_;
  std::optional<BlockedModules> blocked_;
  UsbStorageAuthorization authorization_;
  UsbStorageAuthorization::Outcome refusal_;  // why the last lock could not refuse new interfaces
};

}  // namespace marvesk::platform::posix
