#pragma once
// Names Windows cannot hold. A Linux name may contain \ : * ? " < > | and control characters;
// in drive-form paths each of them stands as the private-use character U+F000 plus its code
// (as Cygwin writes them), in UTF-8, and is turned back on the way in. A Linux name that already
// holds a character of U+F000-U+F0FF shows it after U+F000 (which no mapped character gives, as a
// name holds no null), so that it does not read as the character it stands for: every name a
// listing gives names the very same entry when it comes back.

#include <string>
#include <string_view>

namespace marvesk::platform::posix {

// One Linux name (no "/") as Windows shows it.
std::string ToWindowsName(std::string_view linuxName);

// One name of a drive-form path (no "\" or "/") as Linux spells it.
std::string ToLinuxName(std::string_view windowsName);

}  // namespace marvesk::platform::posix
