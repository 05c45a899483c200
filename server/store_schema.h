#pragma once
// The database layout of a data directory, versioned by SQLite's
// user_version. Version 0 is an empty database; init creates the current
// version; a database of a later version is refused rather than misread.

namespace velmar::server {

class Database;

inline constexpr int c_SchemaVersion = 1;

// Creates every table of the current version inside the caller's transaction.
void createSchema(Database& db);

}  // namespace velmar::server
