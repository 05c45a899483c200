/*
 * Keeps failed-logon counts in an SQLite table holding one row per kind and key, one kind for
 * users and one for addresses. Before a password is checked, check reads the user's and the
 * address's rows and turns them into a refusal or a delay. failed bumps both counts in one
 * transaction and deletes rows that have gone stale. succeeded deletes both rows, and entries and
 * clear serve administration. find treats a stale row as absent even before it is deleted, so
 * every reader sees the same forgetting rule.
 */
#include "server/logon_throttle.h"

#include <algorithm>

#include "server/wire_names.h"

namespace velmar::server {

namespace {

// Users are stored as 0 and addresses as 1; entries maps 0 back to User and anything else to
// Address.
int kindValue(ThrottleKind kind) { return kind == ThrottleKind::User ? 0 : 1; }

}  // namespace

LogonThrottle::LogonThrottle(const std::filesystem::path& dataDir, ThrottleSettings settings)
    : v_Settings(settings), v_Db(dataDir / "logon_throttles.db", true) {
  // Losing the last counts in a crash costs nothing; waiting for the disk
  // on every failed logon would.
  v_Db.execFixed("PRAGMA journal_mode = WAL");
  v_Db.execFixed("PRAGMA synchronous = OFF");
  // The (kind, key) primary key keeps one row per user or address, which countFailure's INSERT OR
  // REPLACE overwrites.
  v_Db.execFixed(
      "CREATE TABLE IF NOT EXISTS throttles ("
      "kind INTEGER NOT NULL, key TEXT NOT NULL, failures INTEGER NOT NULL, "
      "last_failure INTEGER NOT NULL, locked_until INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (kind, key))");
}

// Both parts pass through nameKey, so spellings that nameKey folds together share one row.
std::string LogonThrottle::userKey(const std::string& context, const std::string& user) {
  return nameKey(context) + "/" + nameKey(user);
}

std::int64_t LogonThrottle::nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::optional<ThrottleEntry> LogonThrottle::find(ThrottleKind kind, const std::string& key, std::int64_t nowMs) {
  auto st = v_Db.prepare("SELECT failures, last_failure, locked_until FROM throttles WHERE kind = ? AND key = ?");
  st.bind(1, kindValue(kind)).bind(2, key);
  if (!st.step()) return std::nullopt;
  ThrottleEntry e{kind, key, static_cast<int>(st.int64(0)), st.int64(1), st.int64(2)};
  const std::int64_t forgetAfter = std::chrono::milliseconds(v_Settings.lockout).count();
  // A row that is neither locked nor refreshed within the lockout period counts as absent, so
  // counting restarts. With 900 s, a failure at t is forgotten by a check at t+901 s.
  if (e.lockedUntilMs <= nowMs && nowMs - e.lastFailureMs > forgetAfter) return std::nullopt;
  return e;
}

std::chrono::milliseconds LogonThrottle::delayFor(int failures) const {
  // With the defaults (delayAfter 3, firstDelay 500 ms, maxDelay 8000 ms): 2 failures wait 0, 3
  // wait 500 ms, 4 wait 1000 ms, and 7 or more wait 8000 ms. Capping the doublings at 20 keeps the
  // shift from overflowing.
  if (failures < v_Settings.delayAfter) return std::chrono::milliseconds(0);
  const int doublings = std::min(failures - v_Settings.delayAfter, 20);
  return std::min(v_Settings.maxDelay, v_Settings.firstDelay * (std::int64_t{1} << doublings));
}

LogonThrottle::Verdict LogonThrottle::check(const std::string& userKey, const std::string& address,
                                            std::int64_t nowMs) {
  Verdict v;
  const auto user = find(ThrottleKind::User, userKey, nowMs);
  const auto from = find(ThrottleKind::Address, address, nowMs);
  // The user is examined before the address. A refusal of either returns at once; otherwise the
  // longer of the two delays wins, together with its reason.
  for (const auto& e : {user, from}) {
    if (!e) continue;
    const std::string what = e->kind == ThrottleKind::User ? "user" : "address";
    if (e->lockedUntilMs > nowMs) {
      v.refused = true;
      // Seconds are rounded up, so 1500 ms left reads as 2 s.
      v.why = what + " refused for " + std::to_string((e->lockedUntilMs - nowMs + 999) / 1000) + " s after " +
              std::to_string(e->failures) + " failed logons";
      return v;
    }
    const auto delay = delayFor(e->failures);
    if (delay > v.delay) {
      v.delay = delay;
      v.why = what + " delayed " + std::to_string(delay.count()) + " ms after " + std::to_string(e->failures) +
              " failed logons";
    }
  }
  return v;
}

void LogonThrottle::countFailure(ThrottleKind kind, const std::string& key, int lockoutAfter, std::int64_t nowMs) {
  // A missing or stale row counts from zero, so the first failure stores 1.
  const int failures = find(kind, key, nowMs).value_or(ThrottleEntry{}).failures + 1;
  const std::int64_t lockedUntil =
      failures >= lockoutAfter ? nowMs + std::chrono::milliseconds(v_Settings.lockout).count() : 0;
  v_Db.prepare("INSERT OR REPLACE INTO throttles (kind, key, failures, last_failure, locked_until) VALUES (?, ?, ?, ?, ?)")
      .bind(1, kindValue(kind))
      .bind(2, key)
      .bind(3, failures)
      .bind(4, nowMs)
      .bind(5, lockedUntil)
      .run();
}

void LogonThrottle::failed(const std::string& userKey, const std::string& address, std::int64_t nowMs) {
  // The transaction makes both counts and the pruning below one change.
  Transaction txn(v_Db);
  countFailure(ThrottleKind::User, userKey, v_Settings.userLockoutAfter, nowMs);
  countFailure(ThrottleKind::Address, address, v_Settings.addressLockoutAfter, nowMs);
  // Entries nobody refreshed within the refusal period are forgotten.
  v_Db.prepare("DELETE FROM throttles WHERE locked_until <= ?1 AND last_failure < ?2")
      .bind(1, nowMs)
      .bind(2, nowMs - std::chrono::milliseconds(v_Settings.lockout).count())
      .run();
  txn.commit();
}

void LogonThrottle::succeeded(const std::string& userKey, const std::string& address) {
  // A success deletes the user's and the address's rows together, whatever their counts.
  v_Db.prepare("DELETE FROM throttles WHERE (kind = ? AND key = ?) OR (kind = ? AND key = ?)")
      .bind(1, kindValue(ThrottleKind::User))
      .bind(2, userKey)
      .bind(3, kindValue(ThrottleKind::Address))
      .bind(4, address)
      .run();
}

std::vector<ThrottleEntry> LogonThrottle::entries(std::int64_t nowMs) {
  std::vector<ThrottleEntry> all;
  // Keys are read first and each row then goes through find, so stale rows still stored are left
  // out of the list.
  auto st = v_Db.prepare("SELECT kind, key FROM throttles ORDER BY kind, key");
  std::vector<std::pair<ThrottleKind, std::string>> keys;
  while (st.step()) keys.emplace_back(st.int64(0) == 0 ? ThrottleKind::User : ThrottleKind::Address, st.text(1));
  for (const auto& [kind, key] : keys)
    if (auto e = find(kind, key, nowMs)) all.push_back(*e);
  return all;
}

int LogonThrottle::clear(std::optional<ThrottleKind> kind, const std::string& key) {
  if (!kind) {
    v_Db.execFixed("DELETE FROM throttles");
  } else if (key.empty()) {
    v_Db.prepare("DELETE FROM throttles WHERE kind = ?").bind(1, kindValue(*kind)).run();
  } else {
    v_Db.prepare("DELETE FROM throttles WHERE kind = ? AND key = ?").bind(1, kindValue(*kind)).bind(2, key).run();
  }
  // sqlite3_changes reports the rows deleted by the last statement on this connection.
  return sqlite3_changes(v_Db.handle());
}

}  // namespace velmar::server
