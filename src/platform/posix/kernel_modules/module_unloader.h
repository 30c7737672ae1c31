#pragma once
// Taking a driver out of the running kernel, behind a seam: tests answer for the kernel, which
// no test may change.

#include <string_view>

namespace marvesk::platform::posix {

enum class ModuleUse { NotLoaded, BuiltIn, InUse, Unused };
enum class UnloadOutcome { NotLoaded, BuiltIn, InUse, Unloaded, Failed };

class ModuleUnloader {
 public:
  virtual ~ModuleUnloader() = default;
  // Removes the module when nothing uses it; a module in use stays with its devices.
  virtual UnloadOutcome Unload(std::string_view module) = 0;
};

// Bringing in the drivers for a device, as udev does when one arrives: modprobe by the device's
// modalias, minding blacklist and install lines. A seam, as above.
class DriverLoader {
 public:
  virtual ~DriverLoader() = default;
  virtual void LoadFor(std::string_view modalias) = 0;
};

// The running kernel, through libkmod.
class KmodDriverLoader final : public DriverLoader {
 public:
  void LoadFor(std::string_view modalias) override;
};

// The running kernel, through libkmod.
class KmodModuleUnloader final : public ModuleUnloader {
 public:
  // What the kernel says of the module (/sys/module), without changing anything.
  static ModuleUse UseOf(std::string_view module);

  UnloadOutcome Unload(std::string_view module) override;
};

}  // namespace marvesk::platform::posix
