#pragma once
// Waits on a platform's wait handle in the user-interface thread's event loop: a file
// descriptor on POSIX (QSocketNotifier), an event object on Windows (QWinEventNotifier). The
// build picks the one of the system it is built for.

#include <QObject>
#include <functional>

#include "platform/change_notifications.h"

namespace marvesk::ui {

// Calls ready each time the handle turns ready, until the returned object (owned by parent) is
// deleted. The caller must take what made it ready, or ready comes again at once.
QObject* WaitOnHandle(platform::WaitHandle handle, QObject* parent, std::function<void()> ready);

}  // namespace marvesk::ui
