#pragma once
// A window timer as Windows gives it: any interval may be asked for, but the system raises it
// to its minimum timer period (USER_TIMER_MINIMUM, 10 milliseconds) and fires it on the clock
// tick (15.625 milliseconds by default), so a timer asked for 1 millisecond fires some 64 times
// a second.

#include <QObject>
#include <QTimer>

namespace marvesk::ui {

class WinTimer final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMinimumPeriodMs = 10;
  static constexpr double kClockTickMs = 15.625;

  // The period the timer really fires at, in whole milliseconds.
  static int EffectivePeriodMs(int intervalMs);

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
