#include "platform/win32/win32_common_controls.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace marvesk::platform::win32 {
namespace {

TEST(Win32CommonControls, RegistersTheExtendedComboBoxClass) {
  Win32CommonControls controls;
  EXPECT_TRUE(controls.InitCommonControlsEx({8, kIccUserExClasses}));
  WNDCLASSEXA info{};
  info.cbSize = sizeof info;
  EXPECT_TRUE(GetClassInfoExA(GetModuleHandleA(nullptr), "ComboBoxEx32", &info));
}

TEST(Win32CommonControls, TrueWhateverTheCallItselfAnswers) {
  Win32CommonControls controls;
  // A record of the wrong size is refused by InitCommonControlsEx; the call was still made.
  EXPECT_TRUE(controls.InitCommonControlsEx({0, kIccUserExClasses}));
}

}  // namespace
}  // namespace marvesk::platform::win32
