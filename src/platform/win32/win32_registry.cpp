#include "platform/win32/win32_registry.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/ansi_text.h"

namespace marvesk::platform::win32 {
namespace {

// The roots are 32-bit values with the top bit set (0x80000002); Windows' HKEY_* constants are
// those values sign-extended to the width of a pointer.
HKEY ToHkey(RegKey key) {
  if ((key >> 32) == 0 && (key & 0x80000000u) != 0) {
    return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(static_cast<ULONG>(key))));
  }
  return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(key));
}

RegKey FromHkey(HKEY key) {
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<ULONG_PTR>(key));
  // A root handed back (an empty path opens the root itself) reads as the interface's constant.
  if ((bits >> 31) == 0x1FFFFFFFFull) return bits & 0xFFFFFFFFu;
  return bits;
}

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

Status Win32Registry::CreateKey(RegKey parent, std::string_view subKey, RegSam access, RegKey& key) {
  const std::string path = ToAnsi(subKey);
  HKEY created = nullptr;
  DWORD disposition = 0;
  const LONG status = RegCreateKeyExA(ToHkey(parent), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                      nullptr, &created, &disposition);
  if (status == ERROR_SUCCESS) key = FromHkey(created);
  return status;
}

Status Win32Registry::OpenKey(RegKey parent, std::string_view subKey, RegSam access, RegKey& key) {
  const std::string path = ToAnsi(subKey);
  HKEY opened = nullptr;
  const LONG status = RegOpenKeyExA(ToHkey(parent), path.c_str(), 0, access, &opened);
  if (status == ERROR_SUCCESS) key = FromHkey(opened);
  return status;
}

Status Win32Registry::SetValue(RegKey key, std::string_view valueName, RegType type,
                               std::span<const std::uint8_t> data) {
  const std::string name = ToAnsi(valueName);
  if (IsStringType(type)) {
    // The converted text is followed by a null in memory, so a text written without its
    // terminating null is stored with one, as when a program hands RegSetValueExA a C string.
    const std::string ansi = ToAnsi(AsText(data));
    return RegSetValueExA(ToHkey(key), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(ansi.c_str()),
                          static_cast<DWORD>(ansi.size()));
  }
  if (data.size() > MAXDWORD) return kErrorInvalidParameter;
  static const BYTE kNothing = 0;
  return RegSetValueExA(ToHkey(key), name.c_str(), 0, type, data.empty() ? &kNothing : data.data(),
                        static_cast<DWORD>(data.size()));
}

Status Win32Registry::QueryValue(RegKey key, std::string_view valueName, RegType* type, std::uint8_t* data,
                                 std::uint32_t* byteCount) {
  if (data != nullptr && byteCount == nullptr) return kErrorInvalidParameter;
  // Asked for the size alone, Windows answers 0 for a value it cannot find.
  if (data == nullptr && byteCount != nullptr) *byteCount = 0;

  // The whole value is read first: the count of its UTF-8 form is known only after conversion.
  const std::string name = ToAnsi(valueName);
  const HKEY handle = ToHkey(key);
  DWORD storedType = REG_NONE;
  std::vector<std::uint8_t> stored(256);
  LONG status = ERROR_MORE_DATA;
  while (status == ERROR_MORE_DATA) {
    DWORD size = static_cast<DWORD>(stored.size());
    status = RegQueryValueExA(handle, name.c_str(), nullptr, &storedType, stored.data(), &size);
    // Too small: grow to what is needed now (the value may grow again meanwhile).
    if (status == ERROR_MORE_DATA) stored.resize(std::max<std::size_t>(size, stored.size() * 2));
    if (status == ERROR_SUCCESS) stored.resize(size);
  }
  if (status != ERROR_SUCCESS) return status;
  if (IsStringType(storedType)) {
    const std::string text = FromAnsi(AsText(stored));
    stored.assign(text.begin(), text.end());
  }

  const auto size = static_cast<std::uint32_t>(stored.size());
  if (type != nullptr) *type = storedType;
  if (data != nullptr) {
    if (*byteCount < size) {
      *byteCount = size;
      return kErrorMoreData;
    }
    if (size > 0) std::memcpy(data, stored.data(), size);
    // Windows ends a text stored without its null with one where the buffer has room.
    if (IsStringType(storedType) && size > 0 && size < *byteCount && data[size - 1] != 0) data[size] = 0;
  }
  if (byteCount != nullptr) *byteCount = size;
  return kErrorSuccess;
}

Status Win32Registry::CloseKey(RegKey key) { return RegCloseKey(ToHkey(key)); }

}  // namespace marvesk::platform::win32
