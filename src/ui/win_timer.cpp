#include "ui/win_timer.h"

#include <algorithm>

namespace marvesk::ui {

WinTimer::WinTimer(QObject* parent) : QObject(parent) {
  connect(&timer_, &QTimer::timeout, this, &WinTimer::Timer);
}

void WinTimer::SetInterval(int milliseconds) {
  interval_ = milliseconds;
  timer_.setInterval(std::max(milliseconds, kMinimumPeriodMs));
}

void WinTimer::SetEnabled(bool enabled) {
  if (enabled && interval_ > 0) {
    timer_.start();
  } else {
    timer_.stop();
  }
}

}  // namespace marvesk::ui
