#pragma once
// A bounded wait for a condition that no event of this process announces:
// a file another program writes, a port it starts listening on, a child
// process ending. Built on waitUntil: the event loop runs meanwhile, and a
// timer makes it test the condition again every `stepMs`. Conditions that
// an event of this process changes need no polling: use waitUntil.

#include <QTimer>
#include <functional>

#include "common/event_wait.h"
#include "qt_app.h"

namespace velmar::test {

inline bool pollUntil(const std::function<bool()>& condition, int timeoutMs, int stepMs = 10) {
  qtApp();
  QTimer step;
  step.start(stepMs);
  return waitUntil(condition, timeoutMs);
}

}  // namespace velmar::test
