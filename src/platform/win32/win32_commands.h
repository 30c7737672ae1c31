#pragma once
// Command lines through CreateProcessA. The one program the command lines name is the command
// interpreter, cmd, and it is started by its absolute path in the system folder: never looked up
// through the search path, where the current folder (or any folder before the system's) could
// hold a cmd.exe of its own. A command line that names any other program fails to start.

#include <map>

#include "platform/commands.h"

namespace marvesk::platform::win32 {

class Win32Commands final : public Commands {
 public:
  Win32Commands() = default;
  ~Win32Commands() override;
  Win32Commands(const Win32Commands&) = delete;
  Win32Commands& operator=(const Win32Commands&) = delete;

  Status Start(std::string_view commandLine, int showCommand, CommandHandle& started) override;
  bool WaitForEnd(CommandHandle started, int timeoutMs) override;
  void Release(CommandHandle started) override;

 private:
  std::map<CommandHandle, void*> processes_;  // process HANDLEs
  CommandHandle next_ = 1;
};

}  // namespace marvesk::platform::win32
