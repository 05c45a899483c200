#include "server/mailbox_store.h"

#include <limits>

#include "common/windows1252.h"
#include "server/wire_names.h"

namespace velmar::server {

namespace {

using Kind = StoreError::Kind;

// Makes several statements one change whether or not the caller has a
// transaction open: a savepoint nests inside one and acts as one without.
class Savepoint {
 public:
  // Nested savepoints may share the name "mailbox", because SQLite's RELEASE and ROLLBACK TO act
  // on the most recent one of that name. This is what lets insertFile call nextCounter.
  explicit Savepoint(Database& db) : v_Db(db) { v_Db.execFixed("SAVEPOINT mailbox"); }
  // Dropped without release, as when an exception unwinds, it undoes every statement since the
  // SAVEPOINT and then removes it from the stack. Errors are swallowed because a destructor must
  // not throw during unwinding.
  ~Savepoint() {
    if (v_Open) {
      try {
        v_Db.execFixed("ROLLBACK TO mailbox; RELEASE mailbox");
      } catch (...) {
      }
    }
  }
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  // Keeps the changes: they fold into an enclosing transaction, or are committed when there is
  // none.
  void release() {
    v_Db.execFixed("RELEASE mailbox");
    v_Open = false;
  }

 private:
  Database& v_Db;
  bool v_Open = true;
};

// An empty name, or one that Windows-1252 cannot hold exactly, has no key and so can never match
// an addressee.
std::optional<std::string> keyOf(std::string_view name) {
  if (name.empty() || !toWindows1252Exact(name)) return std::nullopt;
  return nameKey(name);
}

// A new counter starts at 0, so its first number is 1. If the next number would pass limit, the
// throw rolls the increment back and the counter stays at limit; for "isn", the value 2147483648
// is refused.
std::int64_t nextCounter(Database& db, const std::string& name, std::int64_t limit) {
  Savepoint sp(db);
  db.prepare("INSERT OR IGNORE INTO counters (name, value) VALUES (?, 0)").bind(1, name).run();
  db.prepare("UPDATE counters SET value = value + 1 WHERE name = ?").bind(1, name).run();
  auto st = db.prepare("SELECT value FROM counters WHERE name = ?");
  st.bind(1, name);
  st.step();
  const std::int64_t value = st.int64(0);
  if (value > limit) throw StoreError(Kind::Invalid, "no " + name + " number is left");
  sp.release();
  return value;
}

std::int32_t int32Of(std::int64_t value) { return static_cast<std::int32_t>(value); }

// A NULL column becomes no ISN, the reverse of bindIsn.
std::optional<std::int32_t> optionalIsn(const Statement& st, int column) {
  if (st.isNull(column)) return std::nullopt;
  return int32Of(st.int64(column));
}

void bindIsn(Statement& st, int index, std::optional<std::int32_t> isn) {
  if (isn)
    st.bind(index, static_cast<std::int64_t>(*isn));
  else
    st.bindNull(index);
}

// The order must match readFile's reads. c_FileColumnCount lets fileForRecipient read its extra
// columns from index 35 onward.
constexpr const char* c_FileColumns =
    "f.isn, f.context_id, f.sender_id, f.destination, f.stored_name, f.original_name, f.subject, "
    "f.original_size, f.stored_size, f.file_date, f.entry_time, f.control_number, f.package_type, "
    "f.cipher_kind, f.cipher_key, f.checksum, f.crc32, f.signed, f.download_folder, "
    "f.force_download_folder, f.wants_delivery_receipt, f.wants_confirmation, f.version_major, "
    "f.version_minor, f.version_release, f.version_build, f.receipt_category, f.related_isn, "
    "f.previous_part_isn, f.part_number, f.part_count, f.total_size, f.total_checksum, "
    "f.sending_station, f.approved_time";
constexpr int c_FileColumnCount = 35;

// Reads the columns with a running index, in the order of c_FileColumns. A new column needs this
// list, c_FileColumns and the count changed together.
FileRow readFile(const Statement& st) {
  FileRow r;
  int c = 0;
  r.isn = int32Of(st.int64(c++));
  r.contextId = st.int64(c++);
  r.senderId = st.int64(c++);
  r.destination = st.text(c++);
  r.storedName = st.text(c++);
  r.originalName = st.text(c++);
  r.subject = st.text(c++);
  r.originalSize = st.int64(c++);
  r.storedSize = st.int64(c++);
  r.fileDate = static_cast<std::uint32_t>(st.int64(c++));
  r.entryTime = st.real(c++);
  r.controlNumber = int32Of(st.int64(c++));
  r.packageType = static_cast<std::uint8_t>(st.int64(c++));
  r.cipherKind = static_cast<std::uint8_t>(st.int64(c++));
  r.cipherKey = st.text(c++);
  r.checksum = int32Of(st.int64(c++));
  r.crc32 = int32Of(st.int64(c++));
  r.isSigned = st.int64(c++) != 0;
  r.downloadFolder = st.text(c++);
  r.forceDownloadFolder = st.int64(c++) != 0;
  r.wantsDeliveryReceipt = st.int64(c++) != 0;
  r.wantsConfirmation = st.int64(c++) != 0;
  r.versionMajor = static_cast<std::uint16_t>(st.int64(c++));
  r.versionMinor = static_cast<std::uint16_t>(st.int64(c++));
  r.versionRelease = static_cast<std::uint16_t>(st.int64(c++));
  r.versionBuild = static_cast<std::uint16_t>(st.int64(c++));
  r.receiptCategory = static_cast<std::uint8_t>(st.int64(c++));
  r.relatedIsn = optionalIsn(st, c++);
  r.previousPartIsn = optionalIsn(st, c++);
  r.partNumber = static_cast<std::uint16_t>(st.int64(c++));
  r.partCount = static_cast<std::uint16_t>(st.int64(c++));
  r.totalSize = st.int64(c++);
  r.totalChecksum = int32Of(st.int64(c++));
  r.sendingStation = st.text(c++);
  r.approvedTime = st.real(c++);
  return r;
}

// Rows that hit a table constraint are skipped rather than failing the call. added counts only the
// rows actually inserted, as sqlite3_changes reports. Every new delivery starts as NaoRecebido.
void insertDeliveries(Database& db, std::int32_t isn, const std::vector<Recipient>& recipients, int* added) {
  auto st = db.prepare("INSERT OR IGNORE INTO deliveries (isn, user_id, via_group_id, state) VALUES (?, ?, ?, ?)");
  for (const Recipient& r : recipients) {
    // reset lets one prepared statement serve every recipient.
    st.reset();
    st.bind(1, static_cast<std::int64_t>(isn)).bind(2, r.userId).bind(3, r.viaGroupId);
    st.bind(4, static_cast<int>(DeliveryState::NaoRecebido));
    st.run();
    if (added) *added += sqlite3_changes(db.handle());
  }
}

// Turns an unknown code into a NotFound error. A known group with no members gives an empty list
// instead.
std::vector<Recipient> requireRecipients(Store& store, std::int64_t contextId, std::string_view code) {
  auto recipients = resolveAddressee(store, contextId, code);
  if (!recipients) throw StoreError(Kind::NotFound, "no user or group \"" + std::string(code) + "\"");
  return *recipients;
}

}  // namespace

std::optional<std::vector<Recipient>> resolveAddressee(Store& store, std::int64_t contextId,
                                                       std::string_view code) {
  const auto key = keyOf(code);
  if (!key) return std::nullopt;
  Database& db = store.database();
  // Users and alternative logins are searched first and only the first row is used, so a user wins
  // over a group with the same key.
  auto user = db.prepare(
      "SELECT id FROM users WHERE context_id = ?1 AND code_key = ?2 "
      "UNION ALL SELECT user_id FROM alternative_logins WHERE context_id = ?1 AND login_key = ?2");
  user.bind(1, contextId).bind(2, *key);
  if (user.step()) return std::vector<Recipient>{Recipient{user.int64(0), std::nullopt}};

  auto group = db.prepare("SELECT id FROM groups WHERE context_id = ? AND code_key = ?");
  group.bind(1, contextId).bind(2, *key);
  if (!group.step()) {
    if (*key != "TODOS") return std::nullopt;
    // Everyone of the context, each directly.
    std::vector<Recipient> everyone;
    auto users = db.prepare("SELECT id FROM users WHERE context_id = ? ORDER BY id");
    users.bind(1, contextId);
    while (users.step()) everyone.push_back(Recipient{users.int64(0), std::nullopt});
    return everyone;
  }
  const std::int64_t groupId = group.int64(0);
  std::vector<Recipient> recipients;
  auto members = db.prepare("SELECT user_id FROM group_members WHERE group_id = ? ORDER BY user_id");
  members.bind(1, groupId);
  while (members.step()) recipients.push_back(Recipient{members.int64(0), groupId});
  return recipients;
}

// The ISN counter is shared by all contexts, while control numbers are counted per context under
// "control <id>".
std::int32_t reserveIsn(Store& store) {
  return int32Of(nextCounter(store.database(), "isn", std::numeric_limits<std::int32_t>::max()));
}

std::int32_t nextControlNumber(Store& store, std::int64_t contextId) {
  return int32Of(nextCounter(store.database(), "control " + std::to_string(contextId),
                             std::numeric_limits<std::int32_t>::max()));
}

std::int32_t insertFile(Store& store, FileRow row) {
  Database& db = store.database();
  // If anything inside fails, such as an unknown addressee, an exhausted counter or the insert
  // itself, the savepoint leaves no file, no delivery and no spent number.
  Savepoint sp(db);
  const auto recipients = requireRecipients(store, row.contextId, row.destination);
  // Zero asks for a new number; any other value from the caller is kept.
  if (row.isn == 0) row.isn = reserveIsn(store);
  if (row.controlNumber == 0) row.controlNumber = nextControlNumber(store, row.contextId);
  auto st = db.prepare(
      "INSERT INTO files (isn, context_id, sender_id, destination, stored_name, original_name, subject, "
      "original_size, stored_size, file_date, entry_time, control_number, package_type, cipher_kind, "
      "cipher_key, checksum, crc32, signed, download_folder, force_download_folder, "
      "wants_delivery_receipt, wants_confirmation, version_major, version_minor, version_release, "
      "version_build, receipt_category, related_isn, previous_part_isn, part_number, part_count, "
      "total_size, total_checksum, sending_station, approved_time, destination_key) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?, ?, ?)");
  int c = 1;
  st.bind(c++, static_cast<std::int64_t>(row.isn));
  st.bind(c++, row.contextId);
  st.bind(c++, row.senderId);
  st.bind(c++, row.destination);
  st.bind(c++, row.storedName);
  st.bind(c++, row.originalName);
  st.bind(c++, row.subject);
  st.bind(c++, row.originalSize);
  st.bind(c++, row.storedSize);
  st.bind(c++, static_cast<std::int64_t>(row.fileDate));
  st.bind(c++, row.entryTime);
  st.bind(c++, row.controlNumber);
  st.bind(c++, static_cast<int>(row.packageType));
  st.bind(c++, static_cast<int>(row.cipherKind));
  st.bind(c++, row.cipherKey);
  st.bind(c++, row.checksum);
  st.bind(c++, row.crc32);
  st.bind(c++, static_cast<int>(row.isSigned));
  st.bind(c++, row.downloadFolder);
  st.bind(c++, static_cast<int>(row.forceDownloadFolder));
  st.bind(c++, static_cast<int>(row.wantsDeliveryReceipt));
  st.bind(c++, static_cast<int>(row.wantsConfirmation));
  st.bind(c++, static_cast<int>(row.versionMajor));
  st.bind(c++, static_cast<int>(row.versionMinor));
  st.bind(c++, static_cast<int>(row.versionRelease));
  st.bind(c++, static_cast<int>(row.versionBuild));
  st.bind(c++, static_cast<int>(row.receiptCategory));
  bindIsn(st, c++, row.relatedIsn);
  bindIsn(st, c++, row.previousPartIsn);
  st.bind(c++, static_cast<int>(row.partNumber));
  st.bind(c++, static_cast<int>(row.partCount));
  st.bind(c++, row.totalSize);
  st.bind(c++, row.totalChecksum);
  st.bind(c++, row.sendingStation);
  st.bind(c++, row.approvedTime);
  // The dereference holds, because a destination without a key would already have made
  // requireRecipients throw.
  st.bind(c++, *keyOf(row.destination));
  st.run();
  insertDeliveries(db, row.isn, recipients, nullptr);
  sp.release();
  return row.isn;
}

// Recipients are resolved in the file's own context. The result counts only new deliveries, so
// rows skipped by insertDeliveries are not included.
int addDeliveries(Store& store, std::int32_t isn, std::string_view addressee) {
  Database& db = store.database();
  auto file = db.prepare("SELECT context_id FROM files WHERE isn = ?");
  file.bind(1, static_cast<std::int64_t>(isn));
  if (!file.step()) throw StoreError(Kind::NotFound, "no file " + std::to_string(isn));
  const auto recipients = requireRecipients(store, file.int64(0), addressee);
  Savepoint sp(db);
  int added = 0;
  insertDeliveries(db, isn, recipients, &added);
  sp.release();
  return added;
}

// Looks for an earlier file from the same sender to the same destination key with the same name,
// size and CRC-32. It returns the one with the highest ISN.
std::optional<std::int32_t> findSameSending(Store& store, std::int64_t contextId, std::int64_t senderId,
                                            std::string_view destination, std::string_view originalName,
                                            std::int64_t originalSize, std::int32_t crc32) {
  const auto key = keyOf(destination);
  if (!key) return std::nullopt;
  auto st = store.database().prepare(
      "SELECT isn FROM files WHERE context_id = ? AND sender_id = ? AND destination_key = ? "
      "AND original_name = ? AND original_size = ? AND crc32 = ? ORDER BY isn DESC LIMIT 1");
  st.bind(1, contextId).bind(2, senderId).bind(3, *key).bind(4, originalName).bind(5, originalSize).bind(6, crc32);
  if (!st.step()) return std::nullopt;
  return int32Of(st.int64(0));
}

// The join through deliveries means only a user with a delivery row for this file gets a result.
// After the file's columns come the sender's code and name, the delivery state and received time,
// and the group it came through.
std::optional<RecipientFile> fileForRecipient(Store& store, std::int32_t isn, std::int64_t userId) {
  auto st = store.database().prepare(
      std::string("SELECT ") + c_FileColumns +
      ", u.code, u.full_name, d.state, d.received_time, d.via_group_id "
      "FROM deliveries d JOIN files f ON f.isn = d.isn JOIN users u ON u.id = f.sender_id "
      "WHERE d.isn = ? AND d.user_id = ?");
  st.bind(1, static_cast<std::int64_t>(isn)).bind(2, userId);
  if (!st.step()) return std::nullopt;
  RecipientFile r;
  r.file = readFile(st);
  int c = c_FileColumnCount;
  r.senderCode = st.text(c++);
  r.senderName = st.text(c++);
  r.state = static_cast<DeliveryState>(st.int64(c++));
  r.receivedTime = st.real(c++);
  // viaGroupId stays empty for a direct delivery.
  if (!st.isNull(c)) r.viaGroupId = st.int64(c);
  return r;
}

// When no delivery row exists for this user and file, nothing changes and false is returned.
// Otherwise the state and time are set, and an event of kind 0 is logged with the same time.
bool markReceived(Store& store, std::int32_t isn, std::int64_t userId, double when) {
  Database& db = store.database();
  db.prepare("UPDATE deliveries SET state = ?, received_time = ? WHERE isn = ? AND user_id = ?")
      .bind(1, static_cast<int>(DeliveryState::Recebido))
      .bind(2, when)
      .bind(3, static_cast<std::int64_t>(isn))
      .bind(4, userId)
      .run();
  if (sqlite3_changes(db.handle()) == 0) return false;
  db.prepare("INSERT INTO delivery_events (isn, user_id, kind, time) VALUES (?, ?, 0, ?)")
      .bind(1, static_cast<std::int64_t>(isn))
      .bind(2, userId)
      .bind(3, when)
      .run();
  return true;
}

}  // namespace velmar::server
