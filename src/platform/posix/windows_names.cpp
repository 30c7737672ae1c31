#include "platform/posix/windows_names.h"

namespace marvesk::platform::posix {
namespace {

constexpr unsigned kPrivateBase = 0xF000;

bool NeedsMapping(unsigned char c) {
  switch (c) {
    case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|': return true;
    default: return c >= 0x01 && c < 0x20;
  }
}

// U+F000 + c in UTF-8: three bytes, EF 80..81 80..BF.
void AppendMapped(std::string& out, unsigned char c) {
  const unsigned code = kPrivateBase + c;
  out += static_cast<char>(0xE0 | (code >> 12));
  out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (code & 0x3F));
}

// The offset from U+F000 of a character of U+F000-U+F0FF (EF 80..83 80..BF) at the start of
// text; negative when another character or a broken sequence stands there.
int PrivateOffsetAt(std::string_view text) {
  if (text.size() < 3) return -1;
  const auto b0 = static_cast<unsigned char>(text[0]);
  const auto b1 = static_cast<unsigned char>(text[1]);
  const auto b2 = static_cast<unsigned char>(text[2]);
  if (b0 != 0xEF || b1 < 0x80 || b1 > 0x83 || (b2 & 0xC0) != 0x80) return -1;
  return static_cast<int>(((b1 & 0x3F) << 6) | (b2 & 0x3F));
}

}  // namespace

std::string ToWindowsName(std::string_view linuxName) {
  std::string out;
  out.reserve(linuxName.size());
  for (std::size_t i = 0; i < linuxName.size(); ++i) {
    const auto c = static_cast<unsigned char>(linuxName[i]);
    if (NeedsMapping(c)) {
      AppendMapped(out, c);
    } else if (PrivateOffsetAt(linuxName.substr(i)) >= 0) {
      AppendMapped(out, 0);  // the name's own character follows, as it is
      out.append(linuxName.substr(i, 3));
      i += 2;
    } else {
      out += linuxName[i];
    }
  }
  return out;
}

std::string ToLinuxName(std::string_view windowsName) {
  std::string out;
  out.reserve(windowsName.size());
  for (std::size_t i = 0; i < windowsName.size(); ++i) {
    const int offset = PrivateOffsetAt(windowsName.substr(i));
    if (offset == 0 && PrivateOffsetAt(windowsName.substr(i + 3)) >= 0) {
      out.append(windowsName.substr(i + 3, 3));  // a name's own character, kept
      i += 5;
      continue;
    }
    // Only the characters that are mapped come back; any other private-use one is a name's own.
    if (offset > 0 && offset < 0x80 && NeedsMapping(static_cast<unsigned char>(offset))) {
      out += static_cast<char>(offset);
      i += 2;
      continue;
    }
    out += windowsName[i];
  }
  return out;
}

}  // namespace marvesk::platform::posix
