#pragma once
// A folder opened by walking its path one name at a time from "/". Strict (as root): never
// through a link, and every folder on the way must belong to root and be closed to writes by
// group and others, as OpenSSH's StrictModes asks, so that no other user can slip a link or a
// folder of theirs onto the way; above the last folder, a sticky one (/tmp) is safe, since nobody
// may rename or remove root's entries there. Missing folders are made only below folders that
// passed.

#include <string>

namespace marvesk::platform::posix {

class FolderWalk {
 public:
  enum class Missing { Fail, Create };

  // path: absolute. strict: apply the ownership rule (the caller passes whether it runs as root).
  FolderWalk(const std::string& path, bool strict, Missing missing);
  ~FolderWalk();
  FolderWalk(const FolderWalk&) = delete;
  FolderWalk& operator=(const FolderWalk&) = delete;

  bool Opened() const { return fd_ >= 0; }
  // The folder, open for reading, while the walk owns it.
  int Fd() const { return fd_; }
  // Why a folder on the way was refused, naming it: "/x/y belongs to user u", "... may be changed
  // by others", "... is a link", "... is not a folder". Empty when none was.
  const std::string& Fault() const { return fault_; }
  // errno of a walk that failed otherwise (ENOENT for a missing folder), or 0.
  int Error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::string fault_;
};

// The path made absolute against the current folder, without resolving any link; trailing "/"
// dropped.
std::string AbsoluteFolder(std::string path);

}  // namespace marvesk::platform::posix
