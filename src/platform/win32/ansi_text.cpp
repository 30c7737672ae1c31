#include "platform/win32/ansi_text.h"

#include <windows.h>

#include <climits>

namespace marvesk::platform::win32 {
namespace {

std::wstring Widen(std::string_view text, UINT codePage) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  const int wide = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
  if (wide <= 0) return {};
  std::wstring result(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), length, result.data(), wide);
  return result;
}

std::string Narrow(std::wstring_view wide, UINT codePage, DWORD flags) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int length = static_cast<int>(wide.size());
  const int narrow = WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (narrow <= 0) return {};
  std::string result(static_cast<std::size_t>(narrow), '\0');
  WideCharToMultiByte(codePage, flags, wide.data(), length, result.data(), narrow, nullptr, nullptr);
  return result;
}

}  // namespace

std::string ToAnsi(std::string_view utf8, unsigned codePage) {
  const std::wstring wide = Widen(utf8, CP_UTF8);
  std::string ansi = Narrow(wide, codePage, WC_NO_BEST_FIT_CHARS);
  // Some code pages (UTF-8 among them, as a system code page) take no flags at all.
  if (ansi.empty() && !wide.empty() && GetLastError() == ERROR_INVALID_FLAGS) ansi = Narrow(wide, codePage, 0);
  return ansi;
}

std::string FromAnsi(std::string_view ansi, unsigned codePage) { return Narrow(Widen(ansi, codePage), CP_UTF8, 0); }

std::wstring ToUtf16(std::string_view utf8) { return Widen(utf8, CP_UTF8); }

std::string FromUtf16(std::wstring_view utf16) { return Narrow(utf16, CP_UTF8, 0); }

}  // namespace marvesk::platform::win32
