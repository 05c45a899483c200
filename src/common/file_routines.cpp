/*
 * Implements the file and folder routines on POSIX calls and std::filesystem, passing every name
 * through localPath first. Wildcard queries go through firstMatch, which lists one folder, filters
 * its names with correspondeMascara and stats the first in sorted order. Copies and moves share
 * copyFile, which writes a hidden temporary beside the target and renames it into place; copyTree
 * recurses with it. Folder deletion opens each level relative to its parent's descriptor and never
 * follows links, and the global flag decides whether device nodes, FIFOs and sockets are removed.
 */
#include "common/file_routines.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "common/date_time.h"
#include "common/path_names.h"
#include "common/utf8_text.h"
#include "common/private_files.h"

namespace fs = std::filesystem;

namespace velmar {

// Read by removeTree for each device node, FIFO or socket it meets; while false, such entries
// stay, and so do the folders that hold them.
std::atomic<bool> v_ApagaArquivosSistema{false};

namespace {

bool hasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Greedy match over code points that remembers only the last "*": on a mismatch the star swallows
// one more character. For "abcd" against "a*d", "a" matches, "*" records starP=1 and starN=1, "d"
// fails on "b" and on "c" (n moves to 2, then 3), then matches "d", and the pattern is used up, so
// true.
bool matchFrom(std::u32string_view name, std::u32string_view pattern) {
  // Iterative match with one back-tracking point: linear in practice.
  std::size_t n = 0, p = 0, starP = std::u32string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++n, ++p;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u32string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  // Trailing stars were skipped just above, so "ab*" matches "ab"; any other leftover pattern
  // character means no match.
  return p == pattern.size();
}

// The stat of the first entry that matches `name`, links followed.
std::optional<struct stat> firstMatch(const std::string& name) {
  struct stat st {};
  const fs::path path = localPath(name);
  const std::string last = path.filename().string();
  // Without wildcards in the last component this is a plain stat; a wildcard only in an earlier
  // component gives no match.
  if (!hasWildcard(last)) {
    if (hasWildcard(name) || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st;
  }
  // Only the last component may hold wildcards, so one folder is listed.
  if (hasWildcard(path.parent_path().string())) return std::nullopt;
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  std::error_code ec;
  std::vector<std::string> names;
  // Iteration stops quietly at the first error, so an unreadable folder only means fewer
  // candidates.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (correspondeMascara(it->path().filename().string(), last)) names.push_back(it->path().filename().string());
  // Sorting makes "first" independent of directory order; a name whose stat fails, such as a
  // dangling link, passes to the next one.
  std::sort(names.begin(), names.end());
  for (const auto& n : names)
    if (::stat((folder / n).c_str(), &st) == 0) return st;
  return std::nullopt;
}

// Owns one descriptor and closes it on scope exit; setting fd to -1 releases it, which copyFile
// does after closing explicitly.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Loops over short writes and retries EINTR; returns 0 or the errno of the failing write.
int writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// A rename is only durable once the folder holding it is synced, so the folder itself is opened
// and fsynced.
int syncFolder(const fs::path& folder) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) return errno;
  return ::fsync(dir.fd) == 0 ? 0 : errno;
}

// Copies into a temporary file beside `to` and renames it over `to`.
// `durable` adds the fsyncs that a move needs before deleting its source.
int copyFile(const fs::path& from, const fs::path& to, bool durable) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return errno;
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) return errno;
  // A folder is refused before any temporary file exists.
  if (S_ISDIR(st.st_mode)) return EISDIR;

  const fs::path folder = to.parent_path().empty() ? fs::path(".") : to.parent_path();
  // The hidden temporary lies in the target's own folder so the final rename stays on one file
  // system; mkostemp replaces the six X's and creates the file exclusively.
  std::string temp = (folder / ("." + to.filename().string() + ".XXXXXX")).string();
  Fd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (out.fd < 0) return errno;

  int error = 0;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;
    if ((error = writeAll(out.fd, buffer.data(), static_cast<std::size_t>(n))) != 0) break;
  }
  // All permission bits (07777) and the source's access and modification times go onto the
  // temporary before the rename, so the target never shows other values.
  if (error == 0 && ::fchmod(out.fd, st.st_mode & 07777) != 0) error = errno;
  const timespec times[2] = {st.st_atim, st.st_mtim};
  if (error == 0 && ::futimens(out.fd, times) != 0) error = errno;
  if (error == 0 && durable && ::fsync(out.fd) != 0) error = errno;
  // A close error counts as a failure; fd is cleared so the Fd destructor does not close the
  // descriptor a second time.
  if (::close(out.fd) != 0 && error == 0) error = errno;
  out.fd = -1;
  if (error == 0 && ::rename(temp.c_str(), to.c_str()) != 0) error = errno;
  // On any failure the temporary is unlinked, leaving an existing target as it was.
  if (error != 0) {
    ::unlink(temp.c_str());
    return error;
  }
  // With durable set the folder is synced last, after the rename, so f_MoveArquivo deletes its
  // source only once the new entry is on disk.
  return durable ? syncFolder(folder) : 0;
}

