#pragma once
// Windows' own registry, through advapi32's single-byte entry points. Names and text data
// (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) cross in UTF-8 and are stored in the ANSI code page;
// the byte counts callers see are those of the UTF-8 text.

#include "platform/registry.h"

namespace marvesk::platform::win32 {

class Win32Registry final : public Registry {
 public:
  Status CreateKey(RegKey parent, std::string_view subKey, RegSam access, RegKey& key) override;
  Status OpenKey(RegKey parent, std::string_view subKey, RegSam access, RegKey& key) override;
  Status SetValue(RegKey key, std::string_view valueName, RegType type,
                  std::span<const std::uint8_t> data) override;
  Status QueryValue(RegKey key, std::string_view valueName, RegType* type, std::uint8_t* data,
                    std::uint32_t* byteCount) override;
  Status CloseKey(RegKey key) override;
};

}  // namespace marvesk::platform::win32
