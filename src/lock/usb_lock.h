#pragma once
// The USB mass-storage lock: one registry value, the start type of the USBSTOR driver, and the
// rule that reads a state out of it.

#include <string>
#include <string_view>

#include "platform/registry.h"
#include "registry/reg_value.h"

namespace marvesk::lock {

inline constexpr platform::RegKey kLockRoot = platform::kHkeyLocalMachine;
inline constexpr std::string_view kLockKeyPath = "SYSTEM\\CurrentControlSet\\Services\\USBSTOR";
// The driver of UAS drives, which pass USBSTOR by: a lock that left it open would not be one.
inline constexpr std::string_view kUasLockKeyPath = "SYSTEM\\CurrentControlSet\\Services\\UASPStor";
inline constexpr std::string_view kLockValueName = "Start";

inline constexpr int kLockedStart = 4;    // SERVICE_DISABLED
inline constexpr int kUnlockedStart = 3;  // SERVICE_DEMAND_START

enum class LockState { Unknown, Locked, Unlocked };

// What the poll keeps as text: "" for no value, an integer's decimal digits, a text unchanged.
std::string LockValueText(const modReg::RegValue& value);

// The state a kept text stands for: a number equal to 3 or 4, blanks around it allowed.
// Anything else, a text that is no number included, is Unknown.
LockState LockStateOf(std::string_view valueText);

}  // namespace marvesk::lock
