#pragma once
// Failed logons slow the next ones down, per user and per client address:
// after a few failures each attempt waits a growing delay before its
// password is checked, and after more the user or address is refused for a
// while with the same access-denied answer as a wrong password. A logon
// that succeeds clears its user and address. Failures older than the
// refusal period are forgotten.
//
// The counts live in their own small database beside the store
// ("logon_throttles.db"), so that the administration commands can list and
// clear them while the server runs. Unknown users are counted under the
// name typed; the address counts bound what guessing names can do.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/sqlite_db.h"

namespace velmar::server {

struct ThrottleSettings {
  int delayAfter = 3;            // failures of a user or an address before attempts wait
  int userLockoutAfter = 10;     // failures of a user before it is refused
  int addressLockoutAfter = 50;  // failures from an address before it is refused
  std::chrono::seconds lockout{900};
  std::chrono::milliseconds firstDelay{500};  // doubled by each further failure
  std::chrono::milliseconds maxDelay{8000};
};

enum class ThrottleKind { User, Address };

struct ThrottleEntry {
  ThrottleKind kind = ThrottleKind::User;
  std::string key;                // "CONTEXT/USER" as names are compared, or the address
  int failures = 0;
  std::int64_t lastFailureMs = 0;  // milliseconds since the epoch
  std::int64_t lockedUntilMs = 0;  // 0 when not refused
};

class LogonThrottle {
 public:
  // Opens (creating) the database in `dataDir`.
  LogonThrottle(const std::filesystem::path& dataDir, ThrottleSettings settings = {});

  static std::string userKey(const std::string& context, const std::string& user);

  struct Verdict {
    bool refused = false;  // answer access denied without checking the password
    std::chrono::milliseconds delay{0};
    std::string why;       // for the log, when refused or delayed
  };
  Verdict check(const std::string& userKey, const std::string& address, std::int64_t nowMs);
  void failed(const std::string& userKey, const std::string& address, std::int64_t nowMs);
  void succeeded(const std::string& userKey, const std::string& address);

  std::vector<ThrottleEntry> entries(std::int64_t nowMs);
  // Clears the entries of one kind and key, of one kind, or all (no kind).
  // Returns how many were cleared.
  int clear(std::optional<ThrottleKind> kind, const std::string& key = {});

  static std::int64_t nowMs();

 private:
  std::optional<ThrottleEntry> find(ThrottleKind kind, const std::string& key, std::int64_t nowMs);
  void countFailure(ThrottleKind kind, const std::string& key, int lockoutAfter, std::int64_t nowMs);
  std::chrono::milliseconds delayFor(int failures) const;

  ThrottleSettings v_Settings;
  Database v_Db;
};

}  // namespace velmar::server
