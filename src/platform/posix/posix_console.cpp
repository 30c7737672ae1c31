#include "platform/posix/posix_console.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace marvesk::platform::posix {

std::optional<std::string> PosixConsole::ReadSecret(std::string_view prompt) {
  const bool terminal = ::isatty(STDIN_FILENO) == 1;
  termios saved {};
  if (terminal) {
    std::cerr << prompt << std::flush;
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << '\n';
  }
  if (!read) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void PosixConsole::Say(std::string_view line) { std::cout << line << std::endl; }

void PosixConsole::Complain(std::string_view line) { std::cerr << line << std::endl; }

}  // namespace marvesk::platform::posix
