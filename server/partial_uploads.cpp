/*
 * Lists and purges unfinished uploads, and checks free space. rows joins each partial_uploads row
 * with its user and context and adds the partial file's size and idle age. partialUploads returns
 * those rows as they are, and purgePartialUploads filters them and removes each match.
 */
#include "server/partial_uploads.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "common/date_time.h"
#include "server/wire_names.h"

namespace velmar::server {

namespace {

// The stored name travels beside the public record so that a purge can unlink the file.
struct Row {
  PartialUpload info;
  std::string storedName;
};

std::vector<Row> rows(Store& store) {
  std::vector<Row> all;
  const double now = nowDateTime();
  auto st = store.database().prepare(
      "SELECT p.id, c.name, u.code, p.original_name, p.stored_name, p.updated, c.name_key, u.code_key "
      "FROM partial_uploads p JOIN users u ON u.id = p.sender_id JOIN contexts c ON c.id = p.context_id "
      "ORDER BY p.id");
  while (st.step()) {
    Row r;
    r.info.id = st.int64(0);
    r.info.context = st.text(1);
    r.info.user = st.text(2);
    r.info.fileName = st.text(3);
    r.storedName = st.text(4);
    // Age since the row's last update, in the day units of nowDateTime.
    r.info.ageDays = now - st.real(5);
    struct stat s {};
    // bytesHeld stays 0 when the partial file is missing.
    if (::stat(store.storedFiles().partialPath(r.storedName).c_str(), &s) == 0) r.info.bytesHeld = s.st_size;
    all.push_back(std::move(r));
  }
  return all;
}

}  // namespace

std::vector<PartialUpload> partialUploads(Store& store) {
  std::vector<PartialUpload> all;
  for (Row& r : rows(store)) all.push_back(std::move(r.info));
  return all;
}

std::vector<PartialUpload> purgePartialUploads(Store& store, const PartialPurge& purge) {
  std::vector<PartialUpload> removed;
  // An empty filter matches any context or user; names are compared by their nameKey forms.
  const std::string contextKey = purge.context.empty() ? std::string() : nameKey(purge.context);
  const std::string userKey = purge.user.empty() ? std::string() : nameKey(purge.user);
  for (Row& r : rows(store)) {
    if (purge.keep.count(r.info.id)) continue;
    if (!contextKey.empty() && nameKey(r.info.context) != contextKey) continue;
    if (!userKey.empty() && nameKey(r.info.user) != userKey) continue;
    // Only uploads idle strictly longer than the limit are removed.
    if (purge.olderThanDays && r.info.ageDays <= *purge.olderThanDays) continue;
    // The row goes first: a file without its row is never resumed, while a
    // row without its file would be resumed from nothing.
    store.database().prepare("DELETE FROM partial_uploads WHERE id = ?").bind(1, r.info.id).run();
    ::unlink(store.storedFiles().partialPath(r.storedName).c_str());
    removed.push_back(std::move(r.info));
  }
  return removed;
}

std::int64_t freeBytes(const std::filesystem::path& folder) {
  struct statvfs s {};
  if (::statvfs(folder.c_str(), &s) != 0) return -1;
  // f_bavail counts the blocks open to unprivileged processes, in units of f_frsize bytes.
  return static_cast<std::int64_t>(s.f_bavail) * static_cast<std::int64_t>(s.f_frsize);
}

bool roomFor(const std::filesystem::path& folder, std::int64_t bytes, std::int64_t reserve) {
  const std::int64_t free = freeBytes(folder);
  // Unknown free space lets the transmission through. With 10 GB free, a 1 GB reserve and 9 GB
  // announced, 9 ≥ 9 fits.
  return free < 0 || free - reserve >= bytes;
}

}  // namespace velmar::server
