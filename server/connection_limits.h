#pragma once
// How many connections the server keeps and for how long. Connections over
// a limit are closed as soon as they are accepted, before any byte is read;
// the refusals are counted and logged at most once a second. The time-outs
// are checked by one sweep over the open connections (exchange_server.h).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace velmar::server {

struct ConnectionLimits {
  std::size_t maxConnections = 2048;  // open at once, of every kind
  std::size_t maxPerAddress = 256;    // open at once from one client address
  // From the connection (or the last failed logon) to a logon, or to the
  // identification of a transfer connection.
  std::chrono::milliseconds logonTimeout{10'000};
  // A logged-on control connection that sends nothing. The client's
  // keep-alive identification comes every 5 minutes by default.
  std::chrono::milliseconds idleTimeout{900'000};
  // A transfer connection through which no byte moves.
  std::chrono::milliseconds transferTimeout{120'000};

  // How often the time-outs are looked at: often enough for the shortest.
  std::chrono::milliseconds sweepInterval() const;
};

// Open connections per client address.
class AddressCounts {
 public:
  // Counts one more for `address` unless it already has `limit`.
  bool tryAdd(const std::string& address, std::size_t limit);
  void remove(const std::string& address);
  std::size_t count(const std::string& address) const;

 private:
  std::map<std::string, std::size_t> v_Counts;
};

// Counts refused connections and logs them at most once a second.
class RefusalLog {
 public:
  using Log = std::function<void(const std::string& line)>;
  using Clock = std::chrono::steady_clock;

  explicit RefusalLog(Log log) : v_Log(std::move(log)) {}
  // One connection refused for `why` (the same few texts, not client data).
  void refused(const std::string& why, Clock::time_point now);
  // Logs what was counted since the last line, when a second has passed.
  void flush(Clock::time_point now);
  std::uint64_t total() const { return v_Total; }

 private:
  Log v_Log;
  std::map<std::string, std::uint64_t> v_Pending;
  Clock::time_point v_LastLine{};
  std::uint64_t v_Total = 0;
};

// The address part of "address:port".
std::string addressOf(const std::string& peer);

}  // namespace velmar::server
