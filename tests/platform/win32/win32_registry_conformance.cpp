// The registry conformance table over Windows' own registry (Wine's, in the build's prefix), in
// keys of the test's own under HKEY_CURRENT_USER\Software, removed afterwards.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry_conformance.h"
#include "platform/win32/ansi_text.h"
#include "platform/win32/win32_registry.h"

namespace marvesk::testing {
namespace {

using platform::win32::FromAnsi;
using platform::win32::ToAnsi;

HKEY RootOf(platform::RegKey root) {
  return root == platform::kHkeyLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

class WindowsRegistry final : public RegistryUnderTest {
 public:
  ~WindowsRegistry() override {
    for (const auto& path : made_) {
      RegDeleteTreeA(HKEY_CURRENT_USER, path.c_str());
      RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
    }
  }

  platform::Registry& Registry() override { return registry_; }

  std::string FreshKeyPath() override {
    static int counter = 0;
    made_.push_back("Software\\MarveskConformance-" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(++counter));
    return made_.back();
  }

  std::vector<std::string> StoredNames(platform::RegKey root, const std::string& path, bool values) override {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(RootOf(root), ToAnsi(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      ADD_FAILURE() << "cannot open " << path;
      return names;
    }
    for (DWORD index = 0;; ++index) {
      char name[16384];
      DWORD length = sizeof name;
      const LONG status = values ? RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr)
                                 : RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
      if (status != ERROR_SUCCESS) break;
      names.push_back(FromAnsi(std::string_view(name, length)));
    }
    RegCloseKey(key);
    return names;
  }

  bool Holds(std::string_view text) override { return FromAnsi(ToAnsi(text)) == text; }

  std::string WhyNoStandardUser() override {
    return "Wine runs every program elevated: there is no standard user to show";
  }
  void AsStandardUser(const std::function<void(platform::Registry&)>&) override {}

 private:
  platform::win32::Win32Registry registry_;
  std::vector<std::string> made_;
};

}  // namespace

std::unique_ptr<RegistryUnderTest> MakeRegistryUnderTest() { return std::make_unique<WindowsRegistry>(); }

}  // namespace marvesk::testing
