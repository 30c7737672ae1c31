#include "platform/win32/win32_elevation.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

namespace marvesk::platform::win32 {
namespace {

std::wstring OwnProgram() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

Win32Elevation::Win32Elevation(std::wstring program) : program_(program.empty() ? OwnProgram() : std::move(program)) {}

ElevatedRun Win32Elevation::RunOwnCommand(WindowHandle owner, std::string_view option) {
  if (program_.empty()) return {ElevatedRun::Outcome::NotAvailable, 0, "Marvesk's own program file cannot be found."};
  // The shell may hand the verb to extensions, which want COM on the calling thread.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring parameters(option.begin(), option.end());  // the options are ASCII
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Our own message tells what went wrong; the shell shows none of its own.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.hwnd = reinterpret_cast<HWND>(owner);
  info.lpVerb = L"runas";
  info.lpFile = program_.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_HIDE;
  const BOOL started = ::ShellExecuteExW(&info);
  const DWORD error = started ? ERROR_SUCCESS : ::GetLastError();
  if (SUCCEEDED(com)) ::CoUninitialize();

  if (!started) {
    if (error == ERROR_CANCELLED) return {ElevatedRun::Outcome::ConsentRefused, 0, ""};
    return {ElevatedRun::Outcome::NotAvailable, 0,
            "Windows could not start Marvesk as administrator (error " + std::to_string(error) + ")."};
  }
  if (info.hProcess == nullptr) {
    return {ElevatedRun::Outcome::NotAvailable, 0, "Windows started Marvesk as administrator without a way to follow it."};
  }
  ::WaitForSingleObject(info.hProcess, INFINITE);
  DWORD exitCode = 0;
  const BOOL read = ::GetExitCodeProcess(info.hProcess, &exitCode);
  ::CloseHandle(info.hProcess);
  if (!read) return {ElevatedRun::Outcome::NotAvailable, 0, "The end of Marvesk's run as administrator could not be read."};
  return {ElevatedRun::Outcome::Ran, static_cast<int>(exitCode), ""};
}

}  // namespace marvesk::platform::win32
