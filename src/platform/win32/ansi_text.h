#pragma once
// The single-byte ("A") entry points speak the system's ANSI code page; the rest of the program
// speaks UTF-8. Text is converted at that boundary, embedded nulls included.

#include <string>
#include <string_view>

namespace marvesk::platform::win32 {

inline constexpr unsigned kSystemAnsiCodePage = 0;  // CP_ACP

// UTF-8 to the code page. A character the code page lacks becomes "?", never a look-alike, so
// that no name can turn into another one on the way.
std::string ToAnsi(std::string_view utf8, unsigned codePage = kSystemAnsiCodePage);

// The code page's text to UTF-8.
std::string FromAnsi(std::string_view ansi, unsigned codePage = kSystemAnsiCodePage);

// UTF-8 and UTF-16, for the few calls (the console's) that take wide text.
std::wstring ToUtf16(std::string_view utf8);
std::string FromUtf16(std::wstring_view utf16);

}  // namespace marvesk::platform::win32
