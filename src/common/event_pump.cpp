/*
 * Implements waiting that keeps the Qt event loop serviced: on the loop's thread it nests an event
 * loop, elsewhere it sleeps or blocks in poll(). waitReadable first checks the descriptor without
 * waiting. It then either polls in slices with the caller's pump, or watches the descriptor with a
 * QSocketNotifier. Closing of the application is reported as Quitting.
 */
#include "common/event_pump.h"

#include <poll.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace velmar {
namespace {

bool descriptorReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeoutMs);
    // A positive count also covers POLLERR and POLLHUP, so a broken descriptor counts as readable
    // and the caller's read reports the problem.
    if (r >= 0) return r > 0;
    // An interrupted poll is retried with the full timeout, so signals can lengthen the wait.
    if (errno != EINTR) return true;  // let the caller read and see the error
  }
}

}  // namespace

bool onEventLoopThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

void processPendingEvents() {
  if (onEventLoopThread()) QCoreApplication::processEvents();
}

void p_Espera(int milliseconds) {
  if (milliseconds <= 0) {
    processPendingEvents();
    return;
  }
  if (!onEventLoopThread()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return;
  }
  QEventLoop loop;
  // The timer quits only this nested loop object, ending the wait at the deadline.
  QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

WaitOutcome waitReadable(int fd, int timeoutMs, const EventPump& pump, int pumpIntervalMs) {
  using Clock = std::chrono::steady_clock;
  // Data already waiting returns at once, without starting a loop or timer.
  if (descriptorReadable(fd, 0)) return WaitOutcome::Ready;

  if (pump) {
    // The deadline is computed for a negative timeout too, but it is consulted only when timeoutMs
    // >= 0.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const int step = std::max(1, pumpIntervalMs);
    for (;;) {
      int slice = step;
      if (timeoutMs >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return WaitOutcome::TimedOut;
        // The last slice is shortened to the time left; for example, step 100 with 30 ms left
        // polls for 30.
        slice = static_cast<int>(std::min<long long>(left, step));
      }
      if (descriptorReadable(fd, slice)) return WaitOutcome::Ready;
      pump();
      // closingDown() stays set after an application object is gone, so it
      // only counts while one exists.
      if (QCoreApplication::instance() != nullptr && QCoreApplication::closingDown()) return WaitOutcome::Quitting;
    }
  }

  // Off the event-loop thread nothing can be serviced, so it blocks in poll() for the whole
  // timeout.
  if (!onEventLoopThread())
    return descriptorReadable(fd, timeoutMs) ? WaitOutcome::Ready : WaitOutcome::TimedOut;

  // When the application is already closing, no nested loop is started.
  if (QCoreApplication::closingDown()) return WaitOutcome::Quitting;
  QEventLoop loop;
  QSocketNotifier notifier(fd, QSocketNotifier::Read);
  bool ready = false;
  bool timedOut = false;
  // The lambdas capture locals by reference; notifier and timer are destroyed with this function,
  // which ends their connections.
  QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
    ready = true;
    loop.quit();
  });
  QTimer timer;
  // Without a timeout no timer starts, so only readiness or quitting ends the loop.
  if (timeoutMs >= 0) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
      timedOut = true;
      loop.quit();
    });
    timer.start(timeoutMs);
  }
  loop.exec();
  if (ready) return WaitOutcome::Ready;
  if (timedOut) return WaitOutcome::TimedOut;
  // The loop ended for neither reason: the application asked every loop to
  // exit, which is how closing reaches a nested wait.
  return WaitOutcome::Quitting;
}

}  // namespace velmar
