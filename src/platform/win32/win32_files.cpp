#include "platform/win32/win32_files.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/ansi_text.h"

namespace marvesk::platform::win32 {
namespace {

std::uint64_t Join(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

FileTime TimeOf(const FILETIME& time) { return Join(time.dwHighDateTime, time.dwLowDateTime); }

// Name order as a folder list shows it: letters without regard to case, then bytes.
bool NameOrder(const FolderEntry& a, const FolderEntry& b) {
  const auto lower = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'A' && byte <= 'Z') ? byte - 'A' + 'a' : static_cast<int>(byte);
  };
  const auto differ = std::mismatch(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                    [&](char x, char y) { return lower(x) == lower(y); });
  if (differ.first != a.name.end() && differ.second != b.name.end()) return lower(*differ.first) < lower(*differ.second);
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  return a.name < b.name;
}

// Closes a search handle however the search ends.
class Search {
 public:
  Search(const std::string& pattern, WIN32_FIND_DATAA& found) : handle_(FindFirstFileA(pattern.c_str(), &found)) {}
  ~Search() {
    if (Found()) FindClose(handle_);
  }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  bool Found() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool Next(WIN32_FIND_DATAA& found) { return FindNextFileA(handle_, &found) != 0; }

 private:
  HANDLE handle_;
};

bool IsDots(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

}  // namespace

std::uint32_t Win32Files::GetAttributes(std::string_view path) {
  return GetFileAttributesA(ToAnsi(path).c_str());
}

Status Win32Files::GetFacts(std::string_view path, FileFacts& facts) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(ToAnsi(path).c_str(), GetFileExInfoStandard, &data)) {
    return static_cast<Status>(GetLastError());
  }
  facts.length = Join(data.nFileSizeHigh, data.nFileSizeLow);
  facts.lastWriteTime = TimeOf(data.ftLastWriteTime);
  return kErrorSuccess;
}

Status Win32Files::ListFolder(std::string_view folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  std::string pattern = ToAnsi(folder);
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA found{};
  Search search(pattern, found);
  if (!search.Found()) {
    const DWORD error = GetLastError();
    // A drive root holds no "." or "..": an empty one has nothing to find.
    return error == ERROR_FILE_NOT_FOUND ? kErrorSuccess : static_cast<Status>(error);
  }
  do {
    if (IsDots(found.cFileName)) continue;
    entries.push_back({FromAnsi(found.cFileName), found.dwFileAttributes,
                       {Join(found.nFileSizeHigh, found.nFileSizeLow), TimeOf(found.ftLastWriteTime)}});
  } while (search.Next(found));
  std::sort(entries.begin(), entries.end(), NameOrder);
  return kErrorSuccess;
}

std::string Win32Files::FindNormalFile(std::string_view path) {
  // The exact path: a wildcard, typed or standing for a character the code page lacks, would
  // make it a pattern.
  const std::string ansi = ToAnsi(path);
  if (ansi.empty() || ansi.find_first_of("*?") != std::string::npos) return {};
  WIN32_FIND_DATAA found{};
  Search search(ansi, found);
  if (!search.Found()) return {};
  constexpr DWORD kNotNormal = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
  do {
    if ((found.dwFileAttributes & kNotNormal) == 0) return FromAnsi(found.cFileName);
  } while (search.Next(found));
  return {};
}

std::string Win32Files::ProgramFolder() {
  std::string executable(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, executable.data(), static_cast<DWORD>(executable.size()));
    if (length == 0) return {};
    if (length < executable.size()) {
      executable.resize(length);
      break;
    }
    executable.resize(executable.size() * 2);  // cut short: try a larger buffer
  }
  return FromAnsi(FolderOfExecutable(executable));
}

std::string FolderOfExecutable(std::string_view executable) {
  const auto cut = executable.find_last_of('\\');
  if (cut == std::string_view::npos) return {};
  std::string folder(executable.substr(0, cut));
  if (folder.size() == 2 && folder[1] == ':') folder += '\\';  // a drive root keeps its backslash
  return folder;
}

}  // namespace marvesk::platform::win32
