#include "ui/notified_timer.h"

#include "ui/handle_waiter.h"

namespace marvesk::ui {

NotifiedTimer::NotifiedTimer(platform::ChangeNotifications& changes, QObject* parent)
    : QObject(parent), changes_(changes), safety_(new QTimer(this)) {
  connect(safety_, &QTimer::timeout, this, &NotifiedTimer::SafetyTick);
}

NotifiedTimer::~NotifiedTimer() = default;

void NotifiedTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (!enabled) {
    // The wait goes on, taking what comes without a tick: a handle left ready would wake the
    // loop again and again.
    safety_->stop();
    return;
  }
  // What was notified before is in the first tick's read.
  changes_.TakeChanges();
  Follow();
  QTimer::singleShot(0, this, [this] {
    if (enabled_) emit Timer();
  });
}

// Waits on the handle and keeps the safety tick the platform asks for now.
void NotifiedTimer::Follow() {
  if (!waiting_ && changes_.Handle() != platform::kNoWaitHandle) {
    WaitOnHandle(changes_.Handle(), this, [this] { Ready(); });
    waiting_ = true;
  }
  const int tick = enabled_ ? changes_.SafetyTickMs() : 0;
  if (tick <= 0) {
    safety_->stop();
  } else if (!safety_->isActive() || safety_->interval() != tick) {
    safety_->start(tick);
  }
}

void NotifiedTimer::Ready() {
  const bool changed = changes_.TakeChanges();
  Follow();
  if (changed && enabled_) emit Timer();
}

void NotifiedTimer::SafetyTick() {
  if (!enabled_) return;
  changes_.TakeChanges();  // and watches again what could not be watched
  Follow();
  emit Timer();
}

}  // namespace marvesk::ui
