#include "platform/posix/posix_change_notifications.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <string_view>
#include <utility>

namespace marvesk::platform::posix {
namespace {

// What changes a folder's entries, or the folder itself. Opening and reading are left out, so
// that the reader's own look at the state wakes no one.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                        IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// An ancestor only matters when the next folder on the way comes into being.
constexpr std::uint32_t kAncestorEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kTargetEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kEntryComesOrGoes = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kSelfGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

// Absolute, so that the walk up to an existing ancestor ends at "/".
std::string Absolute(std::string path) {
  std::error_code error;
  if (!path.empty() && path.front() != '/') path = std::filesystem::absolute(path, error).string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path.empty() ? "/" : path;
}

std::string ParentOf(const std::string& path) {
  const auto cut = path.find_last_of('/');
  return cut == 0 || cut == std::string::npos ? "/" : path.substr(0, cut);
}

bool Matches(const WatchedFolder& folder, std::string_view name) {
  return folder.names.empty() || std::find(folder.names.begin(), folder.names.end(), name) != folder.names.end();
}

// The entries of a folder that are symbolic links and hold part of the state.
std::vector<std::string> LinksIn(const WatchedFolder& folder) {
  std::vector<std::string> links;
  DIR* listing = ::opendir(folder.path.c_str());
  if (listing == nullptr) return links;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !Matches(folder, name)) continue;
    const std::string path = folder.path + "/" + entry->d_name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) links.push_back(path);
  }
  ::closedir(listing);
  return links;
}

}  // namespace

PosixChangeNotifications::PosixChangeNotifications(std::vector<WatchedFolder> folders, int unwatchedStateTickMs)
    : folders_(std::move(folders)), unwatchedStateTickMs_(unwatchedStateTickMs) {
  for (auto& folder : folders_) folder.path = Absolute(folder.path);
  notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notify_ < 0) {
    blind_ = true;
    return;
  }
  Rewatch();
}

PosixChangeNotifications::~PosixChangeNotifications() {
  if (notify_ >= 0) ::close(notify_);
}

int PosixChangeNotifications::SafetyTickMs() const {
  return blind_ ? kSafetyTickMs : unwatchedStateTickMs_;
}

void PosixChangeNotifications::Rewatch() {
  if (notify_ < 0) return;
  struct Wanted {
    std::string path;
    std::uint32_t mask;
    Watch watch;
  };
  std::vector<Wanted> wanted;
  bool outOfSight = false;
  for (std::size_t index = 0; index < folders_.size(); ++index) {
    const auto& folder = folders_[index];
    std::string path = folder.path, next;
    struct stat info {};
    while (::stat(path.c_str(), &info) != 0 && path != "/") {
      next = path.substr(path.find_last_of('/') + 1);
      path = ParentOf(path);
    }
    if (path == folder.path) {
      wanted.push_back({path, kFolderEvents, {Role::Folder, index, {}}});
      // A link's target changes where the folder cannot see it.
      for (auto& link : LinksIn(folder)) wanted.push_back({std::move(link), kTargetEvents, {Role::LinkTarget, index, {}}});
    } else {
      wanted.push_back({path, kAncestorEvents, {Role::Ancestor, index, next}});
    }
  }

  // One watch per file: the kernel gives a watched inode's descriptor back and replaces its
  // mask, so every role on one inode asks with the union of their masks.
  std::map<std::pair<dev_t, ino_t>, std::pair<std::string, std::uint32_t>> byInode;
  std::map<std::pair<dev_t, ino_t>, std::vector<Watch>> rolesByInode;
  for (const auto& w : wanted) {
    struct stat info {};
    if (::stat(w.path.c_str(), &info) != 0) {
      outOfSight = true;  // gone meanwhile, or a link that points nowhere yet
      continue;
    }
    const auto inode = std::make_pair(info.st_dev, info.st_ino);
    auto& entry = byInode[inode];
    if (entry.first.empty()) entry.first = w.path;
    entry.second |= w.mask;
    rolesByInode[inode].push_back(w.watch);
  }

  std::map<int, std::vector<Watch>> watches;
  for (const auto& [inode, pathAndMask] : byInode) {
    const int wd = ::inotify_add_watch(notify_, pathAndMask.first.c_str(), pathAndMask.second);
    if (wd < 0) {
      // Gone since the look above, out of watches, no right to read the folder: a change there
      // goes unseen until the safety tick watches anew.
      outOfSight = true;
      continue;
    }
    auto& roles = watches[wd];
    roles.insert(roles.end(), rolesByInode[inode].begin(), rolesByInode[inode].end());
  }
  for (const auto& [wd, roles] : watches_) {
    if (watches.count(wd) == 0) ::inotify_rm_watch(notify_, wd);
  }
  watches_ = std::move(watches);
  blind_ = outOfSight;
}

bool PosixChangeNotifications::Concerns(const Watch& watch, std::uint32_t mask, const char* name,
                                        bool& rewatch) const {
  const bool named = name != nullptr && *name != '\0';
  if ((mask & kSelfGone) != 0) {
    rewatch = true;
    return true;
  }
  switch (watch.role) {
    case Role::Folder:
      if (!named) return true;  // the path is a file itself
      if (!Matches(folders_[watch.folder], name)) return false;
      if ((mask & kEntryComesOrGoes) != 0) rewatch = true;  // a link to follow may have come or gone
      return true;
    case Role::Ancestor:
      if (!named || watch.name != name) return false;
      rewatch = true;
      return true;
    case Role::LinkTarget:
      return true;
  }
  return true;
}

bool PosixChangeNotifications::TakeChanges() {
  if (notify_ < 0) return true;  // nothing tells: every look may find a change
  bool changed = false, rewatch = blind_;
  alignas(inotify_event) char events[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  // Watching anew gives back the watches no longer needed, and the kernel acknowledges each at
  // once: read those too, so that the handle is quiet when this returns.
  for (int round = 0; round < 3; ++round) {
    if (round > 0) {
      if (!rewatch) break;
      Rewatch();
      rewatch = false;
    }
    if (!TakeEvents(events, sizeof events, changed, rewatch)) break;
  }
  if (rewatch) Rewatch();
  return changed;
}

bool PosixChangeNotifications::TakeEvents(char* events, std::size_t size, bool& changed, bool& rewatch) {
  for (;;) {
    const ssize_t got = ::read(notify_, events, size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return true;
    if (got <= 0) {  // cannot happen with a buffer this size; look at everything again
      changed = rewatch = true;
      return false;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        changed = rewatch = true;
        continue;
      }
      const auto found = watches_.find(event->wd);
      if (found == watches_.end()) continue;  // a watch given up on
      const char* name = event->len > 0 ? event->name : nullptr;
      for (const auto& watch : found->second) changed = Concerns(watch, event->mask, name, rewatch) || changed;
    }
  }
}

}  // namespace marvesk::platform::posix
