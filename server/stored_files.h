#pragma once
// The folders of a data directory that hold file bytes: "files" for stored
// files and "partial" for uploads in progress. A file enters the store in a
// fixed order so that a crash never leaves a database row naming a missing
// or half-written file: the partial file is synced, renamed to its stored
// name, the folder synced, and only then is the row committed. A crash after
// the rename and before the commit leaves an unreferenced file, which is
// harmless.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::server {

class Database;

class StoredFiles {
 public:
  explicit StoredFiles(std::filesystem::path dataDir);

  // Creates both folders (mode 0700) when missing.
  void createFolders() const;

  // Names are made by the server: letters, digits, ".", "_" and "-" only,
  // not starting with "."; anything else throws StoreError (Invalid).
  std::filesystem::path partialPath(std::string_view name) const;
  std::filesystem::path storedPath(std::string_view name) const;

  // Moves the partial file `partialName` to the stored name, durably, then
  // runs `recordRow` inside a database transaction and commits it. When the
  // row cannot be committed the stored file is removed again and the error
  // passed on. Refuses to replace an existing stored file.
  void publish(std::string_view partialName, std::string_view storedName, Database& db,
               const std::function<void()>& recordRow) const;

  // The same for many files at once, each partial file moved to the stored
  // name it already has: every file synced and moved, the folders synced
  // once, then one transaction for all the rows. When it fails, the files
  // it stored are removed again.
  void publishAll(const std::vector<std::string>& names, Database& db,
                  const std::function<void()>& recordRows) const;

 private:
  std::filesystem::path v_Files;
  std::filesystem::path v_Partial;
};

// Flushes a file's bytes, or a folder's entries, to disk. Throws StoreError.
void syncPath(const std::filesystem::path& path);

}  // namespace velmar::server
