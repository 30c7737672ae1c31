#pragma once
// The registry with the values that stand for real system settings: `Start` of
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\USBSTOR (the kernel module usb_storage)
// and of ...\Services\UASPStor (uas) are the kernel's module policy; every other key and value is
// the store's. A key is recognised by its path when it is opened or created, a value by its name
// when it is set or queried, both without regard to ASCII case.

#include <optional>
#include <string>
#include <unordered_map>

#include "platform/posix/kernel_modules/kernel_module_policy.h"
#include "platform/registry.h"

namespace marvesk::platform::posix {

class SystemValuesRegistry final : public Registry {
 public:
  // administrator: whether the store lets this process write (a key of a system value may be
  // missing from the store and is then answered here).
  SystemValuesRegistry(Registry& store, KernelModulePolicy& policy, bool administrator);
  ~SystemValuesRegistry() override;
  SystemValuesRegistry(const SystemValuesRegistry&) = delete;
  SystemValuesRegistry& operator=(const SystemValuesRegistry&) = delete;

  Status CreateKey(RegKey parent, std::string_view subKey, RegSam access, RegKey& key) override;
  Status OpenKey(RegKey parent, std::string_view subKey, RegSam access, RegKey& key) override;
  Status SetValue(RegKey key, std::string_view valueName, RegType type,
                  std::span<const std::uint8_t> data) override;
  Status QueryValue(RegKey key, std::string_view valueName, RegType* type, std::uint8_t* data,
                    std::uint32_t* byteCount) override;
  Status CloseKey(RegKey key) override;

 private:
  struct Opened {
    RegKey root = 0;
    RegKey inner = 0;                    // the store's handle; 0 when the store lacks the key
    bool deferred = false;               // not asked of the store yet
    std::string path;                    // from the root, as given
    std::string folded;                  // the same, lower case, single separators
    std::optional<KernelModule> module;  // the driver whose service key this is
    RegSam access = 0;
  };

  bool Resolve(RegKey handle, Opened& opened) const;
  Status Open(RegKey parent, std::string_view subKey, RegSam access, RegKey& key, bool create);
  Status InnerOf(Opened& opened, RegKey handle);
  Status OpenInStore(RegKey handle, Opened& opened);

  Registry& store_;
  KernelModulePolicy& policy_;
  bool administrator_;
  std::unordered_map<RegKey, Opened> handles_;
  RegKey nextHandle_ = 0x10000;
};

}  // namespace marvesk::platform::posix
