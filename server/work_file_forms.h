#pragma once
// What the server reads of an uploaded work file: its running sums read
// again from disk, and whether it is the compressed-stream form of an
// original of a known size.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "server/file_transfer_state.h"

namespace velmar::server {

// Both sums of a whole file, read in large pieces; none when it cannot be read.
std::optional<UploadSums> sumsOfFile(const std::filesystem::path& path);

// True when the file starts with a compressed-stream header (method and
// size) whose size field is `originalSize`: such a file is taken as the
// compressed form of the original.
bool holdsCompressedOriginal(const std::filesystem::path& path, std::int64_t originalSize);

}  // namespace velmar::server
