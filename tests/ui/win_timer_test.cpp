#include "ui/win_timer.h"

#include <gtest/gtest.h>

#include <QTest>

namespace marvesk::ui {
namespace {

TEST(WinTimer, FiresOnTheClockTickAfterTheMinimumPeriod) {
  const std::pair<int, int> periods[] = {{1, 16}, {10, 16}, {15, 16}, {16, 31}, {31, 31}, {32, 47}, {100, 109}};
  for (const auto& [asked, fired] : periods) EXPECT_EQ(WinTimer::EffectivePeriodMs(asked), fired) << asked;
}

TEST(WinTimer, KeepsTheIntervalAskedForAndTicksWhileEnabled) {
  WinTimer timer;
  int ticks = 0;
  QObject::connect(&timer, &WinTimer::Timer, [&] { ++ticks; });
  timer.SetInterval(1);
  EXPECT_EQ(timer.Interval(), 1);
  EXPECT_FALSE(timer.Enabled());
  timer.SetEnabled(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 2000));
  timer.SetEnabled(false);
  const int stopped = ticks;
  QTest::qWait(50);
  EXPECT_EQ(ticks, stopped);
}

TEST(WinTimer, IntervalZeroNeverFires) {
  WinTimer timer;
  timer.SetInterval(0);
  timer.SetEnabled(true);
  EXPECT_FALSE(timer.Enabled());
}

}  // namespace
}  // namespace marvesk::ui
