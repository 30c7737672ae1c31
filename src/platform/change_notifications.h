#pragma once
// Word from the system that the state the main window shows may have changed: a handle the
// event loop waits on, so that nothing has to ask the system over and over while nothing
// changes (inotify on Linux, RegNotifyChangeKeyValue on Windows).

#include <cstdint>

namespace marvesk::platform {

// What an event loop waits on: a file descriptor that turns readable (POSIX), or an event
// object that turns signalled (Windows, a HANDLE).
using WaitHandle = std::intptr_t;
inline constexpr WaitHandle kNoWaitHandle = -1;

class ChangeNotifications {
 public:
  virtual ~ChangeNotifications() = default;

  // The handle to wait on, the same for the object's life; kNoWaitHandle when the system gives
  // no notification (the safety tick alone then tells).
  virtual WaitHandle Handle() const = 0;

  // After the handle turned ready: takes what it holds and watches anew, so that a change made
  // from now on makes it ready again; call it before reading the state. True when something
  // that may concern the state changed.
  virtual bool TakeChanges() = 0;

  // Milliseconds between looks the reader must take anyway, because part of the state can
  // change without a notification (or the notifications broke down); 0 when every change is
  // notified.
  virtual int SafetyTickMs() const = 0;
};

// The safety tick, where one is needed: once a second.
inline constexpr int kSafetyTickMs = 1000;

}  // namespace marvesk::platform
