#include "platform/posix/posix_elevation.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace marvesk::platform::posix {
namespace {

// pkexec's own exit statuses: the prompt was dismissed; not authorized, or no way to ask.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecRefusedOrFailed = 127;
// What is kept of the error stream: enough for a few lines of reasons.
constexpr std::size_t kKeptErrorBytes = 4096;

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// The last line pkexec wrote that says something.
std::string LastLine(const std::string& text) {
  const std::string trimmed = Trimmed(text);
  const auto start = trimmed.rfind('\n');
  return start == std::string::npos ? trimmed : trimmed.substr(start + 1);
}

ElevatedRun NotAvailable(std::string reason) {
  return {ElevatedRun::Outcome::NotAvailable, 0, std::move(reason)};
}

}  // namespace

std::string PosixElevation::OwnProgram() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return "";
  path.resize(static_cast<std::size_t>(length));
  // The kernel marks a file removed since the start; one replaced keeps its name but not its inode.
  struct stat running {}, named {};
  if (stat("/proc/self/exe", &running) != 0 || stat(path.c_str(), &named) != 0) return "";
  if (running.st_dev != named.st_dev || running.st_ino != named.st_ino) return "";
  return path;
}

ElevatedRun PosixElevation::RunOwnCommand(WindowHandle, std::string_view option) {
  if (!setup_.offered) return {};
  if (setup_.program.empty() || setup_.program.front() != '/') {
    return NotAvailable("Marvesk's program file has changed since it was started; start it again.");
  }
  std::string launcher;
  for (const auto& candidate : setup_.launchers) {
    struct stat facts {};
    if (stat(candidate.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) continue;
    if (facts.st_uid != 0 || (facts.st_mode & S_ISUID) == 0) {
      return NotAvailable("The system's administrator prompt cannot be used: " + candidate +
                          " is not set up to run as root.");
    }
    launcher = candidate;
    break;
  }
  if (launcher.empty()) {
    return NotAvailable("The system's administrator prompt is missing: pkexec (polkit) is not installed.");
  }

  int errors[2];
  if (pipe2(errors, O_CLOEXEC) != 0) return NotAvailable("The administrator's run could not be started.");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  // The window's own desktop agent asks; a prompt on the terminal the window was started from
  // would go unseen.
  std::string optionText(option);
  std::string agentSwitch = "--disable-internal-agent";
  char* const arguments[] = {launcher.data(), agentSwitch.data(), setup_.program.data(), optionText.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, launcher.c_str(), &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(errors[1]);
  if (spawned != 0) {
    close(errors[0]);
    return NotAvailable("The administrator's prompt could not be started (" + std::string(std::strerror(spawned)) + ").");
  }

  std::string said;
  char buffer[1024];
  for (;;) {
    const ssize_t read = ::read(errors[0], buffer, sizeof buffer);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) break;
    if (said.size() < kKeptErrorBytes) said.append(buffer, std::min<std::size_t>(read, kKeptErrorBytes - said.size()));
  }
  close(errors[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return NotAvailable("The administrator's run could not be followed.");
  }

  if (!WIFEXITED(status)) return NotAvailable("The administrator's prompt ended unexpectedly.");
  const int exitStatus = WEXITSTATUS(status);
  if (exitStatus == kPkexecDismissed) return {ElevatedRun::Outcome::ConsentRefused, exitStatus, ""};
  if (exitStatus == kPkexecRefusedOrFailed) {
    if (said.find("Not authorized") != std::string::npos) return {ElevatedRun::Outcome::ConsentRefused, exitStatus, ""};
    if (said.find("No authentication agent") != std::string::npos) {
      return NotAvailable("The system's administrator prompt cannot ask: no polkit authentication agent runs in this session.");
    }
    if (said.find("Error getting authority") != std::string::npos ||
        said.find("Error checking for authorization") != std::string::npos) {
      return NotAvailable("The system's administrator prompt cannot ask: polkit is not running.");
    }
    return NotAvailable("The system's administrator prompt failed: " + LastLine(said));
  }
  return {ElevatedRun::Outcome::Ran, exitStatus, Trimmed(said)};
}

}  // namespace marvesk::platform::posix
