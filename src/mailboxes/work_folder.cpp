/*
 * Guards and cleans a work folder. WorkFolderLock opens the folder without following links,
 * creating it privately when missing, and holds a shared lock on a lock file inside it for its
 * lifetime. p_LimpaPastaTrabalho tries to upgrade that lock to exclusive without waiting, so
 * cleaning runs only when no other open description holds the lock file. It then removes the files
 * in "Consultas" and "Apagados", the "~" files at the top, and "Rx" entries older than manterDias
 * days, and goes back to the shared lock. Every removal goes through descriptors (openat,
 * unlinkat) without following links, and each failure is passed to logErro.
 */
#include "mailboxes/work_folder.h"
#include "common/private_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace velmar {
namespace {

namespace fs = std::filesystem;

// OFD locks belong to the open file description and not to the process, so two locks taken in one
// process conflict just as locks from two processes do. With l_start and l_len left at zero the
// whole file is locked. The call is retried when a signal interrupts it.
bool setLock(int fd, short type, bool wait) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  int r;
  while ((r = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &l)) < 0 && errno == EINTR) {
  }
  return r == 0;
}

// The names in an open folder, "." and ".." left out. The descriptor stays
// open.
std::vector<std::string> entries(int dirFd) {
  std::vector<std::string> names;
  // fdopendir takes ownership of the descriptor it gets and closedir closes it, so a copy is
  // handed over. The copy shares the directory offset, which is why rewinddir restarts the
  // listing.
  const int copy = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return names;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return names;
  }
  ::rewinddir(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// A subfolder opened without following a link; -1 when it is missing, is a
// link or is no folder.
int openFolder(int parentFd, const std::string& name) {
  // With O_NOFOLLOW and O_DIRECTORY, a link as the last part of the name makes the open fail.
  return ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Keeps references to the folder text and the callback, not copies, so it must not outlive them.
class Cleaner {
 public:
  Cleaner(const std::string& folder, const std::function<void(const std::string&)>& logErro)
      : folder_(folder), logErro_(logErro) {}

  void failed(const std::string& name, int code) const {
    // The message is the error number, the text, and the folder joined with the shown name, such
    // as "13 - Erro ao tentar remover /w/Rx/a".
    if (logErro_) logErro_(std::to_string(code) + " - Erro ao tentar remover " + folder_ + name);
  }

  // Removes one entry that is not a folder (a link is removed as a link).
  void removeFile(int dirFd, const std::string& name, const std::string& shown) const {
    if (::unlinkat(dirFd, name.c_str(), 0) != 0) failed(shown, errno);
  }

  // Removes an entry with everything below it, never entering a link.
  void removeTree(int dirFd, const std::string& name, const std::string& shown) const {
    struct stat st {};
    // An entry that is already gone is skipped without a message.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) failed(shown, errno);
      return;
    }
    if (!S_ISDIR(st.st_mode)) {
      removeFile(dirFd, name, shown);
      return;
    }
    const int sub = openFolder(dirFd, name);
    if (sub < 0) {
      failed(shown, errno);
      return;
    }
    // Children are removed depth-first before their folder, and the shown path grows as it goes
    // down, such as "Rx/a/b".
    for (const std::string& child : entries(sub)) removeTree(sub, child, shown + "/" + child);
    ::close(sub);
    if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) failed(shown, errno);
  }

  // Removes the entries of the folder that are not folders and whose name
  // `take` accepts.
  void removeFiles(int dirFd, const std::string& prefix, const std::function<bool(const std::string&)>& take) const {
    for (const std::string& name : entries(dirFd)) {
      if (!take(name)) continue;
      struct stat st {};
      // Entries that cannot be read with stat, and folders, are skipped; a link is removed as a
      // link.
      if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
      removeFile(dirFd, name, prefix + name);
    }
  }

 private:
  const std::string& folder_;
  const std::function<void(const std::string&)>& logErro_;
};

}  // namespace

WorkFolderLock::WorkFolderLock(const std::string& folder) {
  // An empty name, a path that cannot be resolved, or a path that resolves to the root returns
  // without opening anything.
  if (folder.empty()) return;
  std::error_code ec;
  const fs::path path = fs::path(folder).lexically_normal();
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
  // A path such as "/tmp/.." resolves to the root and is refused, so cleaning can never start from
  // the system root.
  if (ec || resolved == resolved.root_path()) return;
  std::string name = path.string();
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  // symlink_status counts a dangling link as present, so nothing is created through it; the open
  // below then fails on the link.
  if (!fs::exists(fs::symlink_status(name, ec))) {
    if (createPrivateFolder(name) != 0) return;
  }
  folderFd_ = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folderFd_ < 0) return;
  lockFd_ = ::openat(folderFd_, c_ArquivoTrava, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  // Waits for the shared lock; only an exclusive holder, which is a clean in progress, makes it
  // wait.
  if (lockFd_ < 0 || !setLock(lockFd_, F_RDLCK, true)) {
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
    ::close(folderFd_);
    folderFd_ = -1;
    return;
  }
  // folder_ is set only after both descriptors are open and the lock is held.
  folder_ = name + "/";
}

WorkFolderLock::~WorkFolderLock() {
  if (lockFd_ >= 0) ::close(lockFd_);
  if (folderFd_ >= 0) ::close(folderFd_);
}

// Does not wait; it fails at once if any other open description holds the shared lock.
bool WorkFolderLock::tryExclusive() { return held() && setLock(lockFd_, F_WRLCK, false); }

void WorkFolderLock::releaseExclusive() {
  // Converting back to a read lock keeps the file locked the whole time.
  if (held()) setLock(lockFd_, F_RDLCK, false);
}

bool p_LimpaPastaTrabalho(WorkFolderLock& trava, int manterDias, const std::function<void(const std::string&)>& logErro,
                          std::chrono::system_clock::time_point agora) {
  // When another holder has the lock, it returns false without touching anything.
  if (!trava.tryExclusive()) return false;
  const Cleaner cleaner(trava.folder(), logErro);
  const int root = trava.folderFd();
  const auto all = [](const std::string&) { return true; };

  for (const char* sub : {"Consultas", "Apagados"}) {
    const int fd = openFolder(root, sub);
    if (fd < 0) continue;
    // Only non-folder entries directly inside these subfolders are removed; their own subfolders
    // stay.
    cleaner.removeFiles(fd, std::string(sub) + "/", all);
    ::close(fd);
  }

  // "~*.*" as the work folder's own files are named: every name that starts
  // with "~", with or without an extension.
  cleaner.removeFiles(root, "", [](const std::string& name) { return name.starts_with('~'); });

  if (const int rx = openFolder(root, "Rx"); rx >= 0) {
    // Negative day counts are treated as zero. With manterDias 3 and agora at noon, entries last
    // modified before noon three days earlier are removed; with 0, everything modified before
    // agora is removed.
    const auto limit = agora - std::chrono::hours(24) * std::max(manterDias, 0);
    for (const std::string& name : entries(rx)) {
      struct stat st {};
      if (::fstatat(rx, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      // The seconds and nanoseconds of the modification time are combined, so an entry just at the
      // limit is compared precisely.
      const auto modified = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) +
                            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                std::chrono::nanoseconds(st.st_mtim.tv_nsec));
      // Old entries of any kind, folders included, are removed together with everything below
      // them.
      if (modified < limit) cleaner.removeTree(rx, name, "Rx/" + name);
    }
    ::close(rx);
  }

  // The exclusive lock is held for the whole clean, and nothing between the upgrade and this line
  // returns early.
  trava.releaseExclusive();
  return true;
}

}  // namespace velmar
