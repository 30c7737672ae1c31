#pragma once
// Starting a program from a command line, without waiting for it.

#include <cstdint>
#include <string_view>

#include "platform/status.h"

namespace marvesk::platform {

using CommandHandle = std::uint64_t;

class Commands {
 public:
  virtual ~Commands() = default;

  // CreateProcessA with the given show command; the handle identifies the started command.
  virtual Status Start(std::string_view commandLine, int showCommand, CommandHandle& started) = 0;

  // Waits up to timeoutMs for the command to end: true once it has ended.
  virtual bool WaitForEnd(CommandHandle started, int timeoutMs) = 0;

  // Forgets a started command (CloseHandle).
  virtual void Release(CommandHandle started) = 0;
};

}  // namespace marvesk::platform
