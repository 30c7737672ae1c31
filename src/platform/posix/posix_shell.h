#pragma once
// The shell's "open" on Linux: xdg-open, started with an argument vector, detached.

#include "platform/posix/drive_table.h"
#include "platform/shell.h"

namespace marvesk::platform::posix {

class PosixShell final : public Shell {
 public:
  explicit PosixShell(const DriveTable& drives) : drives_(drives) {}

  std::intptr_t Execute(WindowHandle owner, std::string_view verb, std::string_view file,
                        std::string_view parameters, std::string_view directory, int showCommand) override;

 private:
  const DriveTable& drives_;
};

}  // namespace marvesk::platform::posix
