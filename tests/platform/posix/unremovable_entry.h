#pragma once
// Makes one file impossible to remove while it lives, as a file in use is on Windows. Tests run
// as root in CI, where permissions stop nothing: there the file is made immutable (chattr +i);
// elsewhere its folder loses its write permission.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace marvesk::testing {

class UnremovableEntry {
 public:
  explicit UnremovableEntry(std::string file) : file_(std::move(file)), folder_(file_.substr(0, file_.rfind('/'))) {
    if (::geteuid() == 0) {
      made_ = SetImmutable(true);
    } else {
      made_ = ::chmod(folder_.c_str(), 0555) == 0;
    }
  }
  ~UnremovableEntry() {
    if (!made_) return;
    if (::geteuid() == 0) {
      SetImmutable(false);
    } else {
      ::chmod(folder_.c_str(), 0755);
    }
  }
  UnremovableEntry(const UnremovableEntry&) = delete;
  UnremovableEntry& operator=(const UnremovableEntry&) = delete;

  // False where the file system cannot hold the file (a test then has nothing to show).
  bool Made() const { return made_; }

 private:
  bool SetImmutable(bool on) {
    const int descriptor = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    int flags = 0;
    bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(descriptor);
    return done;
  }

  std::string file_;
  std::string folder_;
  bool made_ = false;
};

}  // namespace marvesk::testing
