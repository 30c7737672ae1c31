#pragma once
// A window timer as Windows gives it: any interval may be asked for, but it never fires more
// often than the system's minimum timer period (USER_TIMER_MINIMUM, 10 milliseconds).

#include <QObject>
#include <QTimer>

namespace marvesk::ui {

class WinTimer final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMinimumPeriodMs = 10;

  explicit WinTimer(QObject* parent = nullptr);

  int Interval() const { return interval_; }
  void SetInterval(int milliseconds);
  bool Enabled() const { return timer_.isActive(); }
  void SetEnabled(bool enabled);

 signals:
  void Timer();

 private:
  QTimer timer_;
  int interval_ = 0;
};

}  // namespace marvesk::ui
