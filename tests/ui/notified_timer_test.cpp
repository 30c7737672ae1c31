#include "ui/notified_timer.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QTest>

#include "support/fake_change_notifications.h"

namespace marvesk::ui {
namespace {

class NotifiedTimerTest : public ::testing::Test {
 protected:
  NotifiedTimerTest() { QObject::connect(&timer_, &NotifiedTimer::Timer, [this] { ++ticks_; }); }

  // Lets the event loop run until everything due now has been handled.
  static void Settle() {
    for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
  }

  int RunningTimers() {
    int running = QAbstractEventDispatcher::instance()->registeredTimers(&timer_).size();
    for (QObject* child : timer_.findChildren<QObject*>()) {
      running += QAbstractEventDispatcher::instance()->registeredTimers(child).size();
    }
    return running;
  }

  testing::FakeChangeNotifications changes_;
  NotifiedTimer timer_{changes_};
  int ticks_ = 0;
};

TEST_F(NotifiedTimerTest, TicksOnceWhenEnabledThenOncePerNotifiedChange) {
  changes_.Notify();  // before it was enabled: read by the first tick
  timer_.SetEnabled(true);
  EXPECT_TRUE(timer_.Enabled());
  EXPECT_EQ(ticks_, 0) << "the first tick comes from the event loop";
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks_ == 1; }, 2000));
  Settle();
  EXPECT_EQ(ticks_, 1);
  EXPECT_EQ(RunningTimers(), 0) << "nothing wakes it while nothing changes";

  changes_.Notify();
  changes_.Notify();  // two changes before the loop looks: one tick reads both
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks_ == 2; }, 2000));
  Settle();
  EXPECT_EQ(ticks_, 2);

  changes_.concerning = false;  // another file in a watched folder
  const int takes = changes_.takes;
  changes_.Notify();
  EXPECT_TRUE(QTest::qWaitFor([&] { return changes_.takes > takes; }, 2000));
  Settle();
  EXPECT_EQ(ticks_, 2);
}

TEST_F(NotifiedTimerTest, DisabledItLetsChangesGo) {
  timer_.SetEnabled(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks_ == 1; }, 2000));
  timer_.SetEnabled(false);
  changes_.Notify();
  Settle();
  EXPECT_EQ(ticks_, 1);
  timer_.SetEnabled(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks_ == 2; }, 2000));
  Settle();
  EXPECT_EQ(ticks_, 2) << "the change let go is read by the first tick, once";
}

TEST_F(NotifiedTimerTest, SafetyTickWhereThePlatformAsksForOne) {
  changes_.safetyTickMs = 5;
  timer_.SetEnabled(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks_ >= 4; }, 2000)) << "ticks with no notification";
  EXPECT_GE(changes_.takes, 3) << "each safety tick lets the platform watch anew";
  timer_.SetEnabled(false);
  EXPECT_EQ(RunningTimers(), 0);
}

}  // namespace
}  // namespace marvesk::ui