// Creates the destination folder, then walks one level and recurses into subfolders; `first` keeps
// the earliest error while the remaining entries are still copied. rootTo stays the top
// destination through every level.
int copyTree(const fs::path& from, const fs::path& to, std::string_view pattern, const fs::path& rootTo) {
  int first = 0;
  auto note = [&first](int e) {
    if (first == 0) first = e;
  };
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return ec.value();
  fs::directory_iterator it(from, ec), end;
  if (ec) return ec.value();
  for (; it != end; it.increment(ec)) {
    if (ec) {
      note(ec.value());
      break;
    }
    const fs::path source = it->path();
    // symlink_status classifies the entry itself, so a link to a folder is not taken for a folder
    // and is never entered.
    const fs::file_status own = it->symlink_status(ec);
    if (ec) {
      note(ec.value());
      continue;
    }
    if (fs::is_directory(own)) {
      // The destination may lie inside the source: never copy it into itself.
      if (fs::equivalent(source, rootTo, ec)) continue;
      note(copyTree(source, to / source.filename(), pattern, rootTo));
    } else if (correspondeMascara(source.filename().string(), pattern) && !fs::is_directory(it->status(ec))) {
      note(copyFile(source, to / source.filename(), false));
    }
  }
  return first;
}

bool isSystemFile(mode_t mode) { return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode); }

// Deletes the folder `name` inside the open folder `parent`, following no link.
int removeTree(int parent, const char* name) {
  int dfd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dfd < 0 && errno == EACCES) {
    // An unreadable folder of ours: make it usable, then try again.
    ::fchmodat(parent, name, S_IRWXU, 0);
    dfd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  // O_NOFOLLOW on a link gives ELOOP, reported as ENOTDIR like any other non-folder.
  if (dfd < 0) return errno == ELOOP ? ENOTDIR : errno;
  struct stat self {};
  // Owner read, write and search are added so the entries can be listed and unlinked.
  if (::fstat(dfd, &self) == 0 && (self.st_mode & S_IRWXU) != S_IRWXU) ::fchmod(dfd, self.st_mode | S_IRWXU);

  DIR* dir = ::fdopendir(dfd);
  if (dir == nullptr) {
    const int e = errno;
    ::close(dfd);
    return e;
  }
  int first = 0;
  // All names are gathered before anything is deleted, so removals do not disturb readdir.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  for (const auto& n : names) {
    struct stat st {};
    // A link is stated itself, then unlinked, never descended; ENOENT means the entry vanished
    // meanwhile and is not an error.
    if (::fstatat(dfd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (first == 0 && errno != ENOENT) first = errno;
      continue;
    }
    int e = 0;
    if (S_ISDIR(st.st_mode)) {
      e = removeTree(dfd, n.c_str());
    } else if (isSystemFile(st.st_mode) && !v_ApagaArquivosSistema.load()) {
      continue;  // left in place, so the folder itself stays too
    } else if (::unlinkat(dfd, n.c_str(), 0) != 0 && errno != ENOENT) {
      e = errno;
    }
    if (first == 0) first = e;
  }
  ::closedir(dir);
  // When a system file was kept, this removal fails (the folder is not empty); that error counts
  // only if none came before.
  if (::unlinkat(parent, name, AT_REMOVEDIR) != 0 && first == 0) first = errno;
  return first;
}

// HOME when set and non-empty, else the password entry of the effective user, else "/tmp".
std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/tmp";
}

}  // namespace

bool correspondeMascara(std::string_view name, std::string_view pattern) {
  // Without this case, matchFrom would require a dot, and "README" would not match "*.*".
  if (pattern == "*.*") return true;
  // Both sides become code points, so "?" takes one character even when it spans several UTF-8
  // bytes.
  return matchFrom(decodeUtf8(name), decodeUtf8(pattern));
}

bool f_ArquivoExiste(const std::string& name) {
  if (name.empty() || hasWildcard(name)) return false;
  struct stat st {};
  return ::stat(localPath(name).c_str(), &st) == 0;
}

std::int64_t f_TamanhoArquivo(const std::string& name) {
  const auto st = firstMatch(name);
  if (!st) return -1;
  return S_ISDIR(st->st_mode) ? 0 : static_cast<std::int64_t>(st->st_size);
}

std::int64_t f_DataArquivo(const std::string& name) {
  const auto st = firstMatch(name);
  if (!st) return -1;
  return dosDateTimeFromUnix(st->st_mtim.tv_sec);
}

