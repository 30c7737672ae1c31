#include "platform/posix/posix_console.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace marvesk::platform::posix {
namespace {

// Standard input taken from a pipe for the length of a test.
class PipedInput {
 public:
  explicit PipedInput(const std::string& text) : saved_(::dup(STDIN_FILENO)) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    EXPECT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(ends[1]);
    ::dup2(ends[0], STDIN_FILENO);
    ::close(ends[0]);
  }
  ~PipedInput() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  PipedInput(const PipedInput&) = delete;
  PipedInput& operator=(const PipedInput&) = delete;

 private:
  int saved_;
};

TEST(PosixConsole, SecretFromAPipeIsOneLineAtATime) {
  PipedInput input("s3cret \r\nnext\nlast");
  PosixConsole console;
  std::string secret = "held before";
  for (const char* line : {"s3cret ", "next", "last"}) {
    EXPECT_TRUE(console.ReadSecret("Password: ", secret));
    EXPECT_EQ(secret, line);
  }
  EXPECT_FALSE(console.ReadSecret("Password: ", secret)) << "input has ended";
  EXPECT_EQ(secret, "");
}

bool EchoOn(int terminal) {
  termios settings{};
  EXPECT_EQ(::tcgetattr(terminal, &settings), 0);
  return (settings.c_lflag & ECHO) != 0;
}

// Reads what the child wrote, so that it never blocks on a full terminal; true once the
// terminal's echo is as wanted. Gives up after some seconds so that a fault never hangs the suite.
bool AwaitEcho(int terminal, bool wanted) {
  for (int round = 0; round < 500; ++round) {
    if (EchoOn(terminal) == wanted) return true;
    pollfd readable{terminal, POLLIN, 0};
    if (::poll(&readable, 1, 10) > 0) {
      char drained[256];
      [[maybe_unused]] const auto ignored = ::read(terminal, drained, sizeof drained);
    }
  }
  return false;
}

// A signal that ends the program while it waits for the secret gives the terminal its echo back.
TEST(PosixConsole, EchoComesBackWhenASignalEndsTheProgram) {
  struct Case {
    const char* name;
    const char* keys;  // typed at the terminal; none: the signal is sent
    int signal;
  } const cases[] = {
      {"Ctrl+C", "\x03", SIGINT},
      {"terminate", nullptr, SIGTERM},
      {"hang-up", nullptr, SIGHUP},
  };
  for (const auto& c : cases) {
    // The child waits for the go so that the terminal's echo is seen on before it turns it off.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(go[1]);
      char byte = 0;
      if (::read(go[0], &byte, 1) != 1) ::_exit(4);
      PosixConsole console;
      std::string secret;
      console.ReadSecret("Password: ", secret);
      ::_exit(0);
    }
    ::close(go[0]);
    EXPECT_TRUE(EchoOn(terminal)) << c.name << ": a new terminal echoes";
    EXPECT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    EXPECT_TRUE(AwaitEcho(terminal, false)) << c.name << ": echo went off for the secret";
    if (c.keys != nullptr) {
      EXPECT_EQ(::write(terminal, c.keys, 1), 1);
    } else {
      ::kill(child, c.signal);
    }
    int status = 0;
    for (;;) {
      const pid_t waited = ::waitpid(child, &status, WNOHANG);
      if (waited == child) break;
      AwaitEcho(terminal, true);
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.name << ": ended by its signal";
    EXPECT_TRUE(EchoOn(terminal)) << c.name;
    ::close(terminal);
  }
}

TEST(PosixConsole, ReadsTheSecretWithoutEchoAndGivesEchoBack) {
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    PosixConsole console;
    std::string secret;
    const bool read = console.ReadSecret("Password: ", secret);
    termios settings{};
    ::tcgetattr(STDIN_FILENO, &settings);
    ::_exit(read && secret == "p\xC3\xA4ss" && (settings.c_lflag & ECHO) != 0 ? 0 : 3);
  }
  ASSERT_TRUE(AwaitEcho(terminal, false));
  EXPECT_EQ(::write(terminal, "p\xC3\xA4ss\n", 6), 6);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) != child) AwaitEcho(terminal, true);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "read the line, echo back afterwards";
  ::close(terminal);
}

}  // namespace
}  // namespace marvesk::platform::posix
