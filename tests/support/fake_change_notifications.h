#pragma once
// Change notifications a test gives by hand, on a real handle of the system's kind (an eventfd
// on Linux, an event object on Windows), so that the window's event loop waits on it as on the
// real ones.

#include "platform/change_notifications.h"

namespace marvesk::testing {

class FakeChangeNotifications final : public platform::ChangeNotifications {
 public:
  FakeChangeNotifications();
  ~FakeChangeNotifications() override;
  FakeChangeNotifications(const FakeChangeNotifications&) = delete;
  FakeChangeNotifications& operator=(const FakeChangeNotifications&) = delete;

  // Something changed: the handle turns ready.
  void Notify();

  platform::WaitHandle Handle() const override { return handle_; }
  bool TakeChanges() override;
  int SafetyTickMs() const override { return safetyTickMs; }

  int safetyTickMs = 0;
  bool concerning = true;  // what is notified concerns the state
  int takes = 0;           // calls of TakeChanges

 private:
  platform::WaitHandle handle_ = platform::kNoWaitHandle;
};

}  // namespace marvesk::testing
