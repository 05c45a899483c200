/*
 * Tests waiting without and with a Qt event loop. p_Espera sleeps plainly when no QCoreApplication
 * exists, and runs pending events while one does. waitReadable returns Ready or TimedOut for a
 * descriptor, optionally calling a pump at set intervals. The first test relies on running before
 * any application object exists in the process.
 */
#include "common/event_pump.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdint>

#include <gtest/gtest.h>

namespace velmar {
namespace {

using Clock = std::chrono::steady_clock;

TEST(EventPump, WaitWithoutAnEventLoopSleeps) {
  EXPECT_FALSE(onEventLoopThread());
  const auto start = Clock::now();
  p_Espera(60);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(60));
}

TEST(EventPump, WaitServicesTheEventLoop) {
  int argc = 1;
  char name[] = "common_tests";
  char* argv[] = {name, nullptr};
  // The application lives only within this test, so the waits here run on the event-loop thread.
  QCoreApplication app(argc, argv);
  ASSERT_TRUE(onEventLoopThread());

  int fired = 0;
  // A 20 ms timer must fire during the 120 ms wait, proving events are processed, yet the wait
  // still lasts its full time.
  QTimer::singleShot(20, [&] { ++fired; });
  const auto start = Clock::now();
  p_Espera(120);
  EXPECT_EQ(fired, 1);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(120));

  // A descriptor that becomes readable from a timer ends the wait early.
  const int fd = ::eventfd(0, EFD_CLOEXEC);
  // Writing 1 to the eventfd makes it readable, which ends the 5-second wait early.
  QTimer::singleShot(30, [fd] {
    const std::uint64_t one = 1;
    (void)::write(fd, &one, sizeof one);
  });
  EXPECT_EQ(waitReadable(fd, 5000), WaitOutcome::Ready);
  const int idle = ::eventfd(0, EFD_CLOEXEC);
  EXPECT_EQ(waitReadable(idle, 30), WaitOutcome::TimedOut);
  ::close(idle);
  ::close(fd);
}

TEST(EventPump, PumpedWaitTimesOut) {
  const int fd = ::eventfd(0, EFD_CLOEXEC);
  int pumps = 0;
  // With a 20 ms pump interval over 120 ms, the callback must run at least four times before
  // timing out.
  EXPECT_EQ(waitReadable(fd, 120, [&] { ++pumps; }, 20), WaitOutcome::TimedOut);
  EXPECT_GE(pumps, 4);
  ::close(fd);
}

}  // namespace
}  // namespace velmar