std::string f_NomeUnico(const std::string& name) {
  // A dangling link occupies its name too, so presence is tested without following links.
  auto taken = [](const std::string& n) {
    struct stat st {};
    return ::lstat(localPath(n).c_str(), &st) == 0;
  };
  if (name.empty() || !taken(name)) return name;
  // Split at the extension of the last component only ("a.b/c" has none).
  const std::size_t lastSep = name.find_last_of("/\\");
  const std::size_t dot = name.rfind('.');
  // For "a/b.txt" the cut is at the dot, giving "a/b(1).txt"; for "dir.v/file" the dot lies before
  // the last separator, so the cut is at the end and "dir.v/file(1)" results.
  const std::size_t cut = dot != std::string::npos && (lastSep == std::string::npos || dot > lastSep) ? dot : name.size();
  // The counter grows until a free name is found.
  for (unsigned long i = 1;; ++i) {
    std::string candidate = name.substr(0, cut) + "(" + std::to_string(i) + ")" + name.substr(cut);
    if (!taken(candidate)) return candidate;
  }
}

bool f_RenomeiaExistente(const std::string& name) {
  const fs::path from = localPath(name);
  struct stat st {};
  // Nothing at the name, not even a dangling link, means nothing to move.
  if (::lstat(from.c_str(), &st) != 0) return true;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const fs::path to = localPath(f_NomeUnico(name));
    // If another process takes the chosen name between f_NomeUnico and this call, RENAME_NOREPLACE
    // fails with EEXIST and the next free name is looked up.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) continue;  // taken meanwhile: look for the next free name
    if (errno != EINVAL) return false;
    // A file system without RENAME_NOREPLACE: a hard link fails rather than replace.
    if (::link(from.c_str(), to.c_str()) == 0) return ::unlink(from.c_str()) == 0;
    if (errno == EEXIST) continue;
    // Without hard links either, one plain rename is tried and its result returned.
    return ::rename(from.c_str(), to.c_str()) == 0;
  }
  return false;
}

int f_CopiaArquivo(const std::string& from, const std::string& to) {
  return copyFile(localPath(from), localPath(to), false);
}

bool f_MoveArquivo(const std::string& from, const std::string& to) {
  const fs::path source = localPath(from);
  const fs::path target = localPath(to);
  if (::rename(source.c_str(), target.c_str()) == 0) return true;
  // The copy and its folder are fsynced before the source is unlinked, so the data exists on disk
  // in at least one place; the unlink result is not checked.
  if (copyFile(source, target, true) != 0) return false;
  ::unlink(source.c_str());
  return true;
}

int f_CopiaPasta(const std::string& from, const std::string& to, std::string_view pattern) {
  const fs::path target = localPath(to);
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return ec.value();
  // An empty pattern means "*". The target is passed as rootTo so copyTree skips it when it lies
  // inside the source tree.
  return copyTree(localPath(from), target, pattern.empty() ? "*" : pattern, target);
}

int f_ApagaPasta(const std::string& folder) {
  // A name of only spaces and tabs is refused like an empty one.
  if (folder.find_first_not_of(" \t") == std::string::npos) return EINVAL;
  // Absolute and lexically normalized, so "/tmp/.." becomes "/" and is refused below as the root.
  fs::path path = fs::absolute(localPath(folder)).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();  // "a/b/" -> "a/b"
  if (path == path.root_path() || !path.has_filename() || path.filename() == "..") return EPERM;

  // The parent is opened once and the folder is then stated and deleted relative to it, so the
  // checked entry is the one removed.
  Fd parent(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.fd < 0) return errno;
  struct stat target {}, root {};
  if (::fstatat(parent.fd, path.filename().c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISLNK(target.st_mode) || !S_ISDIR(target.st_mode)) return ENOTDIR;
  // Comparing device and inode also refuses a folder that is the root reached under another name.
  if (::stat("/", &root) == 0 && root.st_dev == target.st_dev && root.st_ino == target.st_ino) return EPERM;
  return removeTree(parent.fd, path.filename().c_str());
}

int f_CriaPasta(const std::string& folder) {
  std::error_code ec;
  const fs::path path = localPath(folder);
  fs::create_directories(path, ec);
  if (ec) return ec.value();
  // The final check turns a name held by a non-folder into ENOTDIR.
  return fs::is_directory(path, ec) ? 0 : ENOTDIR;
}

std::string f_PastaTemporaria() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  // The XDG rules ignore relative values.
  const fs::path base = cache != nullptr && cache[0] == '/' ? fs::path(cache) : fs::path(homeFolder()) / ".cache";
  const fs::path folder = base / "Velmarion" / "tmp";
  createPrivateFolder(folder);  // work files may hold plain texts of what is sent
  return folder.string() + "/";
}

std::string f_PastaPrograma() {
  std::error_code ec;
  // Reading /proc/self/exe gives the program's resolved path; when it fails, the current folder is
  // answered.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  return exe.parent_path().string() + "/";
}

}  // namespace velmar
