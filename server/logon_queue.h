#pragma once
// Logons wait their turn here before their password is checked on the
// logon workers (threads of their own, apart from the store workers, so
// that a queue of logons never delays the transactions of logged-on users).
// At most one logon per worker is handed over at a time; the waiting ones
// are taken one client address after another, so that many logons from one
// address (a flood of guesses) cannot push a logon from another address to
// the back of a long queue. Used on the event loop's thread only.

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>

namespace velmar::server {

class LogonQueue {
 public:
  explicit LogonQueue(std::size_t workers) : v_Slots(workers == 0 ? 1 : workers) {}

  // Runs `start` now when a worker is free, else when one frees. `start`
  // must lead to exactly one release(), once its logon has ended.
  void submit(const std::string& address, std::function<void()> start);
  void release();

  std::size_t waiting() const { return v_Waiting; }
  std::size_t running() const { return v_Running; }

 private:
  void startNext();

  std::size_t v_Slots;
  std::size_t v_Running = 0;
  std::size_t v_Waiting = 0;
  std::map<std::string, std::deque<std::function<void()>>> v_Queues;  // by address; none empty
  std::string v_LastAddress;  // served last: the next turn goes to the address after it
};

}  // namespace velmar::server
