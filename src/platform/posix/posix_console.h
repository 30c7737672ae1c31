#pragma once

#include "platform/console.h"

namespace marvesk::platform::posix {

class PosixConsole final : public Console {
 public:
  std::optional<std::string> ReadSecret(std::string_view prompt) override;
  void Say(std::string_view line) override;
  void Complain(std::string_view line) override;
};

}  // namespace marvesk::platform::posix
