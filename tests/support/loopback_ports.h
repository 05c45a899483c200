#pragma once
// Loopback ports for tests: one nobody listens on, and blocking connects.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace velmar::test {

// A loopback port on which nothing listens (connects are refused until some
// program binds it).
inline int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
  socklen_t length = sizeof sin;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &length);
  ::close(fd);
  return ntohs(sin.sin_port);
}

// A blocking client connection to a loopback port, returned whether the
// connect succeeded or not (also for filling a listener's backlog).
inline int connectBlocking(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<std::uint16_t>(port));
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
  return fd;
}

// Whether something accepts connections on a loopback port now.
inline bool listensOn(int port) {
  const int fd = connectBlocking(port);
  sockaddr_in peer{};
  socklen_t n = sizeof peer;
  const bool up = ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &n) == 0;
  ::close(fd);
  return up;
}

}  // namespace velmar::test
