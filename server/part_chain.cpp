/*
 * Holds the parts of a partitioned sending and joins them into one delivered file. holdPart moves
 * an upload for part n > 0 into file_parts under its ISN. joinParts then walks the chain from part
 * 0's link through parts 1..k, checking every link before reading any bytes. It restores each part
 * with appendRestored into a JoinedFile that caps the size and sums it. It delivers the result
 * under part 0's stored name and frees the parts' rows and files. findJoinedSending finds an
 * earlier delivered join, so a repeated part 0 can be answered.
 */
#include "server/part_chain.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/windows1252.h"
#include "compression/stream_compressor.h"
#include "packages/package_transfer.h"
#include "server/cipher_key_vault.h"
#include "server/file_transactions.h"
#include "server/wire_names.h"
#include "server/work_file_forms.h"
#include "wire/wire_enums.h"

namespace velmar::server {

namespace {

namespace fs = std::filesystem;

// A part as held in file_parts.
struct HeldPart {
  // The part's own ISN, which file_parts is keyed on.
  std::int32_t isn = 0;
  std::int64_t contextId = 0;
  std::int64_t senderId = 0;
  // The destination already folded by nameKey, so the chain check compares addressees without
  // regard to case.
  std::string destinationKey;
  std::string storedName;
  std::int64_t originalSize = 0;
  std::uint8_t packageType = 0;
  // Kept sealed as stored; appendRestored opens it through the CipherKeyVault only when a simple
  // package must be unpacked.
  std::string cipherKey;  // sealed
  // ISN of the next part to follow in the chain; 0 ends the chain.
  std::int32_t nextIsn = 0;
  int partNumber = 0;
  int partCount = 0;
  std::int64_t totalSize = 0;
  std::int32_t totalChecksum = 0;
};

// Loads one held part by ISN; nullopt when file_parts has no such row.
std::optional<HeldPart> heldPart(Database& db, std::int32_t isn) {
  auto st = db.prepare(
      "SELECT isn, context_id, sender_id, destination_key, stored_name, original_size, package_type, cipher_key, "
      "next_isn, part_number, part_count, total_size, total_checksum FROM file_parts WHERE isn = ?");
  st.bind(1, static_cast<std::int64_t>(isn));
  if (!st.step()) return std::nullopt;
  HeldPart p;
  // The column counter must advance in the same order as the SELECT list.
  int c = 0;
  p.isn = static_cast<std::int32_t>(st.int64(c++));
  p.contextId = st.int64(c++);
  p.senderId = st.int64(c++);
  p.destinationKey = st.text(c++);
  p.storedName = st.text(c++);
  p.originalSize = st.int64(c++);
  p.packageType = static_cast<std::uint8_t>(st.int64(c++));
  p.cipherKey = st.text(c++);
  p.nextIsn = static_cast<std::int32_t>(st.int64(c++));
  p.partNumber = static_cast<int>(st.int64(c++));
  p.partCount = static_cast<int>(st.int64(c++));
  p.totalSize = st.int64(c++);
  p.totalChecksum = static_cast<std::int32_t>(st.int64(c++));
  return p;
}

HeldPart asHeld(const FileRow& f) {
  HeldPart p;
  p.isn = f.isn;
  p.contextId = f.contextId;
  p.senderId = f.senderId;
  p.destinationKey = nameKey(f.destination);
  p.storedName = f.storedName;
  p.originalSize = f.originalSize;
  p.packageType = f.packageType;
  p.cipherKey = f.cipherKey;
  // A part that names no previous part gets 0, which joinParts reads as the end of the chain.
  p.nextIsn = f.previousPartIsn.value_or(0);
  p.partNumber = f.partNumber;
  p.partCount = f.partCount;
  p.totalSize = f.totalSize;
  p.totalChecksum = f.totalChecksum;
  return p;
}

bool isPackageSlice(std::uint8_t packageType) {
  return packageType == static_cast<std::uint8_t>(t_TipoPacote::tpPacoteComposto) ||
         packageType == static_cast<std::uint8_t>(t_TipoPacote::tpPacotePasta);
}

// Removes an upload's partial file and its partial_uploads row; callers wrap this in a
// Transaction.
void dropPartialUpload(Store& store, std::string_view partialName, std::int64_t partialId) {
  ::unlink(store.storedFiles().partialPath(partialName).c_str());
  store.database().prepare("DELETE FROM partial_uploads WHERE id = ?").bind(1, partialId).run();
}

// The joined file being written: appends in order, sums as it goes, and
// refuses to grow past the size the sender announced for the whole.
class JoinedFile {
 public:
  // O_TRUNC empties a joined file left by an earlier attempt. A failure to create the file throws
  // StoreError, which joinParts lets propagate.
  JoinedFile(const fs::path& path, std::int64_t limit) : v_Limit(limit) {
    v_Fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (v_Fd < 0)
      throw StoreError(StoreError::Kind::Failed, "cannot create " + path.string() + ": " + std::strerror(errno));
  }
  ~JoinedFile() {
    if (v_Fd >= 0) ::close(v_Fd);
  }
  JoinedFile(const JoinedFile&) = delete;
  JoinedFile& operator=(const JoinedFile&) = delete;

