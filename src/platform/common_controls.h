#pragma once
// comctl32's InitCommonControlsEx.

#include <cstdint>

namespace marvesk::platform {

struct InitCommonControlsRecord {  // INITCOMMONCONTROLSEX
  std::uint32_t size = 0;
  std::uint32_t classes = 0;
};

inline constexpr std::uint32_t kIccUserExClasses = 0x200;

class CommonControls {
 public:
  virtual ~CommonControls() = default;

  // Registers the common-control window classes. False when the platform raised an error.
  virtual bool InitCommonControlsEx(const InitCommonControlsRecord& record) = 0;
};

}  // namespace marvesk::platform
