// The registry routines' cases over Windows' own registry, and over the fake. The routines write
// under HKEY_LOCAL_MACHINE; here that root leads to a key of the test's own under
// HKEY_CURRENT_USER\Software, so that the cases need no administrator and leave the machine's
// keys alone. The roots themselves are tested with the backend.

#include <windows.h>

#include <string>

#include "platform/win32/win32_registry.h"
#include "registry/registry_cases.h"
#include "support/fake_registry.h"

namespace marvesk::testing {
namespace {

// Windows' registry with HKEY_LOCAL_MACHINE standing for a sandbox key.
class SandboxedRegistry final : public platform::Registry {
 public:
  SandboxedRegistry()
      : path_("Software\\MarveskTest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made_)) {
    windows_.CreateKey(platform::kHkeyCurrentUser, path_, 0xF003F, sandbox_);
  }
  ~SandboxedRegistry() override {
    windows_.CloseKey(sandbox_);
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, path_.c_str());
  }
  SandboxedRegistry(const SandboxedRegistry&) = delete;
  SandboxedRegistry& operator=(const SandboxedRegistry&) = delete;

  platform::Status CreateKey(platform::RegKey parent, std::string_view subKey, platform::RegSam access,
                             platform::RegKey& key) override {
    return windows_.CreateKey(Redirected(parent), subKey, access, key);
  }
  platform::Status OpenKey(platform::RegKey parent, std::string_view subKey, platform::RegSam access,
                           platform::RegKey& key) override {
    return windows_.OpenKey(Redirected(parent), subKey, access, key);
  }
  platform::Status SetValue(platform::RegKey key, std::string_view valueName, platform::RegType type,
                            std::span<const std::uint8_t> data) override {
    return windows_.SetValue(Redirected(key), valueName, type, data);
  }
  platform::Status QueryValue(platform::RegKey key, std::string_view valueName, platform::RegType* type,
                              std::uint8_t* data, std::uint32_t* byteCount) override {
    return windows_.QueryValue(Redirected(key), valueName, type, data, byteCount);
  }
  platform::Status CloseKey(platform::RegKey key) override {
    return key == platform::kHkeyLocalMachine ? platform::kErrorSuccess : windows_.CloseKey(key);
  }

 private:
  platform::RegKey Redirected(platform::RegKey key) const {
    return key == platform::kHkeyLocalMachine ? sandbox_ : key;
  }

  static inline int made_ = 0;
  platform::win32::Win32Registry windows_;
  std::string path_;
  platform::RegKey sandbox_ = 0;
};

class WindowsBackend final : public RegistryBackend {
 public:
  platform::Registry& Registry() override { return registry_; }
  std::string FreshKeyPath() override { return "SOFTWARE\\MarveskTest"; }

 private:
  SandboxedRegistry registry_;
};

class FakeBackend final : public RegistryBackend {
 public:
  platform::Registry& Registry() override { return fake_; }
  std::string FreshKeyPath() override { return "SOFTWARE\\MarveskTest"; }

 private:
  FakeRegistry fake_;
};

}  // namespace

std::vector<NamedBackend> RegistriesOfThisBuild() {
  return {{"Windows", [] { return std::make_unique<WindowsBackend>(); }},
          {"Fake", [] { return std::make_unique<FakeBackend>(); }}};
}

}  // namespace marvesk::testing
