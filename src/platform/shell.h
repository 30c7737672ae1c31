#pragma once
// The shell's ShellExecuteA: opens a document or an address with the program registered for it.

#include <cstdint>
#include <string_view>

namespace marvesk::platform {

using WindowHandle = std::uintptr_t;  // HWND; 0 for none

inline constexpr int kSwShowNormal = 1;
inline constexpr int kSwShowMinimized = 2;

class Shell {
 public:
  virtual ~Shell() = default;

  // file and directory are in drive form ("C:\folder\name.txt") or, for file, an address.
  // Returns a value above 32 when the open was started, else an error code (as ShellExecuteA).
  virtual std::intptr_t Execute(WindowHandle owner, std::string_view verb, std::string_view file,
                                std::string_view parameters, std::string_view directory,
                                int showCommand) = 0;
};

}  // namespace marvesk::platform
