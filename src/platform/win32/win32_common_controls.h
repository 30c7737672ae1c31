#pragma once
// comctl32's InitCommonControlsEx, found at run time so that a missing entry point is a failure
// to report rather than a program that cannot start.

#include "platform/common_controls.h"

namespace marvesk::platform::win32 {

class Win32CommonControls final : public CommonControls {
 public:
  bool InitCommonControlsEx(const InitCommonControlsRecord& record) override;
};

}  // namespace marvesk::platform::win32
