#pragma once
// A registry the registry routines' cases run against: the emulated hive, the in-memory fake,
// or Windows' own, each with a key of its own for the test.

#include <functional>
#include <memory>
#include <string>

#include "platform/registry.h"

namespace marvesk::testing {

class RegistryBackend {
 public:
  virtual ~RegistryBackend() = default;
  virtual platform::Registry& Registry() = 0;
  // A key path under HKEY_LOCAL_MACHINE that no other test uses.
  virtual std::string FreshKeyPath() = 0;
};

struct NamedBackend {
  std::string name;
  std::function<std::unique_ptr<RegistryBackend>()> make;
};

}  // namespace marvesk::testing
