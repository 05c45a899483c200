/*
 * Waits for a condition while processing Qt events, and lets other code wake such waits. waitUntil
 * checks its condition again after each batch of events. wakeWaits posts an empty queued call, so
 * a wait blocked for events returns and checks again.
 */
#include "common/event_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QTimer>

namespace velmar {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
  if (condition()) return true;
  // A zero or negative timeout gives a deadline already expired, so events are processed once
  // without blocking and the condition is checked once more.
  const QDeadlineTimer deadline(timeoutMs > 0 ? timeoutMs : 0, Qt::PreciseTimer);
  // The timer only wakes the loop at the deadline; events do the rest.
  QTimer alarm;
  alarm.setSingleShot(true);
  alarm.setTimerType(Qt::PreciseTimer);
  alarm.start(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    // Once the deadline has passed, processEvents no longer blocks, so the final pass cannot hang.
    QCoreApplication::processEvents(deadline.hasExpired() ? QEventLoop::AllEvents
                                                          : QEventLoop::WaitForMoreEvents);
    if (condition()) return true;
    if (deadline.hasExpired()) return false;
  }
}

void wakeWaits() {
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection);
}

}  // namespace velmar
