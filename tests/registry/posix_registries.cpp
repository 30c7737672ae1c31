#include "platform/posix/registry_hive.h"
#include "registry/registry_cases.h"
#include "support/fake_registry.h"
#include "support/temp_folder.h"

namespace marvesk::testing {
namespace {

class HiveBackend final : public RegistryBackend {
 public:
  HiveBackend() : hive_(folder_.Path().string()) {}
  platform::Registry& Registry() override { return hive_; }
  std::string FreshKeyPath() override { return "SOFTWARE\\MarveskTest"; }

 private:
  TempFolder folder_;
  platform::posix::RegistryHive hive_;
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
  return {{"Hive", [] { return std::make_unique<HiveBackend>(); }},
          {"Fake", [] { return std::make_unique<FakeBackend>(); }}};
}

}  // namespace marvesk::testing
