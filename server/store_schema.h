#pragma once
// The database layout of a data directory, versioned by SQLite's
// user_version. Version 0 is an empty database; init creates the current
// version and upgrades an earlier one in place (opening a store does the
// same); a database of a later version is refused rather than misread.

namespace velmar::server {

class Database;

inline constexpr int c_SchemaVersion = 3;

// Creates every table of the current version inside the caller's transaction.
void createSchema(Database& db);
// Adds what versions after `version` (1 or later) brought, inside the
// caller's transaction.
void upgradeSchema(Database& db, int version);

}  // namespace velmar::server
