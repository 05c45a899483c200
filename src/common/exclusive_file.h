#pragma once
// Work files made beside their final place or in a temporary folder, under a
// name nobody else holds. The file is created with O_CREAT | O_EXCL |
// O_NOFOLLOW, so neither an existing file nor a planted link is ever opened;
// a name already taken just moves on to the next proposal.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace velmar {

// `proposeName` gives one candidate per call (relative to the folder open as
// `dirFd`, or a whole path with AT_FDCWD). Returns the descriptor, open for
// reading and writing and closed on exec, with the name used in `chosen`;
// -1 with errno set on any failure other than a taken name, or once 100
// proposals were all taken (EEXIST).
int createExclusiveFile(int dirFd, const std::function<std::string()>& proposeName, mode_t mode,
                        std::string& chosen);

// A random number for such names, from the system's random source; the
// clock and process id stand in when it fails, as only the name's
// uniqueness rests on it and O_EXCL guards that.
std::uint64_t randomNameNumber();

}  // namespace velmar
