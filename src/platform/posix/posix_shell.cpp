#include "platform/posix/posix_shell.h"

#include <cerrno>

#include "platform/posix/detached_start.h"

namespace marvesk::platform::posix {
namespace {

// ShellExecuteA's answers.
constexpr std::intptr_t kStarted = 33;
constexpr std::intptr_t kFileNotFound = 2;
constexpr std::intptr_t kPathNotFound = 3;
constexpr std::intptr_t kAccessDenied = 5;
constexpr std::intptr_t kNoAssociation = 31;

bool IsDriveForm(std::string_view text) {
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
}

}  // namespace

std::intptr_t PosixShell::Execute(WindowHandle, std::string_view verb, std::string_view file, std::string_view,
                                  std::string_view directory, int) {
  if (!verb.empty() && verb != "open") return kNoAssociation;
  // A null inside a text would cut the argument short: it would name something else.
  if (file.find('\0') != std::string_view::npos || directory.find('\0') != std::string_view::npos) {
    return kFileNotFound;
  }
  // xdg-open takes one document or address; what cannot be one is refused, never passed on as
  // an option.
  std::string target;
  if (IsDriveForm(file)) {
    const auto path = ToPosixPath(drives_, file);
    if (!path) return kFileNotFound;
    target = *path;
  } else {
    target = std::string(file);
  }
  if (target.empty() || target.front() == '-') return kFileNotFound;

  std::string folder;
  if (!directory.empty()) {
    const auto path = ToPosixPath(drives_, directory);
    if (!path) return kPathNotFound;
    folder = *path;
  }
  switch (StartDetached({"xdg-open", target}, folder)) {
    case 0: return kStarted;
    case ENOENT: return kFileNotFound;
    case EACCES: return kAccessDenied;
    default: return kPathNotFound;
  }
}

}  // namespace marvesk::platform::posix
