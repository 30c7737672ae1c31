#pragma once
// The terminal the program was started from.

#include <optional>
#include <string>
#include <string_view>

namespace marvesk::platform {

class Console {
 public:
  virtual ~Console() = default;

  // Asks for a secret: without echo on a terminal, else one line of standard input.
  // Empty when input has ended.
  virtual std::optional<std::string> ReadSecret(std::string_view prompt) = 0;

  // One line to standard output, or to standard error for a failure.
  virtual void Say(std::string_view line) = 0;
  virtual void Complain(std::string_view line) = 0;
};

}  // namespace marvesk::platform
