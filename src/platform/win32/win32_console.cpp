#include "platform/win32/win32_console.h"

#include <windows.h>

#include <string>

#include "platform/win32/ansi_text.h"

namespace marvesk::platform::win32 {
namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// The standard handle; a windowed program started from a console has none of its own and
// borrows the console of the program that started it.
HANDLE StandardHandle(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) return handle;
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) return nullptr;
  const HANDLE console = CreateFileA(which == STD_INPUT_HANDLE ? "CONIN$" : "CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return nullptr;
  SetStdHandle(which, console);
  return console;
}

// A console shows UTF-16 whatever its code page; a file or pipe receives the UTF-8 bytes.
void Write(DWORD which, std::string_view text) {
  const HANDLE handle = StandardHandle(which);
  if (handle == nullptr) return;
  DWORD written = 0;
  if (IsConsole(handle)) {
    const std::wstring wide = ToUtf16(text);
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

void WriteLine(DWORD which, std::string_view text) { Write(which, std::string(text) + "\r\n"); }

// One line from a console, echo as the console's mode has it. Empty when input has ended.
std::optional<std::string> ReadConsoleLine(HANDLE input) {
  std::wstring line;
  for (;;) {
    wchar_t character = 0;
    DWORD read = 0;
    if (!ReadConsoleW(input, &character, 1, &read, nullptr) || read == 0) {
      if (line.empty()) return std::nullopt;
      break;
    }
    if (character == L'\n') break;
    if (character == 0x1A && line.empty()) return std::nullopt;  // Ctrl+Z: end of input
    if (character != L'\r') line.push_back(character);
  }
  return FromUtf16(line);
}

// One line from a file or a pipe, read a byte at a time so that nothing past it is consumed.
std::optional<std::string> ReadStreamLine(HANDLE input) {
  std::string line;
  bool any = false;
  for (;;) {
    char byte = 0;
    DWORD read = 0;
    if (!ReadFile(input, &byte, 1, &read, nullptr) || read == 0) break;
    any = true;
    if (byte == '\n') break;
    line.push_back(byte);
  }
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::optional<std::string> Win32Console::ReadSecret(std::string_view prompt) {
  const HANDLE input = StandardHandle(STD_INPUT_HANDLE);
  if (input == nullptr) return std::nullopt;
  if (!IsConsole(input)) return ReadStreamLine(input);

  Write(STD_ERROR_HANDLE, prompt);
  DWORD saved = 0;
  GetConsoleMode(input, &saved);
  SetConsoleMode(input, (saved | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  auto line = ReadConsoleLine(input);
  SetConsoleMode(input, saved);
  WriteLine(STD_ERROR_HANDLE, "");  // the Enter that was not echoed
  return line;
}

void Win32Console::Say(std::string_view line) { WriteLine(STD_OUTPUT_HANDLE, line); }

void Win32Console::Complain(std::string_view line) { WriteLine(STD_ERROR_HANDLE, line); }

}  // namespace marvesk::platform::win32
