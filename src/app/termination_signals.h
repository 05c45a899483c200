#pragma once
// SIGINT and SIGTERM for a headless program: caught while the object lives
// and turned into a call on the event loop (the handler only writes to a
// pipe that a QSocketNotifier watches), so the run stops what it is doing
// and leaves through its normal clean-up, temporary folders included. A
// second signal ends the process at once. After the clean-up, reraise()
// ends the process by the signal caught, as its parent expects.
//
// The handlers do not restart interrupted calls: a blocking read (a password
// typed on the terminal) returns, and the program sees caught().

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace velmar {

class TerminationSignals {
 public:
  // `onSignal` runs on the event loop; needs a QCoreApplication.
  explicit TerminationSignals(std::function<void()> onSignal);
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // The signal caught, or 0.
  static int caught();
  // When a signal was caught: its default action, now (the process ends).
  static void reraise();

 private:
  std::function<void()> v_OnSignal;
  std::unique_ptr<QSocketNotifier> v_Notifier;
};

}  // namespace velmar
