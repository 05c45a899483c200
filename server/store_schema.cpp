/*
 * Builds and brings up to date the SQLite tables behind the store. The schema is held as three SQL
 * texts: the base tables, then the additions of version 2, then those of version 3. createSchema
 * runs all three, in that order, on a database that has none of these tables yet. upgradeSchema
 * runs only the texts newer than the version it is given and fills the new event table from
 * existing deliveries. Both finish by writing c_SchemaVersion into SQLite's user_version, the
 * number that says which of the texts a database already has.
 */
#include "server/store_schema.h"

#include <string>

#include "server/sqlite_db.h"

namespace velmar::server {

namespace {

// Dates are TDateTime values (days since 1899-12-30, local time), the form
// they travel in. Names keep the case they were given; the *_key columns hold
// the upper-case form used for matching.
constexpr const char* c_Schema = R"SQL(
CREATE TABLE contexts (
  id            INTEGER PRIMARY KEY,
  name          TEXT NOT NULL,
  name_key      TEXT NOT NULL UNIQUE,
  description   TEXT NOT NULL DEFAULT '',
  blocked       INTEGER NOT NULL DEFAULT 0,
  -- storage information handed out at logon and carried back by the client
  txrx_protocol INTEGER NOT NULL DEFAULT 0,
  txrx_folder   TEXT NOT NULL UNIQUE,
  created       REAL NOT NULL
);

CREATE TABLE users (
  id          INTEGER PRIMARY KEY,
  context_id  INTEGER NOT NULL REFERENCES contexts(id),
  code        TEXT NOT NULL,
  code_key    TEXT NOT NULL,
  full_name   TEXT NOT NULL DEFAULT '',
  blocked     INTEGER NOT NULL DEFAULT 0,
  -- scrypt over the Windows-1252 bytes the client sends; parameters kept
  -- with each hash
  pw_kdf      TEXT NOT NULL,
  pw_n        INTEGER NOT NULL,
  pw_r        INTEGER NOT NULL,
  pw_p        INTEGER NOT NULL,
  pw_salt     BLOB NOT NULL,
  pw_hash     BLOB NOT NULL,
  created     REAL NOT NULL,
  UNIQUE (context_id, code_key)
);

-- Other names a user may log on with; the logon answer reports the one used.
CREATE TABLE alternative_logins (
  id          INTEGER PRIMARY KEY,
  context_id  INTEGER NOT NULL REFERENCES contexts(id),
  user_id     INTEGER NOT NULL REFERENCES users(id),
  login       TEXT NOT NULL,
  login_key   TEXT NOT NULL,
  UNIQUE (context_id, login_key)
);

CREATE TABLE groups (
  id          INTEGER PRIMARY KEY,
  context_id  INTEGER NOT NULL REFERENCES contexts(id),
  code        TEXT NOT NULL,
  code_key    TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  kind        INTEGER NOT NULL DEFAULT 0,  -- Normal, Publico, Facultativo, Atualizacao
  blocked     INTEGER NOT NULL DEFAULT 0,
  created     REAL NOT NULL,
  UNIQUE (context_id, code_key)
);

CREATE TABLE group_members (
  group_id    INTEGER NOT NULL REFERENCES groups(id),
  user_id     INTEGER NOT NULL REFERENCES users(id),
  PRIMARY KEY (group_id, user_id)
);
CREATE INDEX group_members_by_user ON group_members(user_id);

-- Logon rights set for a whole context, and per user (a user's setting wins).
-- Booleans and numbers are stored as integers, texts as text.
CREATE TABLE context_rights (
  context_id  INTEGER NOT NULL REFERENCES contexts(id),
  key         TEXT NOT NULL,
  value       ANY,
  PRIMARY KEY (context_id, key)
);
CREATE TABLE user_rights (
  user_id     INTEGER NOT NULL REFERENCES users(id),
  key         TEXT NOT NULL,
  value       ANY,
  PRIMARY KEY (user_id, key)
);

-- Protocol form templates of a context (code, version, text).
CREATE TABLE templates (
  context_id  INTEGER NOT NULL REFERENCES contexts(id),
  code        INTEGER NOT NULL,
  version     REAL NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  body        BLOB NOT NULL,
  PRIMARY KEY (context_id, code)
);

-- A stored file (one ISN). Its bytes are the file stored_name in the files
-- folder; the row is committed only after that file was synced and renamed
-- into place.
CREATE TABLE files (
  isn                    INTEGER PRIMARY KEY,
  context_id             INTEGER NOT NULL REFERENCES contexts(id),
  sender_id              INTEGER NOT NULL REFERENCES users(id),
  destination            TEXT NOT NULL,          -- user or group code as addressed
  destination_key        TEXT NOT NULL,          -- its matching key
  stored_name            TEXT NOT NULL UNIQUE,
  original_name          TEXT NOT NULL,
  subject                TEXT NOT NULL DEFAULT '',
  original_size          INTEGER NOT NULL,
  stored_size            INTEGER NOT NULL,
  file_date              INTEGER NOT NULL,       -- DOS date of the original
  entry_time             REAL NOT NULL,
  control_number         INTEGER NOT NULL,
  package_type           INTEGER NOT NULL DEFAULT 0,
  cipher_kind            INTEGER NOT NULL DEFAULT 0,
  cipher_key             TEXT NOT NULL DEFAULT '',
  checksum               INTEGER NOT NULL DEFAULT 0,
  crc32                  INTEGER NOT NULL DEFAULT 0,
  signed                 INTEGER NOT NULL DEFAULT 0,
  download_folder        TEXT NOT NULL DEFAULT '',
  force_download_folder  INTEGER NOT NULL DEFAULT 0,
  wants_delivery_receipt INTEGER NOT NULL DEFAULT 0,
  wants_confirmation     INTEGER NOT NULL DEFAULT 0,
  version_major          INTEGER NOT NULL DEFAULT 0,
  version_minor          INTEGER NOT NULL DEFAULT 0,
  version_release        INTEGER NOT NULL DEFAULT 0,
  version_build          INTEGER NOT NULL DEFAULT 0,
  receipt_category       INTEGER NOT NULL DEFAULT 0,
  related_isn            INTEGER REFERENCES files(isn),
  previous_part_isn      INTEGER REFERENCES files(isn),
  part_number            INTEGER NOT NULL DEFAULT 0,
  part_count             INTEGER NOT NULL DEFAULT 0,
  total_size             INTEGER NOT NULL DEFAULT 0,
  total_checksum         INTEGER NOT NULL DEFAULT 0,
  sending_station        TEXT NOT NULL DEFAULT '',
  approved_time          REAL NOT NULL DEFAULT 0
);
CREATE INDEX files_by_context_entry ON files(context_id, entry_time);
CREATE INDEX files_by_sending ON files(sender_id, destination_key, original_name);

-- Numbers handed out once: "isn", and "control <context id>" per context.
CREATE TABLE counters (
  name   TEXT PRIMARY KEY,
  value  INTEGER NOT NULL
);

-- What each recipient (a user, directly or through a group) did with a file.
CREATE TABLE deliveries (
  isn           INTEGER NOT NULL REFERENCES files(isn),
  user_id       INTEGER NOT NULL REFERENCES users(id),
  via_group_id  INTEGER REFERENCES groups(id),
  state         INTEGER NOT NULL DEFAULT 2,     -- 0 released, 1 received, 2 not received
  received_time REAL NOT NULL DEFAULT 0,
  removed_time  REAL NOT NULL DEFAULT 0,
  removed_by    TEXT NOT NULL DEFAULT '',
  removal_kind  INTEGER NOT NULL DEFAULT 0,     -- 1 by the user, otherwise by purge
  PRIMARY KEY (isn, user_id)
);
CREATE INDEX deliveries_by_user ON deliveries(user_id, state);
-- A mailbox listed page by page in file order.
CREATE INDEX deliveries_by_user_file ON deliveries(user_id, isn);

-- Delivery receipts and reception confirmations: files related to a file.
CREATE TABLE receipts (
  receipt_isn  INTEGER PRIMARY KEY REFERENCES files(isn),
  related_isn  INTEGER NOT NULL REFERENCES files(isn),
  category     INTEGER NOT NULL                -- 1 delivery, 2 reception confirmation
);
CREATE INDEX receipts_by_file ON receipts(related_isn);

-- Filled-in protocol forms sent with files (at most 10000 bytes each).
CREATE TABLE protocol_data (
  isn            INTEGER PRIMARY KEY,
  file_isn       INTEGER REFERENCES files(isn),
  context_id     INTEGER NOT NULL REFERENCES contexts(id),
  sender_id      INTEGER NOT NULL REFERENCES users(id),
  destination    TEXT NOT NULL,
  template_code  INTEGER NOT NULL,
  entry_time     REAL NOT NULL,
  body           BLOB NOT NULL
);
CREATE INDEX protocol_data_by_file ON protocol_data(file_isn);

-- Uploads in progress: what the sender announced, the ISN and stored name
-- reserved for it, and the restart code that lets a new session (even after
-- a server restart) continue it. The bytes are the file stored_name in the
-- partial folder.
CREATE TABLE partial_uploads (
  id              INTEGER PRIMARY KEY,
  restart_code    TEXT NOT NULL UNIQUE,
  isn             INTEGER NOT NULL UNIQUE,
  context_id      INTEGER NOT NULL REFERENCES contexts(id),
  sender_id       INTEGER NOT NULL REFERENCES users(id),
  destination_key TEXT NOT NULL,
  original_name   TEXT NOT NULL,
  original_size   INTEGER NOT NULL,
  crc32           INTEGER NOT NULL,
  stored_name     TEXT NOT NULL UNIQUE,
  control_number  INTEGER NOT NULL,
  entry_time      REAL NOT NULL,
  announcement    BLOB NOT NULL,               -- the sender's t_RegArqTransm as sent
  expected_size   INTEGER NOT NULL DEFAULT -1, -- bytes to upload, once announced
  started         REAL NOT NULL,
  updated         REAL NOT NULL
);
CREATE INDEX partial_uploads_by_sending ON partial_uploads(sender_id, destination_key, original_name);
)SQL";

// Added by version 2: permission rules and the held parts of partitioned
// files.
constexpr const char* c_SchemaVersion2 = R"SQL(
-- Who may address whom: the rights a user or a group (grantor kind 0 or 1)
-- grants toward a user, a group or everyone of the context (target kind 0,
-- 1 or 2; target_id 0 for everyone). See permission_rules.h.
CREATE TABLE permission_rules (
  context_id    INTEGER NOT NULL REFERENCES contexts(id),
  grantor_kind  INTEGER NOT NULL,
  grantor_id    INTEGER NOT NULL,
  target_kind   INTEGER NOT NULL,
  target_id     INTEGER NOT NULL,
  send          INTEGER NOT NULL DEFAULT 0,
  receive       INTEGER NOT NULL DEFAULT 0,
  remove        INTEGER NOT NULL DEFAULT 0,
  remove_other  INTEGER NOT NULL DEFAULT 0,
  converse      INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (context_id, grantor_kind, grantor_id, target_kind, target_id)
);

-- Parts 1..k of a partitioned file, held apart from the files (no query,
-- polling, reception or link sees them) until part 0 arrives and the chain
-- is joined into one file. The bytes are the file stored_name in the files
-- folder, in the form the part travelled in. next_isn is the part sent just
-- before this one (0 for part k).
CREATE TABLE file_parts (
  isn             INTEGER PRIMARY KEY,
  context_id      INTEGER NOT NULL REFERENCES contexts(id),
  sender_id       INTEGER NOT NULL REFERENCES users(id),
  destination_key TEXT NOT NULL,
  stored_name     TEXT NOT NULL UNIQUE,
  original_size   INTEGER NOT NULL,            -- the part's own bytes, restored
  package_type    INTEGER NOT NULL,
  cipher_key      TEXT NOT NULL DEFAULT '',    -- sealed, as in files
  next_isn        INTEGER NOT NULL,
  part_number     INTEGER NOT NULL,
  part_count      INTEGER NOT NULL,
  total_size      INTEGER NOT NULL,
  total_checksum  INTEGER NOT NULL,
  entry_time      REAL NOT NULL
);
)SQL";

// Added by version 3: approval and removal per file, the old area, what
// each recipient did with a file and when, and the days after which files
// age into the old area, into purge, and lose their stored bytes.
constexpr const char* c_SchemaVersion3 = R"SQL(
ALTER TABLE files ADD COLUMN approved_by TEXT NOT NULL DEFAULT '';
-- 1 once a purged file's stored bytes were discarded
ALTER TABLE files ADD COLUMN data_gone INTEGER NOT NULL DEFAULT 0;
-- 1 when the file passed to the old area for this recipient
ALTER TABLE deliveries ADD COLUMN old INTEGER NOT NULL DEFAULT 0;
CREATE INDEX deliveries_by_user_removed ON deliveries(user_id, removed_time);

-- Receptions, releases and resets to not received, per recipient, in the
-- order they happened (kind 0 received, 1 released, 2 reset).
CREATE TABLE delivery_events (
  id       INTEGER PRIMARY KEY,
  isn      INTEGER NOT NULL REFERENCES files(isn),
  user_id  INTEGER NOT NULL REFERENCES users(id),
  kind     INTEGER NOT NULL,
  time     REAL NOT NULL
);
CREATE INDEX delivery_events_by_file ON delivery_events(isn, id);

-- Days after entry before a file passes to the old area, then to purge,
-- then loses its stored bytes; 0 = never.
CREATE TABLE aging_settings (
  context_id    INTEGER PRIMARY KEY REFERENCES contexts(id),
  old_days      INTEGER NOT NULL DEFAULT 0,
  purge_days    INTEGER NOT NULL DEFAULT 0,
  discard_days  INTEGER NOT NULL DEFAULT 0
);
)SQL";

}  // namespace

