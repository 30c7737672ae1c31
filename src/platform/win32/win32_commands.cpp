#include "platform/win32/win32_commands.h"

#include <windows.h>

#include <string>

#include "platform/win32/ansi_text.h"

namespace marvesk::platform::win32 {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The command line's first word is the interpreter's name: "cmd" or "cmd.exe", in any case.
bool NamesTheInterpreter(std::string_view commandLine) {
  const auto end = commandLine.find(' ');
  const auto program = commandLine.substr(0, end);
  std::string name;
  for (char c : program) name += Lower(c);
  return name == "cmd" || name == "cmd.exe";
}

// "<system folder>\cmd.exe", or "" when the system folder cannot be had.
std::string InterpreterPath() {
  char folder[MAX_PATH + 1] = {};
  const UINT length = GetSystemDirectoryA(folder, sizeof folder);
  if (length == 0 || length >= sizeof folder) return {};
  std::string path(folder, length);
  if (path.back() != '\\') path += '\\';
  return path + "cmd.exe";
}

}  // namespace

Win32Commands::~Win32Commands() {
  for (const auto& [handle, process] : processes_) CloseHandle(process);
}

Status Win32Commands::Start(std::string_view commandLine, int showCommand, CommandHandle& started) {
  started = 0;
  if (commandLine.find('\0') != std::string_view::npos || !NamesTheInterpreter(commandLine)) {
    return ERROR_FILE_NOT_FOUND;
  }
  const std::string interpreter = InterpreterPath();
  if (interpreter.empty()) return ERROR_PATH_NOT_FOUND;

  // CreateProcessA may write into the command line it is given.
  std::string line = ToAnsi(commandLine);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showCommand);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(interpreter.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return static_cast<Status>(GetLastError());
  }
  CloseHandle(process.hThread);
  started = next_++;
  processes_.emplace(started, process.hProcess);
  return ERROR_SUCCESS;
}

bool Win32Commands::WaitForEnd(CommandHandle started, int timeoutMs) {
  const auto found = processes_.find(started);
  if (found == processes_.end()) return true;
  const DWORD waited = WaitForSingleObject(found->second, timeoutMs > 0 ? static_cast<DWORD>(timeoutMs) : 0);
  // A handle that cannot be waited on has nothing more to tell: waiting on it would never end.
  return waited != WAIT_TIMEOUT;
}

void Win32Commands::Release(CommandHandle started) {
  const auto found = processes_.find(started);
  if (found == processes_.end()) return;
  CloseHandle(found->second);
  processes_.erase(found);
}

}  // namespace marvesk::platform::win32
