/*
 * Builds the entry list of a stored package and keeps it as a file beside the package.
 * packageEntryList reads the index lines with the given key and converts each to Windows-1252, and
 * ensurePackageEntryList writes that text once through a temporary file that is renamed into
 * place.
 */
#include "server/package_entry_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/windows1252.h"
#include "packages/hk_streams.h"
#include "packages/package_index.h"

namespace velmar::server {

std::optional<std::string> packageEntryList(const std::filesystem::path& package, const std::string& key,
                                            std::string& error) {
  THKStreams streams;
  streams.Key = key;
  // A ciphered package read without its key fails instead of asking.
  streams.OnAskForKey = [](THKStreams&) { return std::string(); };
  std::vector<std::string> lines;
  if (!streams.GetEntriesList(package.string(), lines)) {
    error = streams.ErrorString();
    return std::nullopt;
  }
  // Each index line is converted in place before f_TextoLinhas builds the returned text from them.
  for (std::string& line : lines) line = toWindows1252(line);
  return f_TextoLinhas(lines);
}

bool ensurePackageEntryList(const std::filesystem::path& package, const std::string& key,
                            const std::filesystem::path& listPath, std::string& error) {
  std::error_code ec;
  // An existing list is reused as is; when the existence check itself fails, `ec` is set and the
  // list is built again.
  if (std::filesystem::exists(listPath, ec)) return true;
  const auto text = packageEntryList(package, key, error);
  if (!text) return false;
  // mkstemp replaces the six X's with a unique suffix, so the temporary file sits in the list's
  // own folder and the rename below stays within one file system.
  std::string temporary = listPath.string() + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  bool ok = fd >= 0;
  for (std::size_t done = 0; ok && done < text->size();) {
    const ssize_t n = ::write(fd, text->data() + done, text->size() - done);
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // fsync and close both run whenever the file was opened, and each result is folded into `ok`.
  if (fd >= 0) ok = ::fsync(fd) == 0 && ok, ok = ::close(fd) == 0 && ok;
  // The rename replaces `listPath` in one step, so a reader sees either no list or the whole one.
  if (ok) ok = ::rename(temporary.c_str(), listPath.c_str()) == 0;
  if (!ok) {
    error = std::string("cannot write the entry list: ") + std::strerror(errno);
    ::unlink(temporary.c_str());
  }
  return ok;
}

}  // namespace velmar::server
