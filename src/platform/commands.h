#pragma once
// Starting a program from a command line (CreateProcessA), without waiting for it, and learning
// when it has ended.

#include <cstdint>
#include <string_view>

#include "platform/status.h"

namespace marvesk::platform {

// Names one started command until it is released; 0 names none.
using CommandHandle = std::uint64_t;

class Commands {
 public:
  virtual ~Commands() = default;

  // Starts the command line with its window shown as showCommand (SW_SHOWMINIMIZED, ...) and
  // returns at once: 0 and the command's handle once it runs, else the status that stopped it
  // (and nothing runs).
  virtual Status Start(std::string_view commandLine, int showCommand, CommandHandle& started) = 0;

  // Waits up to timeoutMs (0: only looks) for the command to end: true once it has ended. A
  // handle that names no command has nothing to wait for.
  virtual bool WaitForEnd(CommandHandle started, int timeoutMs) = 0;

  // Forgets the command (CloseHandle). One still running runs on by itself.
  virtual void Release(CommandHandle started) = 0;
};

}  // namespace marvesk::platform
