#pragma once
// The kernel's USB interface authorization (Documentation/usb/authorization.rst), used to keep new
// mass-storage interfaces (class 8) away from a driver that is already loaded or built in. A root
// hub whose interface_authorized_default is 0 creates every new interface unauthorized: no driver
// may probe it until it is authorized. Our udev rule authorizes every interface that is not mass
// storage at once; what is in use keeps its authorization. Everything is read and written below a
// sysfs root: "/sys", or a sandbox's fixture tree.

#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/kernel_modules/modprobe_config.h"
#include "platform/posix/kernel_modules/module_unloader.h"
#include "platform/status.h"

namespace marvesk::platform::posix {

// The name a module's driver registers on the USB bus: "usb-storage", "uas".
std::string_view UsbDriverName(KernelModule module);

inline constexpr Status kErrorNotSupported = 50;        // no interface authorization in this kernel
inline constexpr Status kErrorSysfsWriteProtect = 19;   // sysfs mounted read-only (a container)
inline constexpr Status kErrorServiceNotActive = 1062;  // udev does not run

// Asks udev to read its rules again, so that a rule just written holds for the very next device
// (udevd looks for changed rules only every few seconds). A seam: tests answer for udev.
class UdevRules {
 public:
  virtual ~UdevRules() = default;
  // False, with the reason, when udev did not take them (it does not run).
  virtual bool Reload(std::string& why) = 0;
};

// The running udev, through `udevadm control --reload`.
class UdevadmRules final : public UdevRules {
 public:
  bool Reload(std::string& why) override;
};

class UsbStorageAuthorization {
 public:
  struct Outcome {
    Status status = kErrorSuccess;
    std::string reason;  // what failed, for the administrator; empty on success
  };

  explicit UsbStorageAuthorization(std::string sysRoot);

  // The module's driver is registered on the USB bus (loaded or built in): it could bind a new
  // interface that is authorized.
  bool DriverRegistered(KernelModule module) const;

  // Every root hub creates new interfaces unauthorized (true where there is no USB at all).
  bool NewInterfacesRefused() const;

  // Every root hub's default to 0, and every mass-storage interface that no driver holds taken
  // out. A stick a driver holds is in use and keeps its interface.
  Outcome RefuseNew();

  // Every root hub's default back to 1: new interfaces are authorized again.
  Outcome AdmitNew();

  // Every mass-storage interface authorized again, and each that no driver holds probed: its
  // drivers loaded by its modalias (loader null: none), then a driver already loaded asked to
  // take it (drivers_probe). Nothing waits on udev, which may still hold the lock's rules.
  void GiveBackPresent(DriverLoader* loader);

  // Why new interfaces are not refused, one line per root hub that lets them in.
  std::vector<std::string> Gaps() const;

 private:
  struct Interface {
    std::string name;  // "1-2:1.0"
    bool authorized = false;
    bool bound = false;  // a driver holds it
  };
  std::vector<std::string> RootHubs() const;
  std::vector<Interface> StorageInterfaces() const;
  std::string DevicePath(std::string_view name) const;
  Outcome SetDefaults(char value);

  std::string sysRoot_;
  std::string devices_;
};

}  // namespace marvesk::platform::posix
