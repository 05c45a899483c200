/*
 * Applies each context's aging days, kept one row per context in aging_settings by setAgingDays
 * and read back by agingDays. ageFiles walks every settings row inside one transaction: it marks
 * live deliveries old, moves them to purge, then flags files whose bytes may go, and deletes those
 * stored files only after the commit. The steps run in that order within a context, so a delivery
 * purged by this run gets removed_time equal to now and is not yet old enough to be discarded.
 */
#include "server/file_aging.h"

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "server/sqlite_db.h"
#include "server/store_error.h"

namespace velmar::server {

// All three numbers are checked before the context is looked up, so a negative number is reported
// as Invalid even for an unknown context. The upsert replaces the context's earlier row, which the
// ON CONFLICT target keeps unique.
void setAgingDays(Store& store, std::string_view context, const AgingDays& days) {
  if (days.old < 0 || days.purge < 0 || days.discard < 0)
    throw StoreError(StoreError::Kind::Invalid, "days of aging cannot be negative");
  const auto ctx = store.findContext(context);
  if (!ctx) throw StoreError(StoreError::Kind::NotFound, "no context \"" + std::string(context) + "\"");
  store.database()
      .prepare("INSERT INTO aging_settings (context_id, old_days, purge_days, discard_days) VALUES (?, ?, ?, ?) "
               "ON CONFLICT (context_id) DO UPDATE SET old_days = excluded.old_days, "
               "purge_days = excluded.purge_days, discard_days = excluded.discard_days")
      .bind(1, ctx->id)
      .bind(2, days.old)
      .bind(3, days.purge)
      .bind(4, days.discard)
      .run();
}

AgingDays agingDays(Store& store, std::string_view context) {
  const auto ctx = store.findContext(context);
  if (!ctx) throw StoreError(StoreError::Kind::NotFound, "no context \"" + std::string(context) + "\"");
  auto st = store.database().prepare("SELECT old_days, purge_days, discard_days FROM aging_settings WHERE context_id = ?");
  st.bind(1, ctx->id);
  // A context that was never configured has no row and answers all zeros, which leaves every step
  // out.
  if (!st.step()) return {};
  return {st.int64(0), st.int64(1), st.int64(2)};
}

AgingResult ageFiles(Store& store, double now) {
  Database& db = store.database();
  AgingResult result;
  std::vector<std::string> discard;
  {
    Transaction txn(db);
    auto settings = db.prepare("SELECT context_id, old_days, purge_days, discard_days FROM aging_settings");
    while (settings.step()) {
      const std::int64_t ctx = settings.int64(0);
      if (const std::int64_t days = settings.int64(1); days > 0) {
        // Dates count in days, so the cutoff is now minus the days: with now 45000.5 and 30 days,
        // files entered before 44970.5 pass to the old area. sqlite3_changes then gives the rows
        // this UPDATE changed.
        db.prepare("UPDATE deliveries SET old = 1 WHERE old = 0 AND removed_time = 0 AND isn IN "
                   "(SELECT isn FROM files WHERE context_id = ? AND entry_time < ?)")
            .bind(1, ctx)
            .bind(2, now - static_cast<double>(days))
            .run();
        result.madeOld += sqlite3_changes(db.handle());
      }
      if (const std::int64_t days = settings.int64(2); days > 0) {
        db.prepare("UPDATE deliveries SET removed_time = ?, removal_kind = 2, removed_by = '' "
                   "WHERE removed_time = 0 AND isn IN (SELECT isn FROM files WHERE context_id = ? AND entry_time < ?)")
            .bind(1, now)
            .bind(2, ctx)
            .bind(3, now - static_cast<double>(days))
            .run();
        result.purged += sqlite3_changes(db.handle());
      }
      if (const std::int64_t days = settings.int64(3); days > 0) {
        // A file whose every recipient has had it in purge for that long.
        auto gone = db.prepare(
            "SELECT f.isn, f.stored_name FROM files f WHERE f.context_id = ? AND f.data_gone = 0 "
            "AND EXISTS (SELECT 1 FROM deliveries d WHERE d.isn = f.isn) "
            "AND NOT EXISTS (SELECT 1 FROM deliveries d WHERE d.isn = f.isn AND (d.removed_time = 0 OR d.removed_time >= ?))");
        gone.bind(1, ctx).bind(2, now - static_cast<double>(days));
        std::vector<std::int64_t> isns;
        while (gone.step()) {
          isns.push_back(gone.int64(0));
          discard.push_back(gone.text(1));
        }
        for (const std::int64_t isn : isns)
          db.prepare("UPDATE files SET data_gone = 1 WHERE isn = ?").bind(1, isn).run();
        result.discarded += static_cast<std::int64_t>(isns.size());
      }
    }
    txn.commit();
  }
  // A failed transaction throws before this loop, so no file is touched then. An error removing
  // one file is ignored and the others are still tried.
  for (const std::string& name : discard) {
    std::error_code ignored;
    std::filesystem::remove(store.storedFiles().storedPath(name), ignored);
  }
  return result;
}

}  // namespace velmar::server
