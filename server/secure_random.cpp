/*
 * Draws bytes from getrandom, and draws passwords from those bytes by rejection sampling over a
 * 57-character alphabet.
 */
#include "server/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <string_view>
#include <system_error>

namespace velmar::server {

std::vector<unsigned char> randomBytes(std::size_t count) {
  std::vector<unsigned char> out(count);
  std::size_t done = 0;
  while (done < count) {
    // getrandom may return fewer bytes than asked for, so the loop continues from `done`. A signal
    // interruption (EINTR) is retried instead of thrown.
    const ssize_t n = getrandom(out.data() + done, count - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    done += static_cast<std::size_t>(n);
  }
  return out;
}

std::string randomPassword(std::size_t length) {
  static constexpr std::string_view alphabet =
      "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  // Rejection sampling keeps every character equally likely.
  const unsigned limit = 256 - 256 % alphabet.size();
  std::string out;
  while (out.size() < length) {
    // Each round draws twice the length in bytes and adds another round only if rejections left
    // the password short. A length of 0 returns an empty string without drawing.
    for (unsigned char b : randomBytes(length * 2)) {
      // 256 % 57 is 28, so limit is 228. Bytes 228 to 255 are skipped, and each character gets
      // exactly 4 of the byte values 0 to 227.
      if (b >= limit) continue;
      out.push_back(alphabet[b % alphabet.size()]);
      if (out.size() == length) break;
    }
  }
  return out;
}

}  // namespace velmar::server
