#include "platform/posix/posix_console.h"

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>

#include "platform/secret_text.h"

namespace marvesk::platform::posix {
namespace {

// The terminal's settings while echo is off, for the signal handlers: a signal that ends or
// stops the program must not leave the user's terminal without echo.
termios savedTerminal{};
termios quietTerminal{};

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void Install(int signalNumber, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signalNumber, &action, previous);
}

void EndWithEcho(int signalNumber) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  const char newline = '\n';
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, &newline, 1);
  // Ends the process as the signal would have: it is delivered again once this handler returns.
  Install(signalNumber, SIG_DFL, nullptr);
  ::raise(signalNumber);
}

void StopWithEcho(int) {
  const int savedErrno = errno;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  // Stops right here, with echo, as the default action would; once continued, echo goes off again.
  Install(SIGTSTP, SIG_DFL, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::raise(SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  Install(SIGTSTP, StopWithEcho, nullptr);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &quietTerminal);
  errno = savedErrno;
}

// Echo off for its lifetime, on whatever path the program leaves it.
class EchoOff {
 public:
  EchoOff() {
    ::tcgetattr(STDIN_FILENO, &savedTerminal);
    quietTerminal = savedTerminal;
    quietTerminal.c_lflag &= static_cast<tcflag_t>(~ECHO);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) Install(kEndingSignals[i], EndWithEcho, &previous_[i]);
    Install(SIGTSTP, StopWithEcho, &previousStop_);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quietTerminal);
  }
  ~EchoOff() {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
    ::sigaction(SIGTSTP, &previousStop_, nullptr);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  struct sigaction previous_[std::size(kEndingSignals)] {};
  struct sigaction previousStop_ {};
};

// One line of standard input, read a byte at a time straight into secret so that no stream
// buffer keeps a copy. False when input ended before any byte.
bool ReadLine(std::string& secret) {
  bool any = false;
  for (;;) {
    char byte = 0;
    const ssize_t read = ::read(STDIN_FILENO, &byte, 1);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) break;
    any = true;
    if (byte == '\n') break;
    AppendSecret(secret, byte);
  }
  if (!secret.empty() && secret.back() == '\r') secret.pop_back();
  return any;
}

}  // namespace

bool PosixConsole::ReadSecret(std::string_view prompt, std::string& secret) {
  WipeSecret(secret);
  if (::isatty(STDIN_FILENO) != 1) return ReadLine(secret);
  std::cerr << prompt << std::flush;
  bool read = false;
  {
    EchoOff quiet;
    read = ReadLine(secret);
  }
  std::cerr << '\n';
  return read;
}

void PosixConsole::Say(std::string_view line) { std::cout << line << std::endl; }

void PosixConsole::Complain(std::string_view line) { std::cerr << line << std::endl; }

std::string_view PosixConsole::HowToRunAsAdministrator() const { return "run this as root"; }

}  // namespace marvesk::platform::posix
