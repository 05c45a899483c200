/*
 * Supports the accept-time limits with three pieces: a sweep period derived from the time-outs,
 * per-address connection counts that drop an address once it reaches zero, and a refusal tally
 * that flush turns into at most one summary line a second.
 */
#include "server/connection_limits.h"

#include <algorithm>

namespace velmar::server {

std::chrono::milliseconds ConnectionLimits::sweepInterval() const {
  const auto shortest = std::min({logonTimeout, idleTimeout, transferTimeout});
  // A quarter of the shortest time-out, kept within 50 ms to 1 s; with the defaults, 10 s / 4 =
  // 2.5 s, which is clamped to 1 s.
  return std::clamp(shortest / 4, std::chrono::milliseconds(50), std::chrono::milliseconds(1000));
}

bool AddressCounts::tryAdd(const std::string& address, std::size_t limit) {
  std::size_t& n = v_Counts[address];
  if (n >= limit) {
    // Only a limit of 0 gets here with n at 0; operator[] has just created that entry, and erasing
    // it keeps the map to addresses with open connections.
    if (n == 0) v_Counts.erase(address);
    return false;
  }
  ++n;
  return true;
}

void AddressCounts::remove(const std::string& address) {
  const auto it = v_Counts.find(address);
  if (it == v_Counts.end()) return;
  if (--it->second == 0) v_Counts.erase(it);
}

std::size_t AddressCounts::count(const std::string& address) const {
  const auto it = v_Counts.find(address);
  return it == v_Counts.end() ? 0 : it->second;
}

void RefusalLog::refused(const std::string& why, Clock::time_point now) {
  ++v_Pending[why];
  ++v_Total;
  flush(now);
}

void RefusalLog::flush(Clock::time_point now) {
  if (v_Pending.empty() || now - v_LastLine < std::chrono::seconds(1)) return;
  std::string line = "refused connections:";
  for (const auto& [why, n] : v_Pending) line += " " + std::to_string(n) + " " + why + ";";
  // Drops the last ";", which always exists because v_Pending is not empty.
  line.pop_back();
  v_Log(line);
  v_Pending.clear();
  v_LastLine = now;
}

std::string addressOf(const std::string& peer) { return peer.substr(0, peer.rfind(':')); }

}  // namespace velmar::server
