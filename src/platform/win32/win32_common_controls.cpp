#include "platform/win32/win32_common_controls.h"

#include <windows.h>

namespace marvesk::platform::win32 {
namespace {

struct InitRecord {  // INITCOMMONCONTROLSEX
  DWORD dwSize;
  DWORD dwICC;
};
using InitCommonControlsExFunction = BOOL(WINAPI*)(const InitRecord*);

}  // namespace

bool Win32CommonControls::InitCommonControlsEx(const InitCommonControlsRecord& record) {
  // The library stays loaded: the window classes it registers live as long as it does.
  HMODULE library = LoadLibraryA("comctl32.dll");
  if (library == nullptr) return false;
  const auto entry =
      reinterpret_cast<InitCommonControlsExFunction>(reinterpret_cast<void*>(GetProcAddress(library, "InitCommonControlsEx")));
  if (entry == nullptr) return false;
  const InitRecord passed{record.size, record.classes};
  entry(&passed);  // its answer is not what is asked: only whether the call could be made
  return true;
}

}  // namespace marvesk::platform::win32
