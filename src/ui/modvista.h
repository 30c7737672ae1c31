#pragma once
// The common controls, registered before any window is made.

#include "platform/common_controls.h"

namespace marvesk::modvista {

// InitCommonControlsEx with ICC_USEREX_CLASSES. True when the platform raised no error; callers
// ignore the result.
bool InitCommonControlsLib(platform::CommonControls& controls);

}  // namespace marvesk::modvista