  // Appends the whole file `from`; false (with `why`) when it cannot be read
  // or the joined file would exceed its announced size.
  bool append(const fs::path& from, std::string& why) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      why = "cannot read " + from.filename().string();
      return false;
    }
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    bool ok = true;
    for (;;) {
      const ssize_t n = ::read(in, v_Buffer.data(), v_Buffer.size());
      // A read cut short by a signal is retried rather than taken as an error.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        why = "cannot read " + from.filename().string();
        ok = false;
        break;
      }
      if (n == 0) break;
      // Checked before writing, so the file never grows past the limit: with a limit of 1000, 900
      // bytes written and 200 more read, the part is refused.
      if (v_Sums.size + n > v_Limit) {
        why = "the parts hold more than the " + std::to_string(v_Limit) + " bytes announced";
        ok = false;
        break;
      }
      // write throws StoreError on a failed write, so only bytes that reached the file are added
      // to the sums.
      write(static_cast<std::size_t>(n));
      v_Sums.add(v_Buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(in);
    // The pages written are not needed again soon.
    ::posix_fadvise(v_Fd, 0, 0, POSIX_FADV_DONTNEED);
    return ok;
  }

  // Size and sums of every byte appended so far, across all parts.
  const UploadSums& sums() const { return v_Sums; }

 private:
  void write(std::size_t count) {
    for (std::size_t done = 0; done < count;) {
      const ssize_t w = ::write(v_Fd, v_Buffer.data() + done, count - done);
      // An interrupted write is retried; a partial write continues from `done`.
      if (w < 0 && errno == EINTR) continue;
      if (w < 0)
        throw StoreError(StoreError::Kind::Failed,
                         std::string("cannot write the joined file: ") + std::strerror(errno));
      done += static_cast<std::size_t>(w);
    }
  }

  int v_Fd = -1;
  std::int64_t v_Limit;
  UploadSums v_Sums;
  // One buffer of c_TamBlocoTransferencia bytes is reused for every read of every part.
  std::vector<std::uint8_t> v_Buffer = std::vector<std::uint8_t>(static_cast<std::size_t>(c_TamBlocoTransferencia));
};

// The one regular file below `folder` (what a package of one file extracts to).
std::optional<fs::path> onlyFileBelow(const fs::path& folder) {
  // Stays empty when no regular file is found; a second file or an iteration error also yields
  // nullopt.
  std::optional<fs::path> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    if (found) return std::nullopt;
    found = it->path();
  }
  if (ec) return std::nullopt;
  return found;
}

