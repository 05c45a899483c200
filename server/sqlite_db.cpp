/*
 * Wraps an SQLite connection, its prepared statements and an immediate transaction in owning
 * classes that throw SqliteError on failure. Database opens the file and hands out Statements
 * built on its raw handle. Each Statement binds parameters, steps through rows and reads columns
 * by index. It must be finalised before the connection can really close, because sqlite3_close_v2
 * waits for that. A Transaction begins on construction and rolls back in its destructor unless
 * commit succeeded. The connection is opened without SQLite's own mutex, so one connection must
 * not be used by two threads at once.
 */
#include "server/sqlite_db.h"

namespace velmar::server {

namespace {

[[noreturn]] void fail(sqlite3* db, int code, std::string_view what) {
  std::string message(what);
  message += ": ";
  // With a connection, its latest error message is more specific than the generic text for the
  // code alone.
  message += db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  throw SqliteError(code, message);
}

}  // namespace

Database::Database(const std::filesystem::path& file, bool create) {
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  // Foreign keys and journal settings are not set here. The caller's configuration does that after
  // opening.
  const int rc = sqlite3_open_v2(file.c_str(), &v_Db, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = std::string("cannot open database ") + file.string() + ": " +
                                (v_Db ? sqlite3_errmsg(v_Db) : sqlite3_errstr(rc));
    // sqlite3_open_v2 may hand back a handle even when it fails, and that handle must still be
    // closed.
    sqlite3_close(v_Db);
    v_Db = nullptr;
    throw SqliteError(rc, message);
  }
  // Extended result codes make the codes carried by SqliteError the detailed ones.
  sqlite3_extended_result_codes(v_Db, 1);
  // Another process (an administration command beside the running server)
  // may hold the write lock for a moment.
  sqlite3_busy_timeout(v_Db, 5000);
}

// The close_v2 form lets the connection be released even if a Statement outlives the Database.
Database::~Database() { sqlite3_close_v2(v_Db); }

Statement Database::prepare(std::string_view sql) { return Statement(v_Db, sql); }

void Database::execFixed(const char* sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(v_Db, sql, nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw SqliteError(rc, message);
  }
}

std::int64_t Database::lastInsertRowId() const { return sqlite3_last_insert_rowid(v_Db); }

Statement::Statement(sqlite3* db, std::string_view sql) : v_Db(db) {
  // The SQL length is passed explicitly, so the view need not end in a NUL.
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &v_Stmt, nullptr);
  if (rc != SQLITE_OK) fail(db, rc, "prepare");
}

Statement::~Statement() { sqlite3_finalize(v_Stmt); }

Statement::Statement(Statement&& other) noexcept : v_Db(other.v_Db), v_Stmt(other.v_Stmt) {
  // The moved-from object keeps its connection pointer but no statement, so its destructor
  // finalises nothing.
  other.v_Stmt = nullptr;
}

Statement& Statement::bind(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(v_Stmt, index, value);
  if (rc != SQLITE_OK) fail(v_Db, rc, "bind");
  return *this;
}

Statement& Statement::bind(int index, double value) {
  const int rc = sqlite3_bind_double(v_Stmt, index, value);
  if (rc != SQLITE_OK) fail(v_Db, rc, "bind");
  return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
  // An empty view may have no data pointer, which SQLite would bind as NULL.
  const int rc = sqlite3_bind_text64(v_Stmt, index, text.data() ? text.data() : "", text.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
  if (rc != SQLITE_OK) fail(v_Db, rc, "bind");
  return *this;
}

Statement& Statement::bindBlob(int index, const std::vector<unsigned char>& bytes) {
  // A zero-length blob must still be a blob, not NULL.
  static const unsigned char empty = 0;
  // SQLITE_TRANSIENT copies the bytes, so the vector may be changed or destroyed after binding.
  const int rc = sqlite3_bind_blob64(v_Stmt, index, bytes.empty() ? &empty : bytes.data(),
                                     bytes.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) fail(v_Db, rc, "bind");
  return *this;
}

Statement& Statement::bindNull(int index) {
  const int rc = sqlite3_bind_null(v_Stmt, index);
  if (rc != SQLITE_OK) fail(v_Db, rc, "bind");
  return *this;
}

Statement& Statement::bind(int index, std::optional<std::int64_t> value) {
  // An empty optional binds SQL NULL, and a filled one binds its integer.
  return value ? bind(index, *value) : bindNull(index);
}

bool Statement::step() {
  const int rc = sqlite3_step(v_Stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any result other than a row or done throws, for example a busy timeout or a constraint
  // failure.
  fail(v_Db, rc, "step");
}

void Statement::run() {
  // Any rows are stepped over and discarded.
  while (step()) {
  }
}

void Statement::reset() {
  // reset alone would keep the old parameter values. Clearing them makes every parameter NULL
  // until it is bound again.
  sqlite3_reset(v_Stmt);
  sqlite3_clear_bindings(v_Stmt);
}

bool Statement::isNull(int column) const { return sqlite3_column_type(v_Stmt, column) == SQLITE_NULL; }

bool Statement::isText(int column) const { return sqlite3_column_type(v_Stmt, column) == SQLITE_TEXT; }

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(v_Stmt, column); }

double Statement::real(int column) const { return sqlite3_column_double(v_Stmt, column); }

std::string Statement::text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(v_Stmt, column));
  // A NULL column gives an empty string. The length comes from sqlite3_column_bytes, which is read
  // after the text pointer, so embedded NUL bytes are kept.
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(v_Stmt, column))) : std::string();
}

std::vector<unsigned char> Statement::blob(int column) const {
  const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(v_Stmt, column));
  const int n = sqlite3_column_bytes(v_Stmt, column);
  // A NULL column or a zero-length blob gives an empty vector.
  return p ? std::vector<unsigned char>(p, p + n) : std::vector<unsigned char>();
}

// IMMEDIATE takes the write lock at the start. Waiting on another writer therefore happens here,
// under the busy timeout, rather than partway through the transaction's statements.
Transaction::Transaction(Database& db) : v_Db(db) { v_Db.execFixed("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  // A destructor must not throw, so a failed rollback is ignored.
  if (v_Open) sqlite3_exec(v_Db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  // If COMMIT throws, v_Open stays true and the destructor rolls back.
  v_Db.execFixed("COMMIT");
  v_Open = false;
}

}  // namespace velmar::server
