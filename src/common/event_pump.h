#pragma once
// Waiting and long work without freezing the program: all logic runs on the
// thread of the Qt event loop, so a routine that waits or works for long keeps
// servicing that loop (timers, sockets, repaint) while it does.

#include <chrono>
#include <functional>
#include <future>
#include <utility>

namespace velmar {

// Services pending events. Routines that take one call it between pieces of
// work; an empty pump means "nothing to service".
using EventPump = std::function<void()>;

// How often long local work (compression, checksums, packages) services the
// event loop: what the loop then runs (a repaint, a file deletion) still
// leaves its timers well under a fifth of a second apart.
inline constexpr int kLongWorkPumpMs = 50;

// Runs `work`, which has no progress hook of its own (a CRC-32, the package
// container), on a worker thread while this thread calls `pump` every
// kLongWorkPumpMs, so the event loop, the windows and the keep-alive stay
// live however large the file is. Without a pump the work runs here.
template <class F>
auto runPumping(const EventPump& pump, F&& work) -> decltype(work()) {
  if (!pump) return work();
  auto result = std::async(std::launch::async, std::forward<F>(work));
  while (result.wait_for(std::chrono::milliseconds(kLongWorkPumpMs)) != std::future_status::ready) pump();
  return result.get();
}

// True when a QCoreApplication exists and the calling thread runs it.
bool onEventLoopThread();

// Processes the pending events of the QCoreApplication when called on its
// thread; does nothing otherwise (tests, worker threads, the server's tools).
void processPendingEvents();

// Waits `milliseconds` while servicing events: a nested event loop that wakes
// for each event and ends at the deadline (or when the program is quitting)
// on the event-loop thread; a plain sleep elsewhere.
void p_Espera(int milliseconds);

enum class WaitOutcome { Ready, TimedOut, Quitting };

// Waits until `fd` is readable or `timeoutMs` passed (negative: no limit),
// servicing events meanwhile. With `pump`, it polls the descriptor in steps of
// `pumpIntervalMs` and calls `pump` between them; without one it runs a nested
// event loop on the event-loop thread, else blocks in poll(). Quitting means
// the program started to close during the wait.
WaitOutcome waitReadable(int fd, int timeoutMs, const EventPump& pump = {},
                         int pumpIntervalMs = 100);

}  // namespace velmar
