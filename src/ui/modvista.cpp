#include "ui/modvista.h"

namespace marvesk::modvista {

bool InitCommonControlsLib(platform::CommonControls& controls) {
  try {
    const platform::InitCommonControlsRecord record{8, platform::kIccUserExClasses};
    return controls.InitCommonControlsEx(record);
  } catch (...) {
    return false;
  }
}

}  // namespace marvesk::modvista
