#pragma once
// A window timer whose ticks come from the system's word that the state may have changed, not
// from the clock: one tick as soon as the event loop runs after it is enabled, one after each
// notified change, and a slow safety tick only where the platform says a change can come
// unnotified. While nothing changes, nothing wakes the window. Like any timer, it ticks behind
// modal windows and message boxes, from whatever event loop runs.

#include <QObject>
#include <QTimer>

#include "platform/change_notifications.h"

namespace marvesk::ui {

class NotifiedTimer final : public QObject {
  Q_OBJECT

 public:
  explicit NotifiedTimer(platform::ChangeNotifications& changes, QObject* parent = nullptr);
  ~NotifiedTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

 signals:
  void Timer();

 private:
  void Follow();
  void Ready();
  void SafetyTick();

  platform::ChangeNotifications& changes_;
  bool enabled_ = false;
  bool waiting_ = false;  // on the handle, from the first enabling on
  QTimer* safety_;
};

}  // namespace marvesk::ui
