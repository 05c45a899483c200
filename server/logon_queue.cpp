/*
 * Queues logon starts per client address and runs them in turn across the addresses, one per free
 * slot, starting more whenever submit adds work or release frees a slot.
 */
#include "server/logon_queue.h"

namespace velmar::server {

void LogonQueue::submit(const std::string& address, std::function<void()> start) {
  v_Queues[address].push_back(std::move(start));
  ++v_Waiting;
  startNext();
}

void LogonQueue::release() {
  if (v_Running > 0) --v_Running;
  startNext();
}

void LogonQueue::startNext() {
  while (v_Running < v_Slots && !v_Queues.empty()) {
    // upper_bound skips the address served last; past the map's end the turn wraps to the first
    // address.
    auto it = v_Queues.upper_bound(v_LastAddress);
    if (it == v_Queues.end()) it = v_Queues.begin();
    v_LastAddress = it->first;
    std::function<void()> start = std::move(it->second.front());
    it->second.pop_front();
    if (it->second.empty()) v_Queues.erase(it);
    --v_Waiting;
    ++v_Running;
    start();
  }
}

}  // namespace velmar::server
