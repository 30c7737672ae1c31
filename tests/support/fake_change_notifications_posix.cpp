#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "support/fake_change_notifications.h"

namespace marvesk::testing {

FakeChangeNotifications::FakeChangeNotifications() : handle_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

FakeChangeNotifications::~FakeChangeNotifications() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

void FakeChangeNotifications::Notify() {
  const std::uint64_t one = 1;
  (void)!::write(static_cast<int>(handle_), &one, sizeof one);
}

bool FakeChangeNotifications::TakeChanges() {
  ++takes;
  std::uint64_t count = 0;
  return ::read(static_cast<int>(handle_), &count, sizeof count) == sizeof count && count > 0 && concerning;
}

}  // namespace marvesk::testing
