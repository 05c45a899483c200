#include "common/event_wait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "../support/qt_app.h"

namespace velmar {
namespace {

TEST(EventWait, EndsWhenAnEventMakesTheConditionTrue) {
  test::qtApp();
  bool flag = false;
  QTimer::singleShot(20, [&] { flag = true; });
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(waitUntil([&] { return flag; }, 10000));
  EXPECT_LT(clock.elapsed(), 5000);
}

TEST(EventWait, GivesUpAtTheDeadline) {
  test::qtApp();
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(waitUntil([] { return false; }, 150));
  EXPECT_GE(clock.elapsed(), 150);
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_TRUE(waitUntil([] { return true; }, 0));
}

// A handler run by one wait starts another; both see their own events.
TEST(EventWait, WaitsNest) {
  test::qtApp();
  bool inner = false, outer = false, innerResult = false;
  QTimer::singleShot(10, [&] {
    QTimer::singleShot(30, [&] { inner = true; });
    innerResult = waitUntil([&] { return inner; }, 10000);
    QTimer::singleShot(10, [&] { outer = true; });
  });
  EXPECT_TRUE(waitUntil([&] { return outer; }, 10000));
  EXPECT_TRUE(innerResult);
}

// A condition set on another thread is seen at once when that thread wakes
// the waits, not at the deadline.
TEST(EventWait, WakesForConditionsOfOtherThreads) {
  test::qtApp();
  std::atomic<bool> ready{false};
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ready = true;
    wakeWaits();
  });
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(waitUntil([&] { return ready.load(); }, 20000));
  EXPECT_LT(clock.elapsed(), 10000);
  worker.join();
}

}  // namespace
}  // namespace velmar
