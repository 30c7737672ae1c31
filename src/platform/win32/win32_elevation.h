#pragma once
// The administrator's consent on Windows: UAC, through ShellExecuteExW's "runas" verb on this
// program's own file, waited for to read its exit status.

#include <string>

#include "platform/elevation.h"

namespace marvesk::platform::win32 {

class Win32Elevation final : public Elevation {
 public:
  // program: the file to run; empty for this process's own.
  explicit Win32Elevation(std::wstring program = {});

  ElevatedRun RunOwnCommand(WindowHandle owner, std::string_view option) override;

 private:
  std::wstring program_;
};

}  // namespace marvesk::platform::win32
