/*
 * Maps server-made names to paths under the data directory's "files" and "partial" folders, and
 * moves finished uploads into place. Each move is a no-replace rename between fsyncs, followed by
 * the caller's database transaction. A failure after the rename unlinks the stored files again.
 */
#include "server/stored_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "server/sqlite_db.h"
#include "server/store_error.h"

namespace velmar::server {

namespace {

[[noreturn]] void failed(const std::string& what, const std::filesystem::path& path, int err) {
  throw StoreError(StoreError::Kind::Failed, what + " " + path.string() + ": " + std::strerror(err));
}

// Every character is checked without stopping early. The leading-dot rule rejects "." and "..",
// and since '/' is not allowed a name can only denote an entry directly inside its folder.
void checkName(std::string_view name) {
  bool ok = !name.empty() && name.front() != '.';
  for (char c : name) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                         c == '.' || c == '_' || c == '-';
    ok = ok && allowed;
  }
  if (!ok) throw StoreError(StoreError::Kind::Invalid, "unsafe stored file name \"" + std::string(name) + "\"");
}

void makeFolder(const std::filesystem::path& path) {
  // An already existing entry counts as success.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) failed("cannot create folder", path, errno);
}

}  // namespace

void syncPath(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) failed("cannot open", path, errno);
  const int rc = ::fsync(fd);
  // errno is saved before close, which may overwrite it.
  const int err = errno;
  ::close(fd);
  if (rc != 0) failed("cannot sync", path, err);
}

StoredFiles::StoredFiles(std::filesystem::path dataDir)
    : v_Files(dataDir / "files"), v_Partial(dataDir / "partial") {}

void StoredFiles::createFolders() const {
  makeFolder(v_Files);
  makeFolder(v_Partial);
}

std::filesystem::path StoredFiles::partialPath(std::string_view name) const {
  checkName(name);
  return v_Partial / name;
}

std::filesystem::path StoredFiles::storedPath(std::string_view name) const {
  checkName(name);
  return v_Files / name;
}

void StoredFiles::publish(std::string_view partialName, std::string_view storedName, Database& db,
                          const std::function<void()>& recordRow) const {
  const auto from = partialPath(partialName);
  const auto to = storedPath(storedName);
  // The bytes reach disk before the stored name can point at them.
  syncPath(from);
  // A plain rename would silently replace a stored file of the same name.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    failed("cannot store", to, errno);
  // Syncing both folders makes the rename itself durable before the row is committed.
  syncPath(v_Files);
  syncPath(v_Partial);
  // Any failure of the transaction, including an exception thrown by recordRow, unlinks the stored
  // file before rethrowing.
  try {
    Transaction txn(db);
    recordRow();
    txn.commit();
  } catch (...) {
    ::unlink(to.c_str());
    throw;
  }
}

void StoredFiles::publishAll(const std::vector<std::string>& names, Database& db,
                             const std::function<void()>& recordRows) const {
  // Holds the stored paths renamed so far, and only those are unlinked on failure; partial files
  // not yet moved stay in the partial folder.
  std::vector<std::filesystem::path> stored;
  const auto removeStored = [&] {
    for (const auto& path : stored) ::unlink(path.c_str());
  };
  try {
    for (const std::string& name : names) {
      const auto from = partialPath(name);
      const auto to = storedPath(name);
      syncPath(from);
      if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        failed("cannot store", to, errno);
      stored.push_back(to);
    }
    syncPath(v_Files);
    syncPath(v_Partial);
    Transaction txn(db);
    recordRows();
    txn.commit();
  } catch (...) {
    removeStored();
    throw;
  }
}

}  // namespace velmar::server
