#pragma once
// The console the program was started from, or the files and pipes its standard handles lead to.

#include "platform/console.h"

namespace marvesk::platform::win32 {

class Win32Console final : public Console {
 public:
  bool ReadSecret(std::string_view prompt, std::string& secret) override;
  void Say(std::string_view line) override;
  void Complain(std::string_view line) override;
  std::string_view HowToRunAsAdministrator() const override;
};

}  // namespace marvesk::platform::win32
