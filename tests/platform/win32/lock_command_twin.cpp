// The program's own lock command (--lock, --unlock, --status) over the Windows backends, without
// its windows: what runas starts in a build without Qt, where marvesk.exe is not built.

#include <string_view>
#include <vector>

#include "lock/lock_command_line.h"
#include "platform/win32/win32_console.h"
#include "platform/win32/win32_registry.h"

int main(int argc, char* argv[]) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  marvesk::platform::win32::Win32Registry registry;
  marvesk::platform::win32::Win32Console console;
  return marvesk::lock::RunCommandLine(arguments, registry, console);
}
