#include <windows.h>

#include "support/fake_change_notifications.h"

namespace marvesk::testing {

FakeChangeNotifications::FakeChangeNotifications()
    : handle_(reinterpret_cast<platform::WaitHandle>(CreateEventA(nullptr, TRUE, FALSE, nullptr))) {}

FakeChangeNotifications::~FakeChangeNotifications() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

void FakeChangeNotifications::Notify() { SetEvent(reinterpret_cast<HANDLE>(handle_)); }

bool FakeChangeNotifications::TakeChanges() {
  ++takes;
  const auto event = reinterpret_cast<HANDLE>(handle_);
  const bool signalled = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
  ResetEvent(event);
  return signalled && concerning;
}

}  // namespace marvesk::testing
