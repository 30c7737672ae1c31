#pragma once

#include <vector>

#include "registry/registry_backend.h"

namespace marvesk::testing {

// The registries of this build: the emulated hive and the fake on Linux, Windows' own on Windows.
std::vector<NamedBackend> RegistriesOfThisBuild();

}  // namespace marvesk::testing
