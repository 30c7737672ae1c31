#include <QWinEventNotifier>

#include "ui/handle_waiter.h"

namespace marvesk::ui {

QObject* WaitOnHandle(platform::WaitHandle handle, QObject* parent, std::function<void()> ready) {
  auto* notifier = new QWinEventNotifier(reinterpret_cast<Qt::HANDLE>(handle), parent);
  QObject::connect(notifier, &QWinEventNotifier::activated, notifier, [ready = std::move(ready)] { ready(); });
  return notifier;
}

}  // namespace marvesk::ui
