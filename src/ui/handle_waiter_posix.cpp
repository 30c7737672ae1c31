#include <QSocketNotifier>

#include "ui/handle_waiter.h"

namespace marvesk::ui {

QObject* WaitOnHandle(platform::WaitHandle handle, QObject* parent, std::function<void()> ready) {
  auto* notifier = new QSocketNotifier(static_cast<qintptr>(handle), QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [ready = std::move(ready)] { ready(); });
  return notifier;
}

}  // namespace marvesk::ui
