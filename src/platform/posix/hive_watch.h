#pragma once
// Whether anything in a folder may have changed since the last look, for the price of one read
// that the kernel answers "nothing" (inotify, non-blocking). Without a watch (no folder yet, no
// inotify to spare) every look says "may have".

#include <string>

namespace marvesk::platform::posix {

class HiveWatch {
 public:
  explicit HiveWatch(std::string folder);
  ~HiveWatch();
  HiveWatch(const HiveWatch&) = delete;
  HiveWatch& operator=(const HiveWatch&) = delete;

  bool Changed();

 private:
  std::string folder_;
  int fd_ = -1;
  int watch_ = -1;
};

}  // namespace marvesk::platform::posix
