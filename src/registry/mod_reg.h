#pragma once
// The registry routines: write one typed value into a key, read one back. Every key is opened
// and closed within one call.

#include <cstdint>
#include <string_view>

#include "platform/registry.h"
#include "registry/reg_value.h"

namespace marvesk::modReg {

using platform::Registry;
using platform::RegKey;

// Every create and open asks for the key-specific half of KEY_ALL_ACCESS, reads included.
inline constexpr platform::RegSam kAccessMask = 0x3F;

// What GetRegValueReadOnly asks for: enough to query a value, so a user who may read the key
// but not change it still reads it.
inline constexpr platform::RegSam kReadOnlyMask = platform::kKeyQueryValue;

// Status that ReadTypedValue gives for a value of a type it does not read.
inline constexpr platform::Status kUnsupportedType = -1;

// Type codes the routines convert.
inline constexpr std::int32_t kTypeText = 1;   // REG_SZ
inline constexpr std::int32_t kTypeDword = 4;  // REG_DWORD

// True when the key exists now (created or already there).
bool CreateRegKey(Registry& registry, RegKey root, std::string_view keyPath);

// Creates the key if missing and writes the value. An empty value is written as a single space,
// and the caller's variable holds that space afterwards. True only when the key could be opened
// and the value written; a type code other than 1 and 4 writes nothing and gives false.
bool SetRegValue(Registry& registry, RegKey root, std::string_view keyPath, std::string_view valueName,
                 RegValue& value, std::int32_t typeCode);

// SetRegValue with the reason: 0 when the value was written, else the status of the step that
// failed (the create's when the key could neither be created nor opened; 87 for a type code other
// than 1 and 4, or a value that is no 32-bit number for type 4).
platform::Status SetRegValueStatus(Registry& registry, RegKey root, std::string_view keyPath,
                                   std::string_view valueName, RegValue& value, std::int32_t typeCode);

// The value, or empty when the key cannot be opened or the value cannot be read. A text that
// reads back as a single space is the empty text.
RegValue GetRegValue(Registry& registry, RegKey root, std::string_view keyPath, std::string_view valueName);

// GetRegValue opening the key with kReadOnlyMask.
RegValue GetRegValueReadOnly(Registry& registry, RegKey root, std::string_view keyPath, std::string_view valueName);

// Status of the write; 0 for a type code it does not write.
platform::Status WriteTypedValue(Registry& registry, RegKey key, std::string_view valueName,
                                 std::int32_t typeCode, const RegValue& value);

// Status of the last registry call, or kUnsupportedType. value is changed only when a value of a
// supported type was read.
platform::Status ReadTypedValue(Registry& registry, RegKey key, std::string_view valueName, RegValue& value);

}  // namespace marvesk::modReg
