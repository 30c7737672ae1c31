#pragma once
// The main window's messages (the lock's own are in lock/lock_action.h).

#include <string_view>

namespace marvesk::shell::texts {

inline constexpr std::string_view kQuitQuestion = "Are you sure you want to quit ?";
inline constexpr std::string_view kQuitTitle = "Exit";
inline constexpr std::string_view kReadMeTitle = "About the protection";

inline constexpr std::string_view kReadMeText =
    "This will only prevent usage of "
    "newly plugged-in USB Removable Drives or flash drives,"
    " devices that were plugged-in while this option was not "
    "configured will continue to function normally."
    " Also, devices that use the same device or hardware ID "
    "(for example - 2 identical flash drives made by the same manufacturer) "
    "will still function if one of them was plugged-in prior to the "
    "configuration of this setting. In order to successfully block them "
    "you will need to make sure no USB Removable Drive is plugged-in "
    "while you set this option."
    "\r\n\r\n"
    "Note : This tool will allow you to block usage of USB removable disks,"
    " but will continue to allow usage of USB mice, keyboards or any other "
    "USB-based device that is not a portable disk.";

}  // namespace marvesk::shell::texts
