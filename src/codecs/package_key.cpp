/*
 * Builds a key of length characters with codes 32 to 125 from getrandom bytes, keeping only bytes
 * below 188 so that each code is equally likely.
 */
#include "codecs/package_key.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace velmar {

std::string f_ChavePacote(std::size_t length) {
  std::string key;
  key.reserve(length);
  unsigned char pool[64];
  while (key.size() < length) {
    // A short read is accepted, because the loop refills until the key is long enough.
    const ssize_t n = getrandom(pool, sizeof pool, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    for (ssize_t i = 0; i < n && key.size() < length; ++i) {
      // 94 codes; bytes from 188 up would favour the first 68 of them.
      if (pool[i] < 188) key.push_back(static_cast<char>(32 + pool[i] % 94));
    }
  }
  return key;
}

}  // namespace velmar
