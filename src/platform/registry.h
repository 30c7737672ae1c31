#pragma once
// The registry, as advapi32's single-byte entry points offer it. Names and text data are UTF-8;
// a backend converts them where its store speaks another encoding.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/status.h"

namespace marvesk::platform {

// An open key (HKEY). The predefined roots are the values Windows gives them.
using RegKey = std::uint64_t;
inline constexpr RegKey kHkeyClassesRoot = 0x80000000u;
inline constexpr RegKey kHkeyCurrentUser = 0x80000001u;
inline constexpr RegKey kHkeyLocalMachine = 0x80000002u;
inline constexpr RegKey kHkeyUsers = 0x80000003u;

// Access rights (REGSAM).
using RegSam = std::uint32_t;
inline constexpr RegSam kKeyQueryValue = 0x0001;
inline constexpr RegSam kKeySetValue = 0x0002;
inline constexpr RegSam kKeyCreateSubKey = 0x0004;
inline constexpr RegSam kKeyEnumerateSubKeys = 0x0008;
inline constexpr RegSam kKeyNotify = 0x0010;
inline constexpr RegSam kKeyCreateLink = 0x0020;
inline constexpr RegSam kKeyWriteRights = kKeySetValue | kKeyCreateSubKey | kKeyCreateLink;
inline constexpr RegSam kKeyRead = 0x20019;  // KEY_READ

// Generic rights stand for the key's own, as Windows maps them for a registry key; a store that
// checks rights itself asks for them this way.
constexpr RegSam KeyRights(RegSam access) {
  constexpr RegSam kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u, kGenericExecute = 0x20000000u,
                   kGenericAll = 0x10000000u;
  RegSam rights = access & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll);
  if ((access & (kGenericRead | kGenericExecute)) != 0) rights |= kKeyRead;
  if ((access & kGenericWrite) != 0) rights |= 0x20006u;  // KEY_WRITE
  if ((access & kGenericAll) != 0) rights |= 0xF003Fu;    // KEY_ALL_ACCESS
  return rights;
}

// Value types.
using RegType = std::uint32_t;
inline constexpr RegType kRegNone = 0;
inline constexpr RegType kRegSz = 1;
inline constexpr RegType kRegExpandSz = 2;
inline constexpr RegType kRegBinary = 3;
inline constexpr RegType kRegDword = 4;
inline constexpr RegType kRegMultiSz = 7;
inline constexpr RegType kRegQword = 11;

// A REG_DWORD's data as Windows keeps it: least significant byte first.
constexpr std::array<std::uint8_t, 4> DwordBytes(std::uint32_t number) {
  return {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
          static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
}

// Types whose data is text with a terminating null.
constexpr bool IsStringType(RegType type) {
  return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

class Registry {
 public:
  virtual ~Registry() = default;

  // RegCreateKeyExA (non-volatile, no class, default security): opens the key, creating it and
  // any missing key on its path.
  virtual Status CreateKey(RegKey parent, std::string_view subKey, RegSam access, RegKey& key) = 0;

  // RegOpenKeyExA.
  virtual Status OpenKey(RegKey parent, std::string_view subKey, RegSam access, RegKey& key) = 0;

  // RegSetValueExA. An empty name is the key's default value.
  virtual Status SetValue(RegKey key, std::string_view valueName, RegType type,
                          std::span<const std::uint8_t> data) = 0;

  // RegQueryValueExA. type and byteCount may be null. With data null the call reports only the
  // type and the byte count; with a buffer of *byteCount bytes that is too small it answers
  // kErrorMoreData and sets *byteCount to the size needed.
  virtual Status QueryValue(RegKey key, std::string_view valueName, RegType* type, std::uint8_t* data,
                            std::uint32_t* byteCount) = 0;

  // RegCloseKey.
  virtual Status CloseKey(RegKey key) = 0;
};

}  // namespace marvesk::platform
