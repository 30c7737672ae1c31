// marvesk-cli: the console twin of marvesk.exe for scripts. A console program, so that cmd waits
// for it, shows its output in place and sets %ERRORLEVEL% to its exit status; it runs the same
// options with the same output as marvesk.exe, needs no Qt and no DLL beside it, and opens no
// window.

#include <string_view>
#include <vector>

#include "app/command_line_verbs.h"
#include "platform/win32/win32_console.h"
#include "platform/win32/win32_registry.h"

int main(int argc, char* argv[]) {
  using namespace marvesk;

  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  platform::win32::Win32Console console;
  platform::win32::Win32Registry registry;
  // The registry is the whole truth on Windows: nothing else holds the lock values.
  return app::RunCommandLineVerb(arguments, registry, console, {}, lock::CommandLineProgram::ConsoleTwin);
}
