#include "platform/posix/hive_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace marvesk::platform::posix {
namespace {

// Every way a file in the folder, or the folder itself, can come, go or change; not opening or
// reading, so readers never wake each other.
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                                  IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

HiveWatch::HiveWatch(std::string folder) : folder_(std::move(folder)) {}

HiveWatch::~HiveWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool HiveWatch::Changed() {
  if (fd_ < 0) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return true;
  if (watch_ < 0) {
    watch_ = ::inotify_add_watch(fd_, folder_.c_str(), kEvents);
    // Events from before the watch do not matter: the caller looks afresh now.
    return true;
  }
  bool changed = false;
  alignas(struct inotify_event) char events[4096];
  for (;;) {
    const ssize_t got = ::read(fd_, events, sizeof events);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    changed = true;
    for (ssize_t at = 0; at < got;) {
      struct inotify_event event;
      std::memcpy(&event, events + at, sizeof event);
      // The folder went or moved, or events were lost: watch the path again next time.
      if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW)) != 0 &&
          (event.wd == watch_ || (event.mask & IN_Q_OVERFLOW) != 0) && watch_ >= 0) {
        ::inotify_rm_watch(fd_, watch_);
        watch_ = -1;
      }
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event.len);
    }
  }
  return changed || watch_ < 0;
}

}  // namespace marvesk::platform::posix
