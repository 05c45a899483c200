/*
 * Puts a local file into the store as one or more deliveries. It checks the context, sender,
 * addressee, name and subject, then reserves one ISN per copy in its own short transaction. It
 * copies the source into a partial file for each copy and hands all the names to publishAll, whose
 * callback inserts the file rows. Fd closes each descriptor copyFile opens on every exit, and a
 * failure after the reservation removes the partial files written so far and rethrows.
 */
#include "server/file_delivery.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "common/date_time.h"
#include "common/integrity.h"
#include "common/windows1252.h"
#include "server/mailbox_store.h"
#include "server/secure_random.h"

namespace velmar::server {

namespace {

using Kind = StoreError::Kind;

[[noreturn]] void failed(const std::string& what, const std::filesystem::path& path, int error) {
  throw StoreError(Kind::Failed, what + " " + path.string() + ": " + std::strerror(error));
}

class Fd {
 public:
  explicit Fd(int fd) : v_Fd(fd) {}
  ~Fd() {
    if (v_Fd >= 0) ::close(v_Fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return v_Fd; }

 private:
  int v_Fd;
};

// Copies `from` to the new file `to` (mode 0600); returns the bytes copied.
std::int64_t copyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) failed("cannot read", from, errno);
  // O_EXCL makes the copy fail rather than overwrite a partial file that already has this name.
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) failed("cannot create", to, errno);
  std::int64_t total = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed("cannot read", from, errno);
    if (n == 0) break;
    // write may take fewer bytes than asked, so the rest of the block is written in a loop. EINTR
    // from either read or write retries the call.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.get(), buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) failed("cannot write", to, errno);
      done += w;
    }
    total += n;
  }
  return total;
}

// The text must encode exactly into Windows-1252, where each character is one byte, so the byte
// count is the character count checked against capacity.
void checkText(std::string_view text, std::size_t capacity, const std::string& what) {
  const auto bytes = toWindows1252Exact(text);
  if (!bytes) throw StoreError(Kind::Invalid, what + " has characters the client cannot show");
  if (bytes->size() > capacity)
    throw StoreError(Kind::Invalid, what + " is longer than " + std::to_string(capacity) + " characters");
}

}  // namespace

std::vector<std::int32_t> deliverLocalFile(Store& store, const LocalDelivery& d, int copies) {
  const auto context = store.findContext(d.context);
  if (!context) throw StoreError(Kind::NotFound, "no context \"" + d.context + "\"");
  const auto sender = resolveAddressee(store, context->id, d.sender);
  // The sender must resolve to exactly one user reached directly, not through a group.
  if (!sender || sender->size() != 1 || sender->front().viaGroupId)
    throw StoreError(Kind::NotFound, "no user \"" + d.sender + "\" in context " + context->name);
  if (!resolveAddressee(store, context->id, d.addressee))
    throw StoreError(Kind::NotFound, "no user or group \"" + d.addressee + "\" in context " + context->name);
  const std::string name = d.file.filename().string();
  checkText(name, 120, "the file name");
  checkText(d.subject, 200, "the subject");
  struct stat st{};
  if (::stat(d.file.c_str(), &st) != 0) failed("cannot read", d.file, errno);
  if (!S_ISREG(st.st_mode)) throw StoreError(Kind::Invalid, d.file.string() + " is not a regular file");

  FileRow row;
  row.contextId = context->id;
  row.senderId = sender->front().userId;
  row.destination = d.addressee;
  row.originalName = name;
  row.subject = d.subject;
  row.fileDate = dosDateTimeFromUnix(st.st_mtime);

  // The numbers first, in one transaction: each is handed out once anyway.
  std::vector<std::int32_t> isns;
  {
    Transaction txn(store.database());
    // With copies 3 this reserves three ISNs before any byte is copied. If a later step fails they
    // stay unused.
    for (int i = 0; i < copies; ++i) isns.push_back(reserveIsn(store));
    txn.commit();
  }
  std::vector<FileRow> rows;
  std::vector<std::string> names;
  try {
    for (int i = 0; i < copies; ++i) {
      row.isn = isns[static_cast<std::size_t>(i)];
      const auto noise = randomBytes(4);
      // The stored name joins the ISN with a hex form of four random bytes read as a little-endian
      // 32-bit number.
      row.storedName = "entrega-" + std::to_string(row.isn) + "-" +
                       f_Hex8(std::uint32_t{noise[0]} | std::uint32_t{noise[1]} << 8 |
                              std::uint32_t{noise[2]} << 16 | std::uint32_t{noise[3]} << 24);
      const auto partial = store.storedFiles().partialPath(row.storedName);
      names.push_back(row.storedName);
      row.originalSize = row.storedSize = copyFile(d.file, partial);
      // The sums are read once from the first copy and stay in row for the later copies, which
      // copy the same source.
      if (i == 0) {
        row.crc32 = static_cast<std::int32_t>(f_Crc32Arquivo(partial.string()));
        row.checksum = static_cast<std::int32_t>(f_CheckSumArquivo(partial.string()));
      }
      row.totalSize = row.originalSize;
      row.totalChecksum = row.checksum;
      rows.push_back(row);
    }
    store.storedFiles().publishAll(names, store.database(), [&] {
      for (FileRow& r : rows) {
        r.entryTime = nowDateTime();
        insertFile(store, r);
      }
    });
  } catch (...) {
    std::error_code ec;
    for (const std::string& n : names) std::filesystem::remove(store.storedFiles().partialPath(n), ec);
    throw;
  }
  return isns;
}

}  // namespace velmar::server
