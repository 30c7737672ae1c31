#pragma once
// Linux has no common-controls library to load: the toolkit's widgets are always there.

#include "platform/common_controls.h"

namespace marvesk::platform::posix {

class PosixCommonControls final : public CommonControls {
 public:
  bool InitCommonControlsEx(const InitCommonControlsRecord&) override { return true; }
};

}  // namespace marvesk::platform::posix
