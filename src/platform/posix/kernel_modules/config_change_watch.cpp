#include "platform/posix/kernel_modules/config_change_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/kernel_modules/modprobe_config.h"

namespace marvesk::platform::posix {
namespace {

constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                        IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

void Append(std::string& out, const std::string& path, const struct stat& info) {
  out += path;
  for (const auto number : {static_cast<long long>(info.st_dev), static_cast<long long>(info.st_ino),
                            static_cast<long long>(info.st_size), static_cast<long long>(info.st_mode),
                            static_cast<long long>(info.st_mtim.tv_sec), static_cast<long long>(info.st_mtim.tv_nsec),
                            static_cast<long long>(info.st_ctim.tv_sec), static_cast<long long>(info.st_ctim.tv_nsec)}) {
    out += ' ';
    out += std::to_string(number);
  }
  out += '\n';
}

// The nearest folder on the way to path that exists, so that its coming into being is seen.
std::string NearestExisting(std::string path) {
  struct stat info {};
  while (!path.empty() && ::stat(path.c_str(), &info) != 0) {
    const auto cut = path.find_last_of('/');
    path = cut == 0 || cut == std::string::npos ? "/" : path.substr(0, cut);
  }
  return path;
}

}  // namespace

ConfigChangeWatch::ConfigChangeWatch(std::vector<std::string> folders) : folders_(std::move(folders)) {}

ConfigChangeWatch::~ConfigChangeWatch() {
  if (notify_ >= 0) ::close(notify_);
}

void ConfigChangeWatch::Rewatch() {
  // The descriptor lives as long as the watch: closing one waits for the kernel's grace period
  // (milliseconds). A watch that is no longer needed stays; its events only cost a comparison of
  // change times. Watching a watched inode again gives its descriptor back.
  if (!watchable_) return;
  if (notify_ < 0) notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notify_ < 0) {
    watchable_ = false;
    return;
  }
  direct_.clear();
  for (const auto& folder : folders_) {
    const std::string watched = NearestExisting(folder);
    const int watch = ::inotify_add_watch(notify_, watched.c_str(), kFolderEvents);
    if (watch < 0) {
      // Out of watches: the change times alone decide from now on.
      ::close(notify_);
      notify_ = -1;
      watchable_ = false;
      return;
    }
    if (watched == folder) direct_.push_back(watch);
  }
  // A file that is a link elsewhere changes where the folder cannot see it.
  for (const auto& file : EffectiveConfigFiles(folders_)) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) continue;
    const int watch = ::inotify_add_watch(notify_, file.c_str(), kFileEvents);
    if (watch >= 0) direct_.push_back(watch);
  }
}

std::string ConfigChangeWatch::Fingerprint() const {
  std::string out;
  struct stat info {};
  for (const auto& folder : folders_) {
    if (::stat(folder.c_str(), &info) == 0) Append(out, folder, info);
  }
  for (const auto& file : EffectiveConfigFiles(folders_)) {
    if (::stat(file.c_str(), &info) == 0) Append(out, file, info);
  }
  return out;
}

bool ConfigChangeWatch::Changed() {
  bool touched = stale_;
  // Without a watch the change times alone decide.
  if (!touched && notify_ >= 0) {
    alignas(inotify_event) char events[4096];
    bool any = false;
    for (;;) {
      const ssize_t got = ::read(notify_, events, sizeof events);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) break;
      any = true;
      if (got <= 0) {  // the watch broke: look at everything
        touched = true;
        break;
      }
      // A file rewritten within one tick of the clock keeps its times: an event on the
      // configuration itself counts whatever the times say.
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if ((event->mask & IN_Q_OVERFLOW) != 0) touched = true;
        for (const int watch : direct_) touched = touched || event->wd == watch;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (!any) return false;
  }
  // Watch anew before looking, so that a change made while looking is reported next time.
  Rewatch();
  std::string now = Fingerprint();
  const bool changed = touched || now != fingerprint_;
  stale_ = false;
  fingerprint_ = std::move(now);
  return changed;
}

}  // namespace marvesk::platform::posix
