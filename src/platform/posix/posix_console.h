#pragma once

#include "platform/console.h"

namespace marvesk::platform::posix {

class PosixConsole final : public Console {
 public:
  bool ReadSecret(std::string_view prompt, std::string& secret) override;
  void Say(std::string_view line) override;
  void Complain(std::string_view line) override;
  std::string_view HowToRunAsAdministrator() const override;
};

}  // namespace marvesk::platform::posix
