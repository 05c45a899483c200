/*
 * Turns a configured port text into a TCP port, trying the system's service database first and a
 * plain decimal parse second, with 0 for empty or unreadable text.
 */
#include "transport/tcp_port.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <charconv>

namespace velmar {

std::uint16_t tcpPortFromText(const std::string& text) {
  if (text.empty()) return 0;
  servent entry{};
  servent* found = nullptr;
  char scratch[1024];
  if (getservbyname_r(text.c_str(), "tcp", &entry, scratch, sizeof scratch, &found) == 0 &&
      found)
    return ntohs(static_cast<std::uint16_t>(found->s_port));
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Trailing characters or values above 65535 give 0, so "80x" and "70000" both fail.
  if (ec != std::errc() || ptr != end || value > 65535) return 0;
  return static_cast<std::uint16_t>(value);
}

}  // namespace velmar
