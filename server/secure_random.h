#pragma once
// Salts and generated passwords come from the operating system's CSPRNG.

#include <cstddef>
#include <string>
#include <vector>

namespace velmar::server {

// Throws std::system_error when the kernel cannot supply random bytes.
std::vector<unsigned char> randomBytes(std::size_t count);

// `length` characters drawn uniformly from letters and digits that cannot be
// misread for one another (no 0/O, 1/l/I).
std::string randomPassword(std::size_t length);

}  // namespace velmar::server
