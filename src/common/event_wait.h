#pragma once
// Waits that keep the program alive: the calling thread's event loop runs
// (socket events, timers, windows) until a condition holds or time is up.
// The loop sleeps until something happens; it does not poll. Waits nest: a
// handler run by one wait may start another.

#include <functional>

namespace velmar {

// Runs events until `condition` returns true (tested before the first wait
// and after every event) or `timeoutMs` milliseconds pass. Returns whether
// the condition held. Needs a QCoreApplication on the calling thread.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

// Makes the waits on the event-loop thread test their conditions again; for
// conditions that another thread changes. Safe from any thread.
void wakeWaits();

}  // namespace velmar
