#pragma once
// Replacing one of the system's own files so that a reader sees either the
// old contents or the new, never a mixture, and a crash leaves the old file:
// the bytes go to a temporary file in the same folder, which is flushed to
// disk and then renamed over the target; the folder is flushed last so the
// rename itself survives a power cut.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmar {

struct AtomicWriteOptions {
  // Mode of the new file. Unset: an existing target keeps its mode, a new one
  // gets 0666 less the process umask.
  std::optional<mode_t> mode;
};

// True on success. On failure the target is untouched, the temporary file is
// removed and `error` (when given) receives a short reason.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         const AtomicWriteOptions& options = {}, std::string* error = nullptr);

// The system calls writeFileAtomically makes, replaceable so tests can count
// them and make any one of them fail.
struct AtomicWriteCalls {
  std::function<ssize_t(int fd, const void* data, size_t size)> write;
  std::function<int(int fd)> fsync;
  std::function<int(const char* from, const char* to)> rename;
};
AtomicWriteCalls& atomicWriteCalls();
// The real system calls.
AtomicWriteCalls systemAtomicWriteCalls();

}  // namespace velmar
