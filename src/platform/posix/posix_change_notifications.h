#pragma once
// Change notifications on Linux: inotify on the folders that hold the state. A folder that does
// not exist yet is covered by a watch on its nearest existing ancestor, which reports its
// coming; an entry that is a symbolic link is watched where it points. Only the names that hold
// the state count, so another file's change in the same folder wakes the reader for one read of
// the descriptor and nothing more.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/change_notifications.h"

namespace marvesk::platform::posix {

struct WatchedFolder {
  std::string path;
  std::vector<std::string> names;  // the entries that hold the state; empty: every entry
};

class PosixChangeNotifications final : public ChangeNotifications {
 public:
  // unwatchedStateTickMs: the safety tick for state the kernel gives no notification of (sysfs
  // attributes, for instance); 0 when the folders hold the whole state.
  explicit PosixChangeNotifications(std::vector<WatchedFolder> folders, int unwatchedStateTickMs = 0);
  ~PosixChangeNotifications() override;
  PosixChangeNotifications(const PosixChangeNotifications&) = delete;
  PosixChangeNotifications& operator=(const PosixChangeNotifications&) = delete;

  WaitHandle Handle() const override { return notify_; }
  bool TakeChanges() override;
  int SafetyTickMs() const override;

 private:
  enum class Role { Folder, Ancestor, LinkTarget };
  struct Watch {
    Role role;
    std::size_t folder;  // index into folders_
    std::string name;    // Ancestor: the next name on the way to the folder
  };

  void Rewatch();
  // Reads what the descriptor holds; false when it could not be read.
  bool TakeEvents(char* events, std::size_t size, bool& changed, bool& rewatch);
  bool Concerns(const Watch& watch, std::uint32_t mask, const char* name, bool& rewatch) const;

  std::vector<WatchedFolder> folders_;
  int unwatchedStateTickMs_;
  int notify_ = -1;
  bool blind_ = false;  // part of the state is out of the watches' sight: the safety tick covers it
  std::map<int, std::vector<Watch>> watches_;  // by watch descriptor
};

}  // namespace marvesk::platform::posix
