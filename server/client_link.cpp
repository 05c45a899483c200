/*
 * SocketLink serves each request at once, passes answer and control bytes to its owner's queue,
 * and turns each socket call into a LinkIo whose error is errno when the call fails.
 */
#include "server/client_link.h"

#include <sys/sendfile.h>
#include <sys/socket.h>

#include <cerrno>

namespace velmar::server {

namespace {

// errno is read straight after the call; this link never reports a pause.
LinkIo result(ssize_t n) { return {n, n < 0 ? errno : 0, false}; }

}  // namespace

void SocketLink::request(std::uint16_t, const std::function<void()>& serve) { serve(); }

void SocketLink::answer(std::uint16_t, std::vector<std::uint8_t> bytes) { v_Owner.queue(bytes); }

void SocketLink::control(std::uint16_t, std::vector<std::uint8_t> bytes) { v_Owner.queue(bytes); }

LinkIo SocketLink::send(std::span<const std::uint8_t> waiting) {
  // MSG_NOSIGNAL makes a closed peer give an EPIPE error instead of raising SIGPIPE.
  return result(::send(v_Fd, waiting.data(), waiting.size(), MSG_NOSIGNAL));
}

LinkIo SocketLink::receive(std::span<std::uint8_t> into) { return result(::recv(v_Fd, into.data(), into.size(), 0)); }

LinkIo SocketLink::receiveUpload(std::span<std::uint8_t> into, std::int64_t) { return receive(into); }

LinkIo SocketLink::sendDownload(int fd, std::int64_t offset, std::size_t size) {
  off_t position = offset;
  // sendfile moves only this local position, not the file offset of fd, so the caller advances its
  // own offset by the bytes returned.
  return result(::sendfile(v_Fd, fd, &position, size));
}

}  // namespace velmar::server
