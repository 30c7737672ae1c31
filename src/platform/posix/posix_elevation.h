#pragma once
// The administrator's consent on Linux: polkit, through pkexec, which runs this program's own
// command as root once polkit allows it (the action org.marvesk.lock, whose prompt names what is
// asked for).

#include <string>
#include <vector>

#include "platform/elevation.h"

namespace marvesk::platform::posix {

class PosixElevation final : public Elevation {
 public:
  struct Setup {
    bool offered = true;  // false for a sandboxed registry, and for a run that is root already
    std::string program;  // this program's own file, an absolute path
    std::vector<std::string> launchers{"/usr/bin/pkexec", "/bin/pkexec"};  // the first found is used
  };
  explicit PosixElevation(Setup setup) : setup_(std::move(setup)) {}

  // This process's own file: "" when it cannot be told, or has been replaced or removed since
  // the start (the prompt would then name another program).
  static std::string OwnProgram();

  ElevatedRun RunOwnCommand(WindowHandle owner, std::string_view option) override;

 private:
  Setup setup_;
};

}  // namespace marvesk::platform::posix
