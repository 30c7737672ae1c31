#pragma once
// Command lines on Linux. The program starts one command line only, the interpreter's recursive
// remove-directory of an autorun.inf folder at a drive root:
//   cmd /c rd /s /q \\.\X:\autorun.inf
// That form is carried out natively: the device-namespace path is mapped through the drive table
// to the volume's root, and a child process removes the tree without following symbolic links
// and without entering other volumes mounted inside it, as rd leaves links and mounted folders.
// As on a Windows volume, the name is found whatever its case: every folder so named at the root
// goes, to any depth. Any other command line fails to start.

#include <map>
#include <vector>

#include "platform/commands.h"
#include "platform/posix/drive_table.h"

namespace marvesk::platform::posix {

class PosixCommands final : public Commands {
 public:
  explicit PosixCommands(const DriveTable& drives) : drives_(drives) {}
  ~PosixCommands() override;
  PosixCommands(const PosixCommands&) = delete;
  PosixCommands& operator=(const PosixCommands&) = delete;

  // The show command means nothing here: the removal has no window.
  Status Start(std::string_view commandLine, int showCommand, CommandHandle& started) override;
  bool WaitForEnd(CommandHandle started, int timeoutMs) override;
  void Release(CommandHandle started) override;

 private:
  struct Child {
    int pid = 0;
    int pidfd = -1;  // readable once the child has ended; -1 where the kernel has none
    bool ended = false;
  };

  // Reaps the children released before they ended, as far as they have.
  void ReapReleased();

  const DriveTable& drives_;
  std::map<CommandHandle, Child> children_;
  std::vector<int> released_;
  CommandHandle next_ = 1;
};

}  // namespace marvesk::platform::posix
