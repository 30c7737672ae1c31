#pragma once
// Tells cheaply whether modprobe's configuration changed: the kernel reports every change in the
// configuration folders (inotify); where a folder is missing, its nearest ancestor is watched and
// the change times of the folders and their files decide whether the change concerns them.

#include <string>
#include <vector>

namespace marvesk::platform::posix {

class ConfigChangeWatch {
 public:
  explicit ConfigChangeWatch(std::vector<std::string> folders);
  ~ConfigChangeWatch();
  ConfigChangeWatch(const ConfigChangeWatch&) = delete;
  ConfigChangeWatch& operator=(const ConfigChangeWatch&) = delete;

  // True when the configuration changed since the last call that answered true (the first
  // call always does). One system call when nothing happened in the folders.
  bool Changed();

  // The next Changed() answers true.
  void Forget() { stale_ = true; }

 private:
  void Rewatch();
  std::string Fingerprint() const;

  std::vector<std::string> folders_;
  int notify_ = -1;
  bool watchable_ = true;
  std::vector<int> direct_;  // watches on the configuration itself, not on an ancestor
  bool stale_ = true;
  std::string fingerprint_;
};

}  // namespace marvesk::platform::posix
