/*
 * Keeps contexts, users, groups, group members, alternative logins, rights and password hashes in
 * one SQLite database inside the data directory, and serves both the administration commands and
 * logon. initialise creates or upgrades the database, and the constructor opens an existing one at
 * the current schema. Names from outside are matched by their nameKey. A name with no Windows-1252
 * form is treated as absent. Every write runs in a Transaction. Slow password hashing is done
 * before the transaction begins, and uniqueness checks run inside it, so the check and the insert
 * form one unit. Effective rights are built in three layers: built-in defaults, then context rows,
 * then user rows.
 */
#include "server/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/date_time.h"
#include "common/windows1252.h"
#include "server/password_hash.h"
#include "server/store_schema.h"
#include "server/wire_names.h"

namespace velmar::server {

namespace {

using Kind = StoreError::Kind;

// The database file's name inside the data directory.
constexpr const char* c_DatabaseName = "store.db";

// WAL lets the administration commands read while the server writes;
// synchronous=FULL makes every commit durable before it is acknowledged,
// which a store-and-forward server promises its senders.
void configure(Database& db) {
  db.execFixed("PRAGMA foreign_keys = ON");
  db.execFixed("PRAGMA journal_mode = WAL");
  db.execFixed("PRAGMA synchronous = FULL");
}

// user_version is 0 in a fresh file. Below it is the stored schema number.
int schemaVersion(Database& db) {
  auto st = db.prepare("PRAGMA user_version");
  st.step();
  return static_cast<int>(st.int64(0));
}

// The matching key of a name from outside, or nothing when the name cannot
// be a stored one (a character without a Windows-1252 byte).
std::optional<std::string> keyOf(std::string_view name) {
  // A name that cannot be converted exactly can match no stored key, so no lookup is made for it.
  if (!toWindows1252Exact(name)) return std::nullopt;
  return nameKey(name);
}

void checkPasswordBytes(std::string_view bytes) {
  // An empty password is refused, and so is one over c_TamSenha bytes, for example 11 bytes when
  // the limit is 10. The check is on bytes, not characters.
  if (bytes.empty()) throw StoreError(Kind::Invalid, "the password is empty");
  if (bytes.size() > c_TamSenha)
    throw StoreError(Kind::Invalid, "the password is longer than " + std::to_string(c_TamSenha) + " bytes");
}

ContextInfo readContext(const Statement& st) {
  // The column indexes follow the order of the SELECT in c_ContextColumns below, so the two must
  // change together.
  return ContextInfo{st.int64(0), st.text(1), st.text(2), st.int64(3) != 0,
                     static_cast<std::uint8_t>(st.int64(4)), st.text(5)};
}
constexpr const char* c_ContextColumns =
    "SELECT id, name, description, blocked, txrx_protocol, txrx_folder FROM contexts ";

UserInfo readUser(const Statement& st) {
  // Reads the columns in the order of c_UserColumns.
  return UserInfo{st.int64(0), st.int64(1), st.text(2), st.text(3), st.int64(4) != 0};
}
constexpr const char* c_UserColumns = "SELECT u.id, u.context_id, u.code, u.full_name, u.blocked FROM users u ";

GroupInfo readGroup(const Statement& st) {
  // Reads the columns in the order of c_GroupColumns. The kind column is cast straight to
  // GroupKind.
  return GroupInfo{st.int64(0), st.int64(1), st.text(2), st.text(3),
                   static_cast<GroupKind>(st.int64(4)), st.int64(5) != 0};
}
constexpr const char* c_GroupColumns =
    "SELECT g.id, g.context_id, g.code, g.description, g.kind, g.blocked FROM groups g ";

// A right's value column holds text or an integer. Anything that is not text is read as an
// integer.
RightValue columnValue(const Statement& st, int column) {
  if (st.isText(column)) return st.text(column);
  return st.int64(column);
}

// Binds the variant as text or as an integer, matching the form columnValue reads back.
void bindValue(Statement& st, int index, const RightValue& value) {
  if (const auto* s = std::get_if<std::string>(&value))
    st.bind(index, *s);
  else
    st.bind(index, std::get<std::int64_t>(value));
}

}  // namespace

// Returns true only when it created a fresh schema. It returns false when the schema was already
// current or has just been upgraded. It throws when the file belongs to a newer program or is a
// foreign database.
bool Store::initialise(const std::filesystem::path& dataDir) {
  std::error_code ec;
  if (!std::filesystem::exists(dataDir, ec)) {
    // Parents get the default mode. Only the data directory itself is made owner-only. EEXIST is
    // accepted in case the directory appears between the exists test and mkdir.
    if (dataDir.has_parent_path()) std::filesystem::create_directories(dataDir.parent_path(), ec);
    if (::mkdir(dataDir.c_str(), 0700) != 0 && errno != EEXIST)
      throw StoreError(Kind::Failed, "cannot create " + dataDir.string() + ": " + std::strerror(errno));
  }
  if (!std::filesystem::is_directory(dataDir, ec))
    throw StoreError(Kind::Failed, dataDir.string() + " is not a directory");
  StoredFiles(dataDir).createFolders();

  const auto file = dataDir / c_DatabaseName;
  // The database holds password hashes: owner only, before SQLite creates it
  // (its journal files take the same mode).
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw StoreError(Kind::Failed, "cannot create " + file.string() + ": " + std::strerror(errno));
  ::close(fd);

  try {
    // Opened without the create flag, since the file was just created above.
    Database db(file, false);
    configure(db);
    // The version test and any creation or upgrade happen under one write lock. When an early
    // return happens without a commit, the empty transaction is rolled back.
    Transaction txn(db);
    const int version = schemaVersion(db);
    if (version == c_SchemaVersion) return false;
    if (version > c_SchemaVersion)
      throw StoreError(Kind::NotInitialised, file.string() + " was made by a newer version (schema " +
                                                 std::to_string(version) + ")");
    if (version > 0) {
      upgradeSchema(db, version);
      txn.commit();
      return false;
    }
    auto tables = db.prepare("SELECT count(*) FROM sqlite_master");
    tables.step();
    // A version of 0 on a database that already has tables means the file was not made by this
    // store, so it is left untouched.
    if (tables.int64(0) != 0)
      throw StoreError(Kind::NotInitialised, file.string() + " is not an exchange server store");
    createSchema(db);
    txn.commit();
    return true;
  } catch (const SqliteError& e) {
    throw StoreError(Kind::Failed, file.string() + ": " + e.what());
  }
}

Store::Store(const std::filesystem::path& dataDir, const ScryptCost& cost)
    : v_Dir(dataDir), v_Cost(cost), v_Files(dataDir) {
  const auto file = dataDir / c_DatabaseName;
  std::error_code ec;
  // A missing file is reported as an uninitialised directory rather than as an SQLite open error.
  if (!std::filesystem::is_regular_file(file, ec))
    throw StoreError(Kind::NotInitialised,
                     dataDir.string() + " is not an initialised data directory (run init first)");
  try {
    v_Db = std::make_unique<Database>(file, false);
    configure(*v_Db);
  } catch (const SqliteError& e) {
    throw StoreError(Kind::Failed, file.string() + ": " + e.what());
  }
  const int version = schemaVersion(*v_Db);
  // Version 0 means the file exists but init never finished on it.
  if (version == 0)
    throw StoreError(Kind::NotInitialised,
                     dataDir.string() + " is not an initialised data directory (run init first)");
  if (version > c_SchemaVersion)
    throw StoreError(Kind::NotInitialised, file.string() + " has schema " + std::to_string(version) +
                                               "; this program reads schema " +
                                               std::to_string(c_SchemaVersion));
  // An older schema is upgraded in place inside one transaction, so a failed upgrade leaves the
  // old schema as it was.
  if (version < c_SchemaVersion) {
    try {
      Transaction txn(*v_Db);
      upgradeSchema(*v_Db, version);
      txn.commit();
    } catch (const SqliteError& e) {
      throw StoreError(Kind::Failed, file.string() + ": " + e.what());
    }
  }
}

// --- lookups by key ---------------------------------------------------------

std::optional<ContextInfo> Store::contextByKey(const std::string& key) {
  // The key must already be a nameKey. This matches on the stored name_key column.
  auto st = v_Db->prepare(std::string(c_ContextColumns) + "WHERE name_key = ?");
  st.bind(1, key);
  if (!st.step()) return std::nullopt;
  return readContext(st);
}

std::optional<UserInfo> Store::userByKey(std::int64_t contextId, const std::string& key) {
  // Codes are unique only within a context, so the context id is part of the match.
  auto st = v_Db->prepare(std::string(c_UserColumns) + "WHERE u.context_id = ? AND u.code_key = ?");
  st.bind(1, contextId).bind(2, key);
  if (!st.step()) return std::nullopt;
  return readUser(st);
}

std::optional<UserInfo> Store::userByLogin(std::int64_t contextId, const std::string& key) {
  // Finds the user who owns an alternative login with this key in the context.
  auto st = v_Db->prepare(std::string(c_UserColumns) +
                          "JOIN alternative_logins a ON a.user_id = u.id "
                          "WHERE a.context_id = ? AND a.login_key = ?");
  st.bind(1, contextId).bind(2, key);
  if (!st.step()) return std::nullopt;
  return readUser(st);
}

std::optional<GroupInfo> Store::groupByKey(std::int64_t contextId, const std::string& key) {
  auto st = v_Db->prepare(std::string(c_GroupColumns) + "WHERE g.context_id = ? AND g.code_key = ?");
  st.bind(1, contextId).bind(2, key);
  if (!st.step()) return std::nullopt;
  return readGroup(st);
}

ContextInfo Store::requireContext(std::string_view name) {
  // An unconvertible name and an absent one give the same NotFound error.
  if (auto key = keyOf(name))
    if (auto ctx = contextByKey(*key)) return *ctx;
  throw StoreError(Kind::NotFound, "no context \"" + std::string(name) + "\"");
}

UserInfo Store::requireUser(const ContextInfo& ctx, std::string_view code) {
  if (auto key = keyOf(code))
    if (auto user = userByKey(ctx.id, *key)) return *user;
  throw StoreError(Kind::NotFound, "no user \"" + std::string(code) + "\" in context " + ctx.name);
}

GroupInfo Store::requireGroup(const ContextInfo& ctx, std::string_view code) {
  if (auto key = keyOf(code))
    if (auto group = groupByKey(ctx.id, *key)) return *group;
  throw StoreError(Kind::NotFound, "no group \"" + std::string(code) + "\" in context " + ctx.name);
}

// Users, groups and alternative logins share one name space per context:
// a destination code names either a user or a group.
void Store::checkCodeFree(std::int64_t contextId, std::string_view code) {
  // The key, not the typed code, is compared, so two codes with the same key collide.
  const std::string key = nameKey(code);
  // The name of everyone of a context in addressees and permission rules.
  if (key == "TODOS")
    throw StoreError(Kind::Invalid, "\"" + std::string(code) + "\" names everyone of the context; choose another name");
  // The numbered parameters ?1 and ?2 are reused in all three branches, so two binds cover them.
  // Any row at all means the name is taken. Callers run this inside their write transaction, so no
  // one can take the name between this check and their insert.
  auto st = v_Db->prepare(
      "SELECT 1 FROM users WHERE context_id = ?1 AND code_key = ?2 "
      "UNION ALL SELECT 1 FROM groups WHERE context_id = ?1 AND code_key = ?2 "
      "UNION ALL SELECT 1 FROM alternative_logins WHERE context_id = ?1 AND login_key = ?2");
  st.bind(1, contextId).bind(2, key);
  if (st.step())
    throw StoreError(Kind::AlreadyExists,
                     "a user, group or login named \"" + std::string(code) + "\" already exists in this context");
}

// --- administration ---------------------------------------------------------

ContextInfo Store::addContext(std::string_view name, std::string_view description) {
  checkWireName(name, NameKind::Context, "the context name");
  checkWireName(description, NameKind::FullName, "the description");
  // The name is validated and keyed before the lock, and the duplicate test runs inside it.
  const std::string key = nameKey(name);
  Transaction txn(*v_Db);
  if (contextByKey(key))
    throw StoreError(Kind::AlreadyExists, "context \"" + std::string(name) + "\" already exists");
  // The new id is one past the highest: ids 1, 2 and 5 give 6, and an empty table gives 1. This
  // runs inside the transaction so two writers cannot pick the same id.
  auto next = v_Db->prepare("SELECT COALESCE(MAX(id), 0) + 1 FROM contexts");
  next.step();
  const std::int64_t id = next.int64(0);
  v_Db->prepare(
          "INSERT INTO contexts (id, name, name_key, description, txrx_folder, created) "
          "VALUES (?, ?, ?, ?, ?, ?)")
      .bind(1, id)
      .bind(2, name)
      .bind(3, key)
      .bind(4, description)
      .bind(5, "ctx" + std::to_string(id))
      .bind(6, nowDateTime())
      .run();
  txn.commit();
  // Read back after commit so the caller sees the columns the schema fills by default.
  return *contextByKey(key);
}

UserInfo Store::addUser(std::string_view context, std::string_view code, std::string_view fullName,
                        std::string_view passwordBytes) {
  checkWireName(code, NameKind::Code, "the user code");
  checkWireName(fullName, NameKind::FullName, "the full name");
  checkPasswordBytes(passwordBytes);
  const ContextInfo ctx = requireContext(context);
  // The slow hash is computed before the write lock is taken.
  const PasswordHash h = hashPassword(passwordBytes, v_Cost);
  Transaction txn(*v_Db);
  checkCodeFree(ctx.id, code);
  // The scrypt parameters, salt and hash are stored together with the user, so checkPassword can
  // verify with the cost the hash was made with even after the configured cost changes.
  v_Db->prepare(
          "INSERT INTO users (context_id, code, code_key, full_name, pw_kdf, pw_n, pw_r, pw_p, "
          "pw_salt, pw_hash, created) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(1, ctx.id)
      .bind(2, code)
      .bind(3, nameKey(code))
      .bind(4, fullName)
      .bind(5, h.v_Kdf)
      .bind(6, static_cast<std::int64_t>(h.v_N))
      .bind(7, static_cast<std::int64_t>(h.v_R))
      .bind(8, static_cast<std::int64_t>(h.v_P))
      .bindBlob(9, h.v_Salt)
      .bindBlob(10, h.v_Hash)
      .bind(11, nowDateTime())
      .run();
  txn.commit();
  // Read back by code, which gives the new row its generated id.
  return requireUser(ctx, code);
}

GroupInfo Store::addGroup(std::string_view context, std::string_view code, std::string_view description,
                          GroupKind kind) {
  checkWireName(code, NameKind::Code, "the group code");
  checkWireName(description, NameKind::Description, "the group description");
  const ContextInfo ctx = requireContext(context);
  Transaction txn(*v_Db);
  checkCodeFree(ctx.id, code);
  v_Db->prepare(
          "INSERT INTO groups (context_id, code, code_key, description, kind, created) "
          "VALUES (?, ?, ?, ?, ?, ?)")
      .bind(1, ctx.id)
      .bind(2, code)
      .bind(3, nameKey(code))
      .bind(4, description)
      .bind(5, static_cast<int>(kind))
      .bind(6, nowDateTime())
      .run();
  txn.commit();
  return requireGroup(ctx, code);
}

void Store::addMember(std::string_view context, std::string_view group, std::string_view user) {
  const ContextInfo ctx = requireContext(context);
  // The lookups run before the transaction. Only the insert and its duplicate test run under the
  // lock.
  const GroupInfo g = requireGroup(ctx, group);
  const UserInfo u = requireUser(ctx, user);
  Transaction txn(*v_Db);
  auto st = v_Db->prepare("INSERT OR IGNORE INTO group_members (group_id, user_id) VALUES (?, ?)");
  st.bind(1, g.id).bind(2, u.id).run();
  // sqlite3_changes counts the rows the last statement changed. Zero means the insert was ignored,
  // so the pair was already present. Throwing before commit rolls the transaction back.
  if (sqlite3_changes(v_Db->handle()) == 0)
    throw StoreError(Kind::AlreadyExists, "user " + u.code + " is already a member of " + g.code);
  txn.commit();
}

void Store::removeMember(std::string_view context, std::string_view group, std::string_view user) {
  const ContextInfo ctx = requireContext(context);
  const GroupInfo g = requireGroup(ctx, group);
  const UserInfo u = requireUser(ctx, user);
  Transaction txn(*v_Db);
  v_Db->prepare("DELETE FROM group_members WHERE group_id = ? AND user_id = ?").bind(1, g.id).bind(2, u.id).run();
  // Zero deleted rows means the user was not a member.
  if (sqlite3_changes(v_Db->handle()) == 0)
    throw StoreError(Kind::NotFound, "user " + u.code + " is not a member of " + g.code);
  txn.commit();
}

void Store::addAlternativeLogin(std::string_view context, std::string_view user, std::string_view login) {
  checkWireName(login, NameKind::Code, "the login");
  const ContextInfo ctx = requireContext(context);
  const UserInfo u = requireUser(ctx, user);
  Transaction txn(*v_Db);
  // A login shares the name space of user and group codes, so it is checked against all three
  // tables.
  checkCodeFree(ctx.id, login);
  v_Db->prepare("INSERT INTO alternative_logins (context_id, user_id, login, login_key) VALUES (?, ?, ?, ?)")
      .bind(1, ctx.id)
      .bind(2, u.id)
      .bind(3, login)
      .bind(4, nameKey(login))
      .run();
  txn.commit();
}

void Store::storePassword(std::int64_t userId, std::string_view passwordBytes) {
  // Length is not checked here. setPassword and changePassword check it before calling.
  const PasswordHash h = hashPassword(passwordBytes, v_Cost);
  Transaction txn(*v_Db);
  v_Db->prepare(
          "UPDATE users SET pw_kdf = ?, pw_n = ?, pw_r = ?, pw_p = ?, pw_salt = ?, pw_hash = ? "
          "WHERE id = ?")
      .bind(1, h.v_Kdf)
      .bind(2, static_cast<std::int64_t>(h.v_N))
      .bind(3, static_cast<std::int64_t>(h.v_R))
      .bind(4, static_cast<std::int64_t>(h.v_P))
      .bindBlob(5, h.v_Salt)
      .bindBlob(6, h.v_Hash)
      .bind(7, userId)
      .run();
  txn.commit();
}

// Verification uses the parameters stored with the hash, not the current cost. A missing user row
// gives false.
bool Store::checkPassword(std::int64_t userId, std::string_view passwordBytes) {
  auto st = v_Db->prepare("SELECT pw_kdf, pw_n, pw_r, pw_p, pw_salt, pw_hash FROM users WHERE id = ?");
  st.bind(1, userId);
  if (!st.step()) return false;
  PasswordHash h;
  h.v_Kdf = st.text(0);
  h.v_N = static_cast<std::uint64_t>(st.int64(1));
  h.v_R = static_cast<std::uint32_t>(st.int64(2));
  h.v_P = static_cast<std::uint32_t>(st.int64(3));
  h.v_Salt = st.blob(4);
  h.v_Hash = st.blob(5);
  return verifyPassword(h, passwordBytes);
}

void Store::setPassword(std::string_view context, std::string_view user, std::string_view passwordBytes) {
  checkPasswordBytes(passwordBytes);
  const ContextInfo ctx = requireContext(context);
  storePassword(requireUser(ctx, user).id, passwordBytes);
}

void Store::setRight(std::string_view context, std::string_view user, std::string_view key,
                     std::string_view value) {
  // The key is looked up in the table of known rights, and the value is parsed to that right's
  // type before anything is written.
  const RightInfo* right = findRight(key);
  if (!right) throw StoreError(Kind::NotFound, "no right named \"" + std::string(key) + "\"");
  const RightValue parsed = parseRightValue(*right, value);
  const ContextInfo ctx = requireContext(context);
  Transaction txn(*v_Db);
  // An empty user name sets the right for the whole context. Otherwise the right is set for that
  // user only. INSERT OR REPLACE replaces an earlier value for the same key.
  if (user.empty()) {
    auto st = v_Db->prepare("INSERT OR REPLACE INTO context_rights (context_id, key, value) VALUES (?, ?, ?)");
    // The right's own key is stored, not the text given, so every row uses the right's own
    // spelling.
    st.bind(1, ctx.id).bind(2, right->key);
    bindValue(st, 3, parsed);
    st.run();
  } else {
    const UserInfo u = requireUser(ctx, user);
    auto st = v_Db->prepare("INSERT OR REPLACE INTO user_rights (user_id, key, value) VALUES (?, ?, ?)");
    st.bind(1, u.id).bind(2, right->key);
    bindValue(st, 3, parsed);
    st.run();
  }
  txn.commit();
}

void Store::setBlocked(std::string_view context, std::string_view user, bool blocked) {
  const ContextInfo ctx = requireContext(context);
  Transaction txn(*v_Db);
  // An empty user name blocks or unblocks the whole context.
  if (user.empty()) {
    v_Db->prepare("UPDATE contexts SET blocked = ? WHERE id = ?").bind(1, blocked ? 1 : 0).bind(2, ctx.id).run();
  } else {
    const UserInfo u = requireUser(ctx, user);
    v_Db->prepare("UPDATE users SET blocked = ? WHERE id = ?").bind(1, blocked ? 1 : 0).bind(2, u.id).run();
  }
  txn.commit();
}

// --- rights -----------------------------------------------------------------

std::vector<RightSetting> Store::settingsOf(std::int64_t contextId, std::int64_t userId, bool onlyExplicit) {
  std::vector<RightSetting> out;
  const LogonRights defaults;
  // Starts with one setting per known right, in allRights order, holding the default value.
  for (const RightInfo& r : allRights()) out.push_back({&r, rightValueIn(defaults, r), RightSource::Default});
  auto apply = [&](Statement& st, RightSource source) {
    while (st.step()) {
      const RightInfo* r = findRight(st.text(0));
      if (!r) continue;
      RightValue v = columnValue(st, 1);
      // A value of the wrong type (edited by hand) is ignored, not misread.
      if ((r->type == RightType::Text) != std::holds_alternative<std::string>(v)) continue;
      // The slot is found by the right's position in allRights. This works because findRight
      // returns a pointer into that same array.
      RightSetting& s = out[static_cast<std::size_t>(r - allRights().data())];
      s.value = std::move(v);
      s.source = source;
    }
  };
  auto ctxRows = v_Db->prepare("SELECT key, value FROM context_rights WHERE context_id = ?");
  ctxRows.bind(1, contextId);
  // Context rows are applied first and user rows after them, so a user value overrides the context
  // value. For example, a right set to 1 for the context and 0 for the user ends as 0, with source
  // User.
  apply(ctxRows, RightSource::Context);
  if (userId != 0) {
    auto userRows = v_Db->prepare("SELECT key, value FROM user_rights WHERE user_id = ?");
    userRows.bind(1, userId);
    apply(userRows, RightSource::User);
  }
  if (onlyExplicit) {
    // Keeps only the rows set at the level asked for: the user's own rows when a user is given,
    // otherwise the context's.
    const RightSource wanted = userId != 0 ? RightSource::User : RightSource::Context;
    std::erase_if(out, [&](const RightSetting& s) { return s.source != wanted; });
  }
  return out;
}

LogonRights Store::rightsOf(std::int64_t contextId, std::int64_t userId) {
  LogonRights rights;
  // Every right is applied, including defaults, so a field untouched by any row keeps its default
  // value.
  for (const RightSetting& s : settingsOf(contextId, userId, false)) applyRight(rights, *s.right, s.value);
  return rights;
}

LogonRights Store::effectiveRights(std::string_view context, std::string_view user) {
  const ContextInfo ctx = requireContext(context);
  return rightsOf(ctx.id, requireUser(ctx, user).id);
}

std::vector<RightSetting> Store::rightSettings(std::string_view context, std::string_view user) {
  const ContextInfo ctx = requireContext(context);
  // An empty user name lists the context's settings alone, with no user layer.
  return settingsOf(ctx.id, user.empty() ? 0 : requireUser(ctx, user).id, false);
}

std::vector<RightSetting> Store::explicitRights(std::string_view context, std::string_view user) {
  const ContextInfo ctx = requireContext(context);
  return settingsOf(ctx.id, user.empty() ? 0 : requireUser(ctx, user).id, true);
}

// --- logon ------------------------------------------------------------------

AuthResult Store::authenticate(std::string_view context, std::string_view user,
                               std::string_view passwordBytes) {
  std::optional<ContextInfo> ctx;
  if (auto key = keyOf(context)) ctx = contextByKey(*key);
  if (!ctx) {
    // An unknown context still passes the password and the configured cost to
    // spendVerificationTime before it is refused.
    spendVerificationTime(passwordBytes, v_Cost);
    return {AuthFailure::UnknownContext, std::nullopt};
  }
  std::optional<UserInfo> u;
  std::string alternative;
  if (auto key = keyOf(user)) {
    // The code is tried first. Only when no user has that code is the key tried as an alternative
    // login, so a user code takes precedence over a login with the same key.
    u = userByKey(ctx->id, *key);
    if (!u) {
      u = userByLogin(ctx->id, *key);
      if (u) {
        auto st = v_Db->prepare("SELECT login FROM alternative_logins WHERE context_id = ? AND login_key = ?");
        st.bind(1, ctx->id).bind(2, *key);
        // The login is kept as stored, not as typed, and is returned in the profile and the logon
        // answer.
        if (st.step()) alternative = st.text(0);
      }
    }
  }
  if (!u) {
    spendVerificationTime(passwordBytes, v_Cost);
    return {AuthFailure::UnknownUser, std::nullopt};
  }
  // A wrong password returns before the blocks are checked, so the order of these checks decides
  // what a caller learns.
  if (!checkPassword(u->id, passwordBytes)) return {AuthFailure::WrongPassword, std::nullopt};
  // Blocks are told only to someone who knows the password.
  if (ctx->blocked) return {AuthFailure::ContextBlocked, std::nullopt};
  if (u->blocked) return {AuthFailure::UserBlocked, std::nullopt};

  // templateVersion starts at 0 and stays 0 unless a default template code is set and that
  // template exists in the context.
  LogonProfile profile{*ctx, *u, alternative, rightsOf(ctx->id, u->id), 0};
  if (profile.rights.fields.v_CodProtocoloPadrao > 0) {
    auto st = v_Db->prepare("SELECT version FROM templates WHERE context_id = ? AND code = ?");
    st.bind(1, ctx->id).bind(2, static_cast<std::int64_t>(profile.rights.fields.v_CodProtocoloPadrao));
    if (st.step()) profile.templateVersion = st.real(0);
  }
  return {AuthFailure::None, std::move(profile)};
}

PasswordChangeResult Store::changePassword(std::string_view context, std::string_view user,
                                           std::string_view oldPasswordBytes,
                                           std::string_view newPasswordBytes) {
  // The old password goes through the full logon check. Unknown names and blocks therefore give
  // the same outcomes as at logon.
  const AuthResult auth = authenticate(context, user, oldPasswordBytes);
  switch (auth.failure) {
    case AuthFailure::None: break;
    case AuthFailure::UnknownContext: return PasswordChangeResult::UnknownContext;
    case AuthFailure::UnknownUser: return PasswordChangeResult::UnknownUser;
    case AuthFailure::WrongPassword: return PasswordChangeResult::WrongPassword;
    case AuthFailure::ContextBlocked: return PasswordChangeResult::ContextBlocked;
    case AuthFailure::UserBlocked: return PasswordChangeResult::UserBlocked;
  }
  if (auth.profile->rights.fields.v_BloqAlteraSenha) return PasswordChangeResult::ChangeBlocked;
  // Unlike checkPasswordBytes, a bad new password is reported as a result rather than thrown, so
  // the session can answer it.
  if (newPasswordBytes.empty() || newPasswordBytes.size() > c_TamSenha)
    return PasswordChangeResult::InvalidPassword;
  storePassword(auth.profile->user.id, newPasswordBytes);
  return PasswordChangeResult::Changed;
}

// --- listing ----------------------------------------------------------------

std::vector<ContextInfo> Store::contexts() {
  std::vector<ContextInfo> out;
  // Listed in key order, not in the order the rows were inserted.
  auto st = v_Db->prepare(std::string(c_ContextColumns) + "ORDER BY name_key");
  while (st.step()) out.push_back(readContext(st));
  return out;
}

std::optional<ContextInfo> Store::findContext(std::string_view name) {
  if (auto key = keyOf(name)) return contextByKey(*key);
  return std::nullopt;
}

std::vector<UserInfo> Store::users(std::string_view context) {
  const ContextInfo ctx = requireContext(context);
  std::vector<UserInfo> out;
  auto st = v_Db->prepare(std::string(c_UserColumns) + "WHERE u.context_id = ? ORDER BY u.code_key");
  st.bind(1, ctx.id);
  while (st.step()) out.push_back(readUser(st));
  return out;
}

std::optional<UserInfo> Store::findUser(std::string_view context, std::string_view code) {
  // An unknown context throws, but an unknown user only gives an empty result.
  const ContextInfo ctx = requireContext(context);
  if (auto key = keyOf(code)) return userByKey(ctx.id, *key);
  return std::nullopt;
}

std::vector<GroupInfo> Store::groups(std::string_view context) {
  const ContextInfo ctx = requireContext(context);
  std::vector<GroupInfo> out;
  auto st = v_Db->prepare(std::string(c_GroupColumns) + "WHERE g.context_id = ? ORDER BY g.code_key");
  st.bind(1, ctx.id);
  while (st.step()) out.push_back(readGroup(st));
  return out;
}

std::optional<GroupInfo> Store::findGroup(std::string_view context, std::string_view code) {
  const ContextInfo ctx = requireContext(context);
  if (auto key = keyOf(code)) return groupByKey(ctx.id, *key);
  return std::nullopt;
}

std::vector<UserInfo> Store::membersOf(std::string_view context, std::string_view group) {
  const ContextInfo ctx = requireContext(context);
  const GroupInfo g = requireGroup(ctx, group);
  std::vector<UserInfo> out;
  // Joined through group_members and sorted by user key.
  auto st = v_Db->prepare(std::string(c_UserColumns) +
                          "JOIN group_members m ON m.user_id = u.id WHERE m.group_id = ? ORDER BY u.code_key");
  st.bind(1, g.id);
  while (st.step()) out.push_back(readUser(st));
  return out;
}

std::vector<GroupInfo> Store::groupsOf(std::string_view context, std::string_view user) {
  const ContextInfo ctx = requireContext(context);
  const UserInfo u = requireUser(ctx, user);
  std::vector<GroupInfo> out;
  // The groups the user belongs to, sorted by group key.
  auto st = v_Db->prepare(std::string(c_GroupColumns) +
                          "JOIN group_members m ON m.group_id = g.id WHERE m.user_id = ? ORDER BY g.code_key");
  st.bind(1, u.id);
  while (st.step()) out.push_back(readGroup(st));
  return out;
}

std::vector<std::string> Store::alternativeLogins(std::string_view context, std::string_view user) {
  const ContextInfo ctx = requireContext(context);
  const UserInfo u = requireUser(ctx, user);
  std::vector<std::string> out;
  // Matched by user id alone, since a user belongs to a single context. The logins come back as
  // stored, in key order.
  auto st = v_Db->prepare("SELECT login FROM alternative_logins WHERE user_id = ? ORDER BY login_key");
  st.bind(1, u.id);
  while (st.step()) out.push_back(st.text(0));
  return out;
}

}  // namespace velmar::server
