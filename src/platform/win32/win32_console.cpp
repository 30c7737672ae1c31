#include "platform/win32/win32_console.h"

#include <windows.h>

#include <string>

#include "platform/secret_text.h"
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

// The console's mode while echo is off, for the handler of Ctrl+C and Ctrl+Break: the program
// ends, but the console it borrowed gets its echo back.
HANDLE quietInput = nullptr;
DWORD savedMode = 0;

BOOL WINAPI RestoreEcho(DWORD) {
  if (quietInput != nullptr) SetConsoleMode(quietInput, savedMode);
  return FALSE;  // the default handler goes on and ends the program
}

// UTF-16 to UTF-8 straight into secret. A lone surrogate has no UTF-8 form: secret then holds a
// byte that is no UTF-8 either, so that the caller refuses the line rather than a substitute.
void ToUtf8Secret(const std::wstring& wide, std::string& secret) {
  if (wide.empty()) return;
  const int length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    secret.assign(1, '\xFF');
    return;
  }
  secret.resize(static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, secret.data(), size, nullptr, nullptr);
}

// One line from a console, echo as the console's mode has it, into secret. False when input has
// ended.
bool ReadConsoleLine(HANDLE input, std::string& secret) {
  std::wstring line;
  bool ended = false;
  for (;;) {
    wchar_t character = 0;
    DWORD read = 0;
    if (!ReadConsoleW(input, &character, 1, &read, nullptr) || read == 0) {
      ended = line.empty();
      break;
    }
    if (character == L'\n') break;
    if (character == 0x1A && line.empty()) {  // Ctrl+Z: end of input
      ended = true;
      break;
    }
    if (character != L'\r') AppendSecret(line, character);
  }
  ToUtf8Secret(line, secret);
  WipeSecret(line);
  return !ended;
}

// One line from a file or a pipe, read a byte at a time so that nothing past it is consumed.
bool ReadStreamLine(HANDLE input, std::string& secret) {
  bool any = false;
  for (;;) {
    char byte = 0;
    DWORD read = 0;
    if (!ReadFile(input, &byte, 1, &read, nullptr) || read == 0) break;
    any = true;
    if (byte == '\n') break;
    AppendSecret(secret, byte);
  }
  if (!secret.empty() && secret.back() == '\r') secret.pop_back();
  return any;
}

}  // namespace

bool Win32Console::ReadSecret(std::string_view prompt, std::string& secret) {
  WipeSecret(secret);
  const HANDLE input = StandardHandle(STD_INPUT_HANDLE);
  if (input == nullptr) return false;
  if (!IsConsole(input)) return ReadStreamLine(input, secret);

  Write(STD_ERROR_HANDLE, prompt);
  GetConsoleMode(input, &savedMode);
  quietInput = input;
  SetConsoleCtrlHandler(RestoreEcho, TRUE);
  SetConsoleMode(input, (savedMode | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  const bool read = ReadConsoleLine(input, secret);
  SetConsoleMode(input, savedMode);
  SetConsoleCtrlHandler(RestoreEcho, FALSE);
  quietInput = nullptr;
  WriteLine(STD_ERROR_HANDLE, "");  // the Enter that was not echoed
  return read;
}

void Win32Console::Say(std::string_view line) { WriteLine(STD_OUTPUT_HANDLE, line); }

void Win32Console::Complain(std::string_view line) { WriteLine(STD_ERROR_HANDLE, line); }

std::string_view Win32Console::HowToRunAsAdministrator() const {
  return "run this from a command prompt opened with \"Run as administrator\"";
}

}  // namespace marvesk::platform::win32
