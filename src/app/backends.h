#pragma once
// The platform the program runs on: the one place that knows which backends stand behind the
// interfaces.

#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/registry.h"
#include "ui/services.h"

namespace marvesk::app {

class Backends {
 public:
  Backends();
  ~Backends();
  Backends(const Backends&) = delete;
  Backends& operator=(const Backends&) = delete;

  platform::Registry& Registry();
  platform::Console& Console();
  // What outside the registry holds the lock values (on Linux, modprobe files of others).
  std::vector<std::string> LockHolders();
  // Why a lock written did not take effect (on Linux, a loaded driver the kernel lets new sticks reach).
  std::vector<std::string> LockGaps();
  ui::Services Services(platform::MessageBoxes& messageBoxes);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace marvesk::app
