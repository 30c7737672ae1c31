#include "ui/win_timer.h"

#include <algorithm>
#include <cmath>

namespace marvesk::ui {

WinTimer::WinTimer(QObject* parent) : QObject(parent) {
  connect(&timer_, &QTimer::timeout, this, &WinTimer::Timer);
}

int WinTimer::EffectivePeriodMs(int intervalMs) {
  const double ticks = std::ceil(std::max(intervalMs, kMinimumPeriodMs) / kClockTickMs);
  return static_cast<int>(std::lround(ticks * kClockTickMs));
}

void WinTimer::SetInterval(int milliseconds) {
  interval_ = milliseconds;
  timer_.setInterval(EffectivePeriodMs(milliseconds));
}

void WinTimer::SetEnabled(bool enabled) {
  if (enabled && interval_ > 0) {
    timer_.start();
  } else {
    timer_.stop();
  }
}

}  // namespace marvesk::ui
