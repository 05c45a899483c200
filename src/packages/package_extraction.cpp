/*
 * Extracts files and folders beneath one output folder, reached through a directory descriptor and
 * openat with O_NOFOLLOW, so no link along a path is followed. beginFile writes each file under a
 * temporary name and finishFile renames it into place after moving any existing file aside. commit
 * deletes those backups and makes recorded folders read-only. Without commit, rollback, also run
 * by the destructor, restores backups, removes new files and removes folders it created, newest
 * first.
 */
#include "packages/package_extraction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/exclusive_file.h"

namespace velmar {
namespace {

// The process umask without changing it (umask() would, for a moment, for
// every thread).
mode_t currentUmask() {
  // Parses the Umask line of /proc/self/status as octal; without one, 022 is assumed.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

PackageExtraction::PackageExtraction(const std::string& outputFolder) : root_(outputFolder) {
  const mode_t mask = currentUmask();
  // E.g. umask 022 gives files 0644 and folders 0755.
  fileMode_ = 0666 & ~mask;
  folderMode_ = 0777 & ~mask;
  std::error_code ec;
  // Errors are ignored here; the open below reports failure.
  std::filesystem::create_directories(root_, ec);
  rootFd_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd_ < 0) fail("Não foi possível abrir a pasta \"" + root_ + "\": " + std::strerror(errno));
}

PackageExtraction::~PackageExtraction() {
  if (!done_) rollback();
  closeFd(rootFd_);
}

std::string PackageExtraction::localPath(const std::vector<std::string>& components) const {
  std::string path = root_;
  for (const auto& c : components) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += c;
  }
  return path;
}

int PackageExtraction::openFolder(const std::vector<std::string>& components, std::size_t count,
                                  bool create) {
  // The root is duplicated, so the caller always owns the returned descriptor; only the first
  // count components are opened, e.g. size - 1 for a file's folder.
  int fd = ::dup(rootFd_);
  if (fd < 0) fail(std::strerror(errno));
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& name = components[i];
    bool made = false;
    if (create) {
      // The kernel applies the umask; an existing entry is accepted and checked by the open below.
      if (::mkdirat(fd, name.c_str(), 0777) == 0) {
        made = true;
      } else if (errno != EEXIST) {
        const int err = errno;
        closeFd(fd);
        const std::vector<std::string> here(components.begin(), components.begin() + static_cast<std::ptrdiff_t>(i + 1));
        fail("Não foi possível criar a pasta \"" + localPath(here) + "\": " + std::strerror(err));
      }
    }
    // A link fails with ELOOP here and a non-folder with ENOTDIR.
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    closeFd(fd);
    if (next < 0) {
      const std::vector<std::string> here(components.begin(), components.begin() + static_cast<std::ptrdiff_t>(i + 1));
      if (err == ELOOP || err == ENOTDIR)
        fail("O caminho \"" + localPath(here) + "\" não é uma pasta (links não são seguidos)");
      fail("Não foi possível abrir a pasta \"" + localPath(here) + "\": " + std::strerror(err));
    }
    // Only folders made by this call are recorded, so rollback never removes one that already
    // existed.
    if (made) createdFolders_.emplace_back(components.begin(), components.begin() + static_cast<std::ptrdiff_t>(i + 1));
    fd = next;
  }
  return fd;
}

void PackageExtraction::makeFolder(const std::vector<std::string>& components, bool readOnly) {
  int fd = openFolder(components, components.size(), true);
  closeFd(fd);
  // Write permission goes only in commit, so files can still be added inside.
  if (readOnly) readOnlyFolders_.push_back(components);
}

PackageExtraction::PendingFile::~PendingFile() {
  stream_.reset();
  // Deletes the temporary file unless finishFile already renamed it and cleared the name.
  if (!tempName_.empty()) ::unlinkat(dirFd_, tempName_.c_str(), 0);
  closeFd(dirFd_);
}