// Appends what the work file of `part` restores to. `scratch` is a name in
// the partial folder the restoring may use (a file or a folder), removed
// before returning.
bool appendRestored(const HeldPart& part, const fs::path& workFile, const fs::path& scratch,
                    const CipherKeyVault& vault, JoinedFile& out, std::string& why) {
  const std::string what = "part " + std::to_string(part.partNumber) + " (ISN " + std::to_string(part.isn) + ")";
  std::error_code ec;
  // Removes the scratch path on every return and on an exception, so the next part can reuse the
  // same name.
  struct Cleanup {
    const fs::path& path;
    ~Cleanup() {
      std::error_code e;
      fs::remove_all(path, e);
    }
  } cleanup{scratch};

  // Slices of a type-2 or type-3 package are appended exactly as they travelled.
  if (isPackageSlice(part.packageType)) return out.append(workFile, why);
  if (part.packageType == static_cast<std::uint8_t>(t_TipoPacote::tpPacoteSimples)) {
    fs::create_directory(scratch, ec);
    // The deciphered frame goes beside the scratch folder, not into it.
    T_AmbientePacote environment;
    // The scratch folder's parent serves as the package's temporary folder.
    environment.pastaTemporaria = scratch.parent_path().string();
    const auto unpacked = f_DesempacotaRecebido(workFile.string(), scratch.string(), vault.open(part.cipherKey),
                                                part.originalSize, environment);
    // When unpacking reports ArquivoSimples, the work file itself is what gets appended.
    if (unpacked.resultado == T_Recebido::ArquivoSimples) return out.append(workFile, why);
    if (unpacked.resultado == T_Recebido::ErroDecifracao) {
      why = what + " does not unpack: " + unpacked.erro;
      return false;
    }
    // Any other result must leave exactly one regular file under the scratch folder.
    const auto file = onlyFileBelow(scratch);
    if (!file) {
      why = what + " is not a package of one file";
      return false;
    }
    return out.append(*file, why);
  }
  // Any other type is appended as sent unless holdsCompressedOriginal accepts it for the original
  // size. In that case Tlzrw1 expands it into the scratch file, and that file is appended.
  if (!holdsCompressedOriginal(workFile, part.originalSize)) return out.append(workFile, why);
  try {
    Tlzrw1 lz;
    lz.InputFile = workFile.string();
    lz.OutputFile = scratch.string();
    lz.Decompress();
  } catch (const std::exception& e) {
    why = what + " does not expand: " + e.what();
    return false;
  }
  return out.append(scratch, why);
}

}  // namespace

