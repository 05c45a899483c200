#pragma once
// The modes of the files and folders the client makes for its user. What
// the client keeps for itself (its data, reception, work and log folders;
// work files such as the kept compressed copy of a sent file, partial
// downloads and query work files) is the user's alone: folders 0700, files
// 0600, whatever the umask. A file the user receives is the user's own
// document and gets what any program's new file gets: 0666 less the umask,
// on every path it takes to its place.

#include <sys/types.h>

#include <filesystem>

namespace velmar {

// Creates `folder` and each missing folder above it with mode 0700; a
// folder that exists keeps its mode. Returns 0, or the errno of the failure
// (ENOTDIR when something other than a folder is in the way).
int createPrivateFolder(const std::filesystem::path& folder);

// Opens `file` with `flags` (O_CLOEXEC is added); a file it creates gets mode
// 0600. Returns the descriptor, or -1 with errno set.
int openPrivateFile(const std::filesystem::path& file, int flags);

// 0666 less the process's umask, read without changing it.
mode_t receivedFileMode();

// Gives `file` receivedFileMode(). False (errno set) when it cannot.
bool applyReceivedFileMode(const std::filesystem::path& file);

}  // namespace velmar
