#include "ui/notified_timer.h"

#include "ui/handle_waiter.h"

namespace marvesk::ui {
namespace {

// A waiter may be the sender of the signal being handled: it goes once that has returned.
void Drop(QObject* waiter) {
  if (waiter == nullptr) return;
  waiter->blockSignals(true);
  waiter->deleteLater();
}

}  // namespace

NotifiedTimer::NotifiedTimer(platform::ChangeNotifications& changes, QObject* parent)
    : QObject(parent), changes_(changes), safety_(new QTimer(this)) {
  connect(safety_, &QTimer::timeout, this, &NotifiedTimer::SafetyTick);
}

NotifiedTimer::~NotifiedTimer() = default;

void NotifiedTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (!enabled) {
    Drop(waiter_);
    waiter_ = nullptr;
    waited_ = platform::kNoWaitHandle;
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
  const platform::WaitHandle handle = changes_.Handle();
  if (handle != waited_ || (waiter_ == nullptr && handle != platform::kNoWaitHandle)) {
    Drop(waiter_);
    waiter_ = handle == platform::kNoWaitHandle ? nullptr : WaitOnHandle(handle, this, [this] { Ready(); });
    waited_ = handle;
  }
  const int tick = changes_.SafetyTickMs();
  if (tick <= 0) {
    safety_->stop();
  } else if (!safety_->isActive() || safety_->interval() != tick) {
    safety_->start(tick);
  }
}

void NotifiedTimer::Ready() {
  if (!enabled_) return;
  const bool changed = changes_.TakeChanges();
  Follow();
  if (changed) emit Timer();
}

void NotifiedTimer::SafetyTick() {
  changes_.TakeChanges();  // and watches again what could not be watched
  Follow();
  if (enabled_) emit Timer();
}

}  // namespace marvesk::ui