std::unique_ptr<PackageExtraction::PendingFile> PackageExtraction::beginFile(
    const std::vector<std::string>& components) {
  auto file = std::make_unique<PendingFile>();
  file->dirFd_ = openFolder(components, components.size() - 1, true);
  const int fd = createExclusiveFile(
      file->dirFd_, [] { return ".~Hk" + std::to_string(randomNameNumber()) + ".tmp"; }, 0600, file->tempName_);
  if (fd < 0) fail("Não foi possível criar arquivo em \"" + localPath(components) + "\": " + std::strerror(errno));
  file->stream_ = std::make_unique<FdStream>(fd);
  return file;
}

void PackageExtraction::finishFile(std::unique_ptr<PendingFile> file,
                                   const std::vector<std::string>& components, bool readOnly,
                                   std::optional<std::time_t> modified) {
  FdStream& stream = *file->stream_;
  const mode_t mode = readOnly ? (fileMode_ & ~0222) : fileMode_;
  if (::fchmod(stream.fd(), mode) != 0) fail(std::strerror(errno));
  if (modified) {
    // Access time is left unchanged; only the modification time is set.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {*modified, 0}};
    ::futimens(stream.fd(), times);
  }
  stream.close();
  const std::string& name = components.back();
  const std::string target = localPath(components);
  Written record{components, {}};
  struct stat st {};
  // An existing folder is refused; any other entry, a link included, is renamed aside for
  // rollback.
  if (::fstatat(file->dirFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode))
      fail("Arquivo \"" + target + "\" já existe. Permissão negada para removê-lo! (..)");
    record.backupName = ".~Hk-bak" + std::to_string(randomNameNumber()) + ".tmp";
    if (::renameat(file->dirFd_, name.c_str(), file->dirFd_, record.backupName.c_str()) != 0)
      fail("Arquivo \"" + target + "\" já existe. Permissão negada para removê-lo! (..)");
  }
  if (::renameat(file->dirFd_, file->tempName_.c_str(), file->dirFd_, name.c_str()) != 0) {
    const int err = errno;
    // The old file goes back when the new one cannot take its name.
    if (!record.backupName.empty())
      ::renameat(file->dirFd_, record.backupName.c_str(), file->dirFd_, name.c_str());
    fail("Não foi possível gravar \"" + target + "\": " + std::strerror(err));
  }
  // Cleared so PendingFile's destructor leaves the result in place.
  file->tempName_.clear();
  written_.push_back(std::move(record));
}

void PackageExtraction::commit() {
  for (const auto& w : written_) {
    if (w.backupName.empty()) continue;
    int fd = openFolder(w.components, w.components.size() - 1, false);
    ::unlinkat(fd, w.backupName.c_str(), 0);
    closeFd(fd);
  }
  for (const auto& folder : readOnlyFolders_) {
    // The output folder itself has no components and is skipped.
    if (folder.empty()) continue;
    int fd = openFolder(folder, folder.size() - 1, false);
    ::fchmodat(fd, folder.back().c_str(), folderMode_ & ~0222, 0);
    closeFd(fd);
  }
  done_ = true;
}

void PackageExtraction::rollback() {
  // Marked done first so the destructor does not run it again.
  done_ = true;
  // Reverse order undoes a name written twice: the later write's backup holds the earlier file,
  // which is restored before the earlier record removes it.
  for (auto it = written_.rbegin(); it != written_.rend(); ++it) {
    try {
      int fd = openFolder(it->components, it->components.size() - 1, false);
      const char* name = it->components.back().c_str();
      if (it->backupName.empty())
        ::unlinkat(fd, name, 0);
      else
        ::renameat(fd, it->backupName.c_str(), fd, name);
      closeFd(fd);
    } catch (const std::exception&) {
      // A folder that went away takes its files with it.
    }
  }
  written_.clear();
  // Newest folders go first, children before parents; AT_REMOVEDIR fails on a folder that is not
  // empty, which then stays.
  for (auto it = createdFolders_.rbegin(); it != createdFolders_.rend(); ++it) {
    try {
      int fd = openFolder(*it, it->size() - 1, false);
      ::unlinkat(fd, it->back().c_str(), AT_REMOVEDIR);
      closeFd(fd);
    } catch (const std::exception&) {
    }
  }
  createdFolders_.clear();
}

}  // namespace velmar
