#include "common/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <mutex>
#include <string>

namespace fs = std::filesystem;

namespace velmar {

int createPrivateFolder(const fs::path& folder) {
  if (folder.empty()) return ENOENT;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return 0;
  const fs::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder) {
    if (const int e = createPrivateFolder(parent); e != 0) return e;
  }
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // The umask may take bits off 0700, never add any; an umask of 0700 or
    // more would leave the user a folder they cannot use.
    ::chmod(folder.c_str(), 0700);
    return 0;
  }
  if (errno != EEXIST) return errno;
  return fs::is_directory(folder, ec) ? 0 : ENOTDIR;
}

int openPrivateFile(const fs::path& file, int flags) {
  return ::open(file.c_str(), flags | O_CLOEXEC, 0600);
}

mode_t receivedFileMode() {
  // Linux shows the umask in the process's status; changing it to read it
  // would race with other threads creating files.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
      } catch (const std::exception&) {
        break;
      }
    }
  }
  static std::mutex guard;
  std::lock_guard lock(guard);
  const mode_t mask = ::umask(0077);
  ::umask(mask);
  return 0666 & ~mask;
}

bool applyReceivedFileMode(const fs::path& file) { return ::chmod(file.c_str(), receivedFileMode()) == 0; }

}  // namespace velmar
