#pragma once
// The console the program was started from, or the files and pipes its standard handles lead to.

#include "platform/console.h"

namespace marvesk::platform::win32 {

class Win32Console final : public Console {
 public:
  std::optional<std::string> ReadSecret(std::string_view prompt) override;
  void Say(std::string_view line) override;
  void Complain(std::string_view line) override;
};

}  // namespace marvesk::platform::win32
