#include "platform/win32/win32_processes.h"

#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/win32/ansi_text.h"

namespace marvesk::platform::win32 {
namespace {

constexpr DWORD kSnapAll = 15;                   // TH32CS_SNAPALL
constexpr DWORD kQueryAndRead = 0x410;           // PROCESS_QUERY_INFORMATION | PROCESS_VM_READ
constexpr DWORD kAllAccess = 0x1F0FFF;           // PROCESS_ALL_ACCESS as every Windows version grants it
constexpr DWORD kQueryLimited = 0x1000;          // PROCESS_QUERY_LIMITED_INFORMATION
constexpr DWORD kModuleArrayBytes = 200;
constexpr DWORD kPathCharacters = 260;
// The single-byte entry is 296 bytes in a 32-bit program; a 64-bit one has a wider heap
// identifier and must give its own size, or toolhelp delivers no entry at all.
static_assert(sizeof(PROCESSENTRY32) == (sizeof(void*) == 4 ? 296 : 304), "the single-byte process entry");

// Closes a handle however the routine ends.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

std::string NameOf(const PROCESSENTRY32& entry) {
  return FromAnsi(std::string_view(entry.szExeFile, strnlen(entry.szExeFile, sizeof entry.szExeFile)));
}

// The creation time, as one 64-bit count of 100-nanosecond intervals.
std::optional<std::uint64_t> CreationTime(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::nullopt;
  return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// Windows gives no number that is never reused: the creation time, with the identifier, is the
// process's identity.
std::optional<ProcessIdentity> IdentityOf(DWORD processId) {
  Handle process(OpenProcess(kQueryLimited, FALSE, processId));
  const auto created = process.valid() ? CreationTime(process.get()) : std::nullopt;
  return created ? std::optional<ProcessIdentity>(ProcessIdentity{*created, std::nullopt}) : std::nullopt;
}

}  // namespace

bool Win32Processes::Snapshot(std::vector<ProcessEntry>& entries) {
  entries.clear();
  Handle snapshot(CreateToolhelp32Snapshot(kSnapAll, 0));
  if (!snapshot.valid()) return false;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL delivered = Process32First(snapshot.get(), &entry); delivered;
       delivered = Process32Next(snapshot.get(), &entry)) {
    entries.push_back({entry.th32ProcessID, NameOf(entry), IdentityOf(entry.th32ProcessID)});
  }
  return true;
}

bool Win32Processes::MainModulePath(std::uint32_t processId, std::string& path) {
  Handle process(OpenProcess(kQueryAndRead, FALSE, processId));
  if (!process.valid()) return false;
  HMODULE modules[kModuleArrayBytes / sizeof(HMODULE)] = {};
  DWORD needed = 0;
  if (!EnumProcessModules(process.get(), modules, kModuleArrayBytes, &needed)) return false;
  char buffer[kPathCharacters];
  const DWORD copied = GetModuleFileNameExA(process.get(), modules[0], buffer, kPathCharacters);
  if (copied == 0) return false;
  path = FromAnsi(std::string_view(buffer, copied));
  return true;
}

Status Win32Processes::Terminate(std::uint32_t processId, const ProcessIdentity& identity, std::uint32_t exitCode) {
  // The handle holds the process that has the identifier now; only if it was created when the
  // listed one was is it that process. Checked and ended through the one handle.
  Handle process(OpenProcess(kAllAccess, FALSE, processId));
  if (!process.valid()) return static_cast<Status>(GetLastError());
  if (identity.uniqueNumber || CreationTime(process.get()) != identity.startTime) return kErrorInvalidParameter;
  // A process that has ended but whose object lives on in someone's handle is gone all the same.
  if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) return kErrorInvalidParameter;
  if (!TerminateProcess(process.get(), exitCode)) return static_cast<Status>(GetLastError());
  return kErrorSuccess;
}

}  // namespace marvesk::platform::win32
