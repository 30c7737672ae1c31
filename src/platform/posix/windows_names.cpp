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

}  // namespace

std::string ToWindowsName(std::string_view linuxName) {
  std::string out;
  out.reserve(linuxName.size());
  for (const char c : linuxName) {
    if (NeedsMapping(static_cast<unsigned char>(c))) {
      AppendMapped(out, static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

std::string ToLinuxName(std::string_view windowsName) {
  std::string out;
  out.reserve(windowsName.size());
  for (std::size_t i = 0; i < windowsName.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(windowsName[i]);
    if (b0 == 0xEF && i + 2 < windowsName.size()) {
      const auto b1 = static_cast<unsigned char>(windowsName[i + 1]);
      const auto b2 = static_cast<unsigned char>(windowsName[i + 2]);
      if ((b1 == 0x80 || b1 == 0x81) && (b2 & 0xC0) == 0x80) {
        const unsigned c = ((b1 & 0x3F) << 6) | (b2 & 0x3F);
        // Only the characters that are mapped come back; any other private-use one is a name's own.
        if (c < 0x80 && NeedsMapping(static_cast<unsigned char>(c))) {
          out += static_cast<char>(c);
          i += 2;
          continue;
        }
      }
    }
    out += windowsName[i];
  }
  return out;
}

}  // namespace marvesk::platform::posix
