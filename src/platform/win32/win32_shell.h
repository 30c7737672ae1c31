#pragma once
// The shell's "open" through shell32's ShellExecuteA.

#include "platform/shell.h"

namespace marvesk::platform::win32 {

class Win32Shell final : public Shell {
 public:
  std::intptr_t Execute(WindowHandle owner, std::string_view verb, std::string_view file,
                        std::string_view parameters, std::string_view directory, int showCommand) override;
};

}  // namespace marvesk::platform::win32
