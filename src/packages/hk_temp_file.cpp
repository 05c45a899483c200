/*
 * Creates the work file of a ciphered entry and deletes it when the object goes. The name joins
 * the folder, a steady-clock millisecond count and a random number below 1000. A failure raises
 * StreamWriteError with the folder and the system error.
 */
#include "packages/hk_temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/exclusive_file.h"
#include "common/file_routines.h"
#include "common/path_names.h"

namespace velmar {

HkTempFile::HkTempFile(const std::string& folder) {
  const std::string dir = f_ComSeparador(folder.empty() ? f_PastaTemporaria() : folder);
  const int fd = createExclusiveFile(
      AT_FDCWD,
      [&dir] {
        const auto tick = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
        return dir + "~Hk$" + std::to_string(tick) + "_" + std::to_string(randomNameNumber() % 1000) + ".tmp";
      },
      0600, path_);
  if (fd < 0) throw StreamWriteError(dir + ": " + std::strerror(errno));
  stream_ = std::make_unique<FdStream>(fd);
}

HkTempFile::~HkTempFile() {
  // The stream is closed before the file is unlinked.
  stream_.reset();
  ::unlink(path_.c_str());
}

}  // namespace velmar