// Needs a database with none of these tables: the CREATE statements have no IF NOT EXISTS, so
// SQLite rejects a second run with "table already exists". The end state matches a database of any
// older version passed through upgradeSchema, because both run the same texts in the same order.
void createSchema(Database& db) {
  // Runs first because the later texts depend on it: the version 3 ALTER TABLE statements add
  // columns to files and deliveries, and SQLite cannot alter a table that does not exist.
  db.execFixed(c_Schema);
  // Version 2 adds only new tables, permission_rules and file_parts, and alters nothing. Its place
  // between the other two texts copies the order an upgraded database went through.
  db.execFixed(c_SchemaVersion2);
  // Adds the approval, data_gone and old columns, plus the delivery_events and aging_settings
  // tables. A new database needs no backfill, since deliveries is still empty here.
  db.execFixed(c_SchemaVersion3);
  db.execFixed(("PRAGMA user_version = " + std::to_string(c_SchemaVersion)).c_str());
}

void upgradeSchema(Database& db, int version) {
  // The version 2 text is only CREATE TABLE statements, so it runs unchanged on a version 1
  // database.
  if (version < 2) db.execFixed(c_SchemaVersion2);
  // The ALTERs and the backfill sit in one branch, so the backfill runs only in the run that
  // creates delivery_events. Running it twice would duplicate events.
  if (version < 3) {
    // Existing rows of files and deliveries take each new column's DEFAULT. So data_gone, old and
    // approved_by start as 0, 0 and empty for every file and delivery that already exists.
    db.execFixed(c_SchemaVersion3);
    // Receptions before events were kept are their first events.
    db.execFixed(
        "INSERT INTO delivery_events (isn, user_id, kind, time) SELECT isn, user_id, 0, received_time "
        "FROM deliveries WHERE state = 1 AND received_time <> 0 ORDER BY received_time");
  }
  // Written last, after every step above has run, so the recorded version changes only once those
  // tables and columns exist. Later opens then skip the texts that were just applied.
  db.execFixed(("PRAGMA user_version = " + std::to_string(c_SchemaVersion)).c_str());
}

}  // namespace velmar::server
