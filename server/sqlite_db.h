#pragma once
// A thin owner of an SQLite connection. Every statement is prepared and its
// values bound as parameters: no text from outside ever becomes part of the
// SQL itself. Failures throw SqliteError with SQLite's own message.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::server {

class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& what) : std::runtime_error(what), v_Code(code) {}
  int code() const { return v_Code; }

 private:
  int v_Code;
};

class Statement;

class Database {
 public:
  // Opens (creating when `create`) the database file with foreign keys on.
  Database(const std::filesystem::path& file, bool create);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  Statement prepare(std::string_view sql);
  // For fixed SQL only (schema, pragmas): runs every statement in `sql`.
  void execFixed(const char* sql);
  std::int64_t lastInsertRowId() const;
  sqlite3* handle() const { return v_Db; }

 private:
  sqlite3* v_Db = nullptr;
};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;

  // Parameters are numbered from 1, as in the SQL's "?" order.
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Statement& bindBlob(int index, const std::vector<unsigned char>& bytes);
  Statement& bindNull(int index);
  Statement& bind(int index, std::optional<std::int64_t> value);

  // True while a row is available; false when the statement is done.
  bool step();
  // Runs a statement that returns no row.
  void run();
  void reset();

  // Columns are numbered from 0.
  bool isNull(int column) const;
  bool isText(int column) const;
  std::int64_t int64(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  std::vector<unsigned char> blob(int column) const;

 private:
  sqlite3* v_Db = nullptr;
  sqlite3_stmt* v_Stmt = nullptr;
};

// BEGIN IMMEDIATE on construction; rolled back unless commit() was called.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Database& v_Db;
  bool v_Open = true;
};

}  // namespace velmar::server
