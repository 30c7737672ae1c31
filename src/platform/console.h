#pragma once
// The terminal the program was started from.

#include <string>
#include <string_view>

namespace marvesk::platform {

class Console {
 public:
  virtual ~Console() = default;

  // Asks for a secret: without echo on a terminal, else one line of standard input. The line
  // goes into secret, whatever it held is wiped, and no other copy is left in the program's
  // memory: the caller wipes secret when done (WipeSecret). False when input has ended.
  virtual bool ReadSecret(std::string_view prompt, std::string& secret) = 0;

  // One line to standard output, or to standard error for a failure.
  virtual void Say(std::string_view line) = 0;
  virtual void Complain(std::string_view line) = 0;

  // How a user of this system runs a command with administrator rights, as advice that ends a
  // sentence ("...: run this as root").
  virtual std::string_view HowToRunAsAdministrator() const = 0;
};

}  // namespace marvesk::platform
