#pragma once
// Work that may take a while (a registry write that waits on another process, a password hash)
// run beside the user-interface thread, which meanwhile keeps painting and ticking its timers
// under a busy cursor instead of freezing.

#include <functional>

namespace marvesk::ui {

enum class WhileBusy {
  DropInput,    // keyboard and mouse input meanwhile is dropped
  TakeInput,    // input is handled as usual; the caller disables what must not be pressed
};

// Runs work on another thread and returns when it has ended. Work that ends within
// patienceMs never shows the busy cursor. work must not touch widgets.
void RunWhileBusy(const std::function<void()>& work, WhileBusy input, int patienceMs);

}  // namespace marvesk::ui
