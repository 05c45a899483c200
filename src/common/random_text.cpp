/*
 * Turns getrandom bytes into printable text by rejection: only bytes below 188 are used, each
 * mapped to one of the 94 codes 32..125.
 */
#include "common/random_text.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace velmar {
namespace {

void fillRandom(unsigned char* buffer, std::size_t size) {
  while (size > 0) {
    // getrandom may return fewer bytes than asked, so the loop advances by the count it got.
    const ssize_t n = ::getrandom(buffer, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    buffer += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string f_TextoAleatorio(std::size_t length) {
  constexpr unsigned kRange = 94;                    // codes 32..125
  constexpr unsigned kLimit = 256 / kRange * kRange;  // 188: larger bytes would bias the draw
  std::string out;
  out.reserve(length);
  std::array<unsigned char, 256> pool;
  while (out.size() < length) {
    fillRandom(pool.data(), pool.size());
    for (unsigned char b : pool) {
      // 188 is two full cycles of 94, so every code comes from exactly two byte values.
      if (b >= kLimit) continue;
      out.push_back(static_cast<char>(32 + b % kRange));
      if (out.size() == length) break;
    }
  }
  return out;
}

}  // namespace velmar
