#pragma once
// One table of registry cases, run against every registry backend: Windows' own registry (under
// Wine) and the emulated hive must give the same answers to the same calls.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace marvesk::testing {

class RegistryUnderTest {
 public:
  virtual ~RegistryUnderTest() = default;

  virtual platform::Registry& Registry() = 0;

  // A key path, under any root, that no other test uses; the backend removes it afterwards.
  virtual std::string FreshKeyPath() = 0;

  // The names of a key's sub-keys (or values) as the store keeps them, in any order.
  virtual std::vector<std::string> StoredNames(platform::RegKey root, const std::string& path, bool values) = 0;

  // Whether text survives the store's encoding (Windows' "A" calls keep the ANSI code page only).
  virtual bool Holds(std::string_view text) = 0;

  // Runs check as a user who is not the registry's administrator sees it. Empty when this
  // backend can show such a user; otherwise the reason it cannot.
  virtual std::string WhyNoStandardUser() = 0;
  virtual void AsStandardUser(const std::function<void(platform::Registry&)>& check) = 0;
};

// The registry of this build that the table runs on; each backend's test file gives it.
std::unique_ptr<RegistryUnderTest> MakeRegistryUnderTest();

}  // namespace marvesk::testing