PartOutcome holdPart(Store& store, const FileRow& part, std::int64_t partialId) {
  const std::string what = "part " + std::to_string(part.partNumber) + " of " + std::to_string(part.partCount);
  // A number beyond the announced count drops the upload in one transaction and holds nothing.
  if (part.partNumber > part.partCount) {
    Transaction txn(store.database());
    dropPartialUpload(store, part.storedName, partialId);
    txn.commit();
    return {ErrorCode::ContinuationIdMismatch, what + " is past the last part"};
  }
  const HeldPart held = asHeld(part);
  Database& db = store.database();
  // The file_parts insert and the removal of the partial_uploads row run in publish's callback,
  // tying them to publishing the partial file under the same stored name.
  store.storedFiles().publish(part.storedName, part.storedName, db, [&] {
    db.prepare(
          "INSERT INTO file_parts (isn, context_id, sender_id, destination_key, stored_name, original_size, "
          "package_type, cipher_key, next_isn, part_number, part_count, total_size, total_checksum, entry_time) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, static_cast<std::int64_t>(held.isn))
        .bind(2, held.contextId)
        .bind(3, held.senderId)
        .bind(4, held.destinationKey)
        .bind(5, held.storedName)
        .bind(6, held.originalSize)
        .bind(7, static_cast<int>(held.packageType))
        .bind(8, held.cipherKey)
        .bind(9, static_cast<std::int64_t>(held.nextIsn))
        .bind(10, held.partNumber)
        .bind(11, held.partCount)
        .bind(12, held.totalSize)
        .bind(13, static_cast<std::int64_t>(held.totalChecksum))
        .bind(14, part.entryTime)
        .run();
    db.prepare("DELETE FROM partial_uploads WHERE id = ?").bind(1, partialId).run();
  });
  return {std::nullopt, what + " held"};
}

// Takes part 0 as the head of the chain; the held parts are looked up only by the ISNs the chain
// names.
PartOutcome joinParts(Store& store, const FileRow& part0, std::int64_t partialId) {
  Database& db = store.database();
  const HeldPart first = asHeld(part0);

  // The chain, checked whole before any byte is read.
  std::vector<HeldPart> chain{first};
  // Part 0's link names part 1, the first part to look up.
  std::int32_t next = first.nextIsn;
  // A chain refusal drops only part 0's upload; the held parts stay in file_parts so a corrected
  // part 0 can use them.
  auto refuse = [&](ErrorCode code, const std::string& why) -> PartOutcome {
    Transaction txn(db);
    dropPartialUpload(store, part0.storedName, partialId);
    txn.commit();
    return {code, why};
  };
  // With partCount 3, parts numbered 1, 2 and 3 must follow in that order, and part 3 must name no
  // further part.
  for (int n = 1; n <= first.partCount; ++n) {
    if (next == 0)
      return refuse(ErrorCode::ContinuationCountMismatch,
                    "the chain ends after part " + std::to_string(n - 1) + " of " + std::to_string(first.partCount));
    const auto held = heldPart(db, next);
    if (!held)
      return refuse(ErrorCode::ContinuationIdMismatch,
                    "ISN " + std::to_string(next) + ", named as part " + std::to_string(n) + ", is no held part");
    // Every field that identifies the sending and the whole file must match part 0's.
    if (held->senderId != first.senderId || held->contextId != first.contextId ||
        held->destinationKey != first.destinationKey || held->partCount != first.partCount ||
        held->totalSize != first.totalSize || held->totalChecksum != first.totalChecksum)
      return refuse(ErrorCode::ContinuationCountMismatch,
                    "ISN " + std::to_string(next) + " is a part of another sending");
    if (held->partNumber != n)
      return refuse(ErrorCode::ContinuationIdMismatch, "ISN " + std::to_string(next) + " is part " +
                                                           std::to_string(held->partNumber) + ", not part " +
                                                           std::to_string(n));
    chain.push_back(*held);
    next = held->nextIsn;
  }
  // After part k, a non-zero link means the chain runs past the announced count.
  if (next != 0)
    return refuse(ErrorCode::ContinuationCountMismatch,
                  "part " + std::to_string(first.partCount) + " names a further part (ISN " + std::to_string(next) +
                      ")");

  // The parts restored and appended in order, part 0 first.
  const StoredFiles& files = store.storedFiles();
  const std::string joinedName = part0.storedName + ".join";
  const fs::path joinedPath = files.partialPath(joinedName);
  const CipherKeyVault vault(store.dataDir());
  std::string why;
  bool joined = true;
  UploadSums sums;
  try {
    JoinedFile out(joinedPath, first.totalSize);
    for (const HeldPart& part : chain) {
      // Part 0 is still a partial upload, while parts 1..k were published to the stored files by
      // holdPart.
      const fs::path work =
          part.partNumber == 0 ? files.partialPath(part.storedName) : files.storedPath(part.storedName);
      // All parts share one scratch name, which appendRestored removes after each part.
      if (!appendRestored(part, work, files.partialPath(part0.storedName + ".part"), vault, out, why)) {
        joined = false;
        break;
      }
    }
    // The sums are copied while `out` still exists; on an exception, `out` is closed before the
    // joined file is removed and the error rethrown.
    sums = out.sums();
  } catch (...) {
    ::unlink(joinedPath.c_str());
    throw;
  }
  // append already refuses growth past the total size, so this check catches parts that hold fewer
  // bytes.
  if (joined && sums.size != first.totalSize) {
    joined = false;
    why = "the parts hold " + std::to_string(sums.size) + " bytes, not the " + std::to_string(first.totalSize) +
          " announced";
  }
  // The checksum is compared as a 32-bit signed value, the width that file_parts stores.
  if (joined && static_cast<std::int32_t>(sums.checksum) != first.totalChecksum) {
    joined = false;
    why = "the joined file's checksum differs from the one announced";
  }
  // Starts at index 1 because part 0 never got a file_parts row.
  auto freeParts = [&] {
    auto del = db.prepare("DELETE FROM file_parts WHERE isn = ?");
    for (std::size_t i = 1; i < chain.size(); ++i) {
      // The prepared statement is reset before it is bound for the next ISN.
      del.reset();
      del.bind(1, static_cast<std::int64_t>(chain[i].isn)).run();
    }
  };
  auto unlinkParts = [&] {
    for (std::size_t i = 1; i < chain.size(); ++i) ::unlink(files.storedPath(chain[i].storedName).c_str());
  };
  // On a failed join, the rows are deleted in one transaction and the part files are unlinked only
  // after the commit.
  if (!joined) {
    ::unlink(joinedPath.c_str());
    Transaction txn(db);
    dropPartialUpload(store, part0.storedName, partialId);
    freeParts();
    txn.commit();
    unlinkParts();
    return {ErrorCode::JoinedDataCorrupted, why + "; the parts are freed"};
  }

  FileRow whole = part0;
  whole.originalSize = sums.size;
  whole.storedSize = sums.size;
  // Anything other than a package slice is delivered as plain original bytes, with no cipher.
  if (!isPackageSlice(part0.packageType)) {
    whole.packageType = static_cast<std::uint8_t>(t_TipoPacote::tpLegado);
    whole.cipherKind = 0;
    whole.cipherKey.clear();
  }
  whole.checksum = static_cast<std::int32_t>(sums.checksum);
  whole.crc32 = static_cast<std::int32_t>(sums.crc32);
  whole.previousPartIsn.reset();
  whole.partNumber = 0;
  whole.partCount = 0;
  whole.totalSize = sums.size;
  whole.totalChecksum = first.totalChecksum;
  // The joined file is published under part 0's stored name, together with its files row, the
  // removal of the upload row and the freeing of the parts.
  files.publish(joinedName, part0.storedName, db, [&] {
    insertFile(store, whole);
    db.prepare("DELETE FROM partial_uploads WHERE id = ?").bind(1, partialId).run();
    freeParts();
  });
  ::unlink(files.partialPath(part0.storedName).c_str());
  unlinkParts();
  return {std::nullopt, std::to_string(chain.size()) + " parts joined into " + std::to_string(sums.size) +
                            " bytes and delivered"};
}

std::optional<std::int32_t> findJoinedSending(Store& store, std::int64_t contextId, std::int64_t senderId,
                                              std::string_view destination, std::string_view originalName,
                                              std::int64_t totalSize, std::int32_t totalChecksum) {
  // An empty destination, or one with no exact Windows-1252 form, never matches.
  if (destination.empty() || !toWindows1252Exact(destination)) return std::nullopt;
  auto st = store.database().prepare(
      "SELECT isn FROM files WHERE context_id = ? AND sender_id = ? AND destination_key = ? AND original_name = ? "
      "AND original_size = ? AND total_checksum = ? ORDER BY isn DESC LIMIT 1");
  st.bind(1, contextId).bind(2, senderId).bind(3, nameKey(destination)).bind(4, originalName).bind(5, totalSize);
  st.bind(6, static_cast<std::int64_t>(totalChecksum));
  if (!st.step()) return std::nullopt;
  return static_cast<std::int32_t>(st.int64(0));
}

}  // namespace velmar::server
