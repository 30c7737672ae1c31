#include "platform/win32/win32_shell.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/ansi_text.h"

namespace marvesk::platform::win32 {
namespace {

// An empty text is no text at all (a null pointer), as the callers mean it.
const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

std::intptr_t Win32Shell::Execute(WindowHandle owner, std::string_view verb, std::string_view file,
                                  std::string_view parameters, std::string_view directory, int showCommand) {
  // The call reads each text up to its first null: one inside a text would open something other
  // than what was asked.
  for (const auto text : {verb, file, parameters, directory}) {
    if (text.find('\0') != std::string_view::npos) return SE_ERR_FNF;
  }
  const std::string ansiVerb = ToAnsi(verb);
  const std::string ansiFile = ToAnsi(file);
  const std::string ansiParameters = ToAnsi(parameters);
  const std::string ansiDirectory = ToAnsi(directory);
  const HINSTANCE result = ::ShellExecuteA(reinterpret_cast<HWND>(owner), OrNull(ansiVerb), ansiFile.c_str(),
                                           OrNull(ansiParameters), OrNull(ansiDirectory), showCommand);
  return reinterpret_cast<std::intptr_t>(result);
}

}  // namespace marvesk::platform::win32
