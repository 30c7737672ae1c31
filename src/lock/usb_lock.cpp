#include "lock/usb_lock.h"

#include <charconv>
#include <variant>

namespace marvesk::lock {

std::string LockValueText(const modReg::RegValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* number = std::get_if<std::int32_t>(&value)) return std::to_string(*number);
  return {};
}

LockState LockStateOf(std::string_view valueText) {
  const auto first = valueText.find_first_not_of(" \t");
  if (first == std::string_view::npos) return LockState::Unknown;
  const auto last = valueText.find_last_not_of(" \t");
  const char* begin = valueText.data() + first;
  const char* end = valueText.data() + last + 1;
  if (*begin == '+') ++begin;
  double number = 0;
  const auto [stop, error] = std::from_chars(begin, end, number, std::chars_format::general);
  if (error != std::errc() || stop != end) return LockState::Unknown;
  if (number == kUnlockedStart) return LockState::Unlocked;
  if (number == kLockedStart) return LockState::Locked;
  return LockState::Unknown;
}

}  // namespace marvesk::lock
