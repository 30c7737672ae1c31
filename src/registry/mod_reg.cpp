#include "registry/mod_reg.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace marvesk::modReg {
namespace {

using platform::Status;

const RegValue kPlaceholder = std::string(" ");

bool IsEmptyText(const RegValue& value) {
  const auto* text = std::get_if<std::string>(&value);
  return text != nullptr && text->empty();
}

std::string AsText(const RegValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* number = std::get_if<std::int32_t>(&value)) return std::to_string(*number);
  return {};
}

// A whole decimal number that fits 32 bits, blanks around it allowed.
std::optional<std::int32_t> AsDword(const RegValue& value) {
  if (const auto* number = std::get_if<std::int32_t>(&value)) return *number;
  const auto* text = std::get_if<std::string>(&value);
  if (text == nullptr) return std::nullopt;
  const auto first = text->find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const auto last = text->find_last_not_of(' ');
  const char* begin = text->data() + first;
  const char* end = text->data() + last + 1;
  if (*begin == '+') ++begin;
  std::int32_t result = 0;
  const auto [stop, error] = std::from_chars(begin, end, result);
  if (error != std::errc() || stop != end) return std::nullopt;
  return result;
}

}  // namespace

bool CreateRegKey(Registry& registry, RegKey root, std::string_view keyPath) {
  RegKey key = 0;
  const Status status = registry.CreateKey(root, keyPath, kAccessMask, key);
  if (status == platform::kErrorSuccess) registry.CloseKey(key);
  return status == platform::kErrorSuccess;
}

bool SetRegValue(Registry& registry, RegKey root, std::string_view keyPath, std::string_view valueName,
                 RegValue& value, std::int32_t typeCode) {
  return SetRegValueStatus(registry, root, keyPath, valueName, value, typeCode) == platform::kErrorSuccess;
}

Status SetRegValueStatus(Registry& registry, RegKey root, std::string_view keyPath, std::string_view valueName,
                         RegValue& value, std::int32_t typeCode) {
  RegKey created = 0;
  const Status create = registry.CreateKey(root, keyPath, kAccessMask, created);
  if (create == platform::kErrorSuccess) registry.CloseKey(created);
  if (IsEmpty(value) || IsEmptyText(value)) value = kPlaceholder;
  if (typeCode != kTypeText && typeCode != kTypeDword) return platform::kErrorInvalidParameter;

  RegKey key = 0;
  const Status opened = registry.OpenKey(root, keyPath, kAccessMask, key);
  // A create that failed says why better than the open of a key it could not make.
  if (opened != platform::kErrorSuccess) return create != platform::kErrorSuccess ? create : opened;
  const Status written = WriteTypedValue(registry, key, valueName, typeCode, value);
  registry.CloseKey(key);
  return written;
}

namespace {

RegValue ReadWith(Registry& registry, RegKey root, std::string_view keyPath, std::string_view valueName,
                  platform::RegSam access) {
  RegValue value;
  RegKey key = 0;
  if (registry.OpenKey(root, keyPath, access, key) != platform::kErrorSuccess) return value;
  ReadTypedValue(registry, key, valueName, value);
  if (value == kPlaceholder) value = std::string();
  registry.CloseKey(key);
  return value;
}

}  // namespace

RegValue GetRegValue(Registry& registry, RegKey root, std::string_view keyPath, std::string_view valueName) {
  return ReadWith(registry, root, keyPath, valueName, kAccessMask);
}

RegValue GetRegValueReadOnly(Registry& registry, RegKey root, std::string_view keyPath, std::string_view valueName) {
  return ReadWith(registry, root, keyPath, valueName, kReadOnlyMask);
}

Status WriteTypedValue(Registry& registry, RegKey key, std::string_view valueName, std::int32_t typeCode,
                       const RegValue& value) {
  if (typeCode == kTypeText) {
    // The character count, without the terminating null.
    const std::string text = AsText(value);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return registry.SetValue(key, valueName, platform::kRegSz, {bytes, text.size()});
  }
  if (typeCode == kTypeDword) {
    const auto number = AsDword(value);
    if (!number) return platform::kErrorInvalidParameter;
    return registry.SetValue(key, valueName, platform::kRegDword,
                             platform::DwordBytes(static_cast<std::uint32_t>(*number)));
  }
  return platform::kErrorSuccess;
}

Status ReadTypedValue(Registry& registry, RegKey key, std::string_view valueName, RegValue& value) {
  platform::RegType type = platform::kRegNone;
  std::uint32_t byteCount = 0;
  Status status = registry.QueryValue(key, valueName, &type, nullptr, &byteCount);
  if (status != platform::kErrorSuccess) return status;

  if (type == platform::kRegSz) {
    if (byteCount == 0) return status;
    std::vector<std::uint8_t> buffer(byteCount, 0);
    status = registry.QueryValue(key, valueName, &type, buffer.data(), &byteCount);
    if (status == platform::kErrorSuccess && byteCount > 0) {
      // The last counted byte is taken to be the terminating null.
      value = std::string(reinterpret_cast<const char*>(buffer.data()), byteCount - 1);
    } else {
      value = RegValue();
    }
    return status;
  }
  if (type == platform::kRegDword) {
    // The buffer holds four bytes; a longer value does not fit and is not read.
    std::uint8_t buffer[4] = {0, 0, 0, 0};
    std::uint32_t size = sizeof buffer;
    status = registry.QueryValue(key, valueName, &type, buffer, &size);
    if (status == platform::kErrorSuccess) {
      const std::uint32_t bits = buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) |
                                 (static_cast<std::uint32_t>(buffer[3]) << 24);
      value = static_cast<std::int32_t>(bits);
    }
    return status;
  }
  return kUnsupportedType;
}

}  // namespace marvesk::modReg
