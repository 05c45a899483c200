#pragma once
// How a connection meets its client: what becomes of each request it cut,
// the bytes of its answers and of the packets it sends of its own, and its
// reads and writes on the socket. SocketLink does all of it plainly; the test
// faults (fault_hooks.h) wrap a link to misbehave, so that the connection
// itself knows nothing of them.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "wire/packet_records.h"

namespace velmar::server {

// What a link may ask of the connection it serves.
class LinkOwner {
 public:
  // Closes the connection now, logging why.
  virtual void close(const std::string& reason) = 0;
  virtual void log(const std::string& text) const = 0;
  // Answers the request being served (through the link).
  virtual void answer(std::uint16_t code, const T_RegTransacao& answer) = 0;
  // Adds bytes to what goes out to the client and writes what it can.
  virtual void queue(std::span<const std::uint8_t> bytes) = 0;
  // While held, the requests after the one being served wait.
  virtual void holdRequests() = 0;
  virtual void releaseRequests() = 0;
  // A pause the link made is over: write what waits, or move the transfer on.
  virtual void resumeWriting() = 0;
  virtual void resumeTransfer() = 0;

 protected:
  ~LinkOwner() = default;
};

// What a read or write on the link did. A link may instead close the
// connection (LinkOwner::close); what it returns then does not matter.
struct LinkIo {
  // Bytes moved; 0 when the client closed (reads) or the file ended (file
  // sends); -1 when it failed with `error` (EAGAIN: the socket is not ready).
  ssize_t bytes = 0;
  int error = 0;
  // Nothing moved: the link holds back for now, and calls resumeWriting or
  // resumeTransfer once it moves again.
  bool paused = false;

  static LinkIo pause() { return {0, 0, true}; }
};

class ClientLink {
 public:
  virtual ~ClientLink() = default;

  // A request, cut and expanded: `serve` serves it.
  virtual void request(std::uint16_t code, const std::function<void()>& serve) = 0;
  // The wire bytes of the answer to the request being served.
  virtual void answer(std::uint16_t code, std::vector<std::uint8_t> bytes) = 0;
  // The wire bytes of a packet the server sends of its own (2084, 2085).
  virtual void control(std::uint16_t code, std::vector<std::uint8_t> bytes) = 0;

  // Writes from the front of `waiting`, all the bytes that wait to go out.
  virtual LinkIo send(std::span<const std::uint8_t> waiting) = 0;
  // Reads bytes of requests.
  virtual LinkIo receive(std::span<std::uint8_t> into) = 0;

  // A raw transfer starts on this connection.
  virtual void uploadStarts() = 0;
  virtual void downloadStarts() = 0;
  // Reads raw bytes of the file being uploaded; they go to `fileOffset`.
  virtual LinkIo receiveUpload(std::span<std::uint8_t> into, std::int64_t fileOffset) = 0;
  // Sends up to `size` bytes of the open file `fd` from `offset`.
  virtual LinkIo sendDownload(int fd, std::int64_t offset, std::size_t size) = 0;
};

// The plain link: requests are served, bytes go straight to and from the
// socket `fd` (which the connection owns).
class SocketLink : public ClientLink {
 public:
  SocketLink(int fd, LinkOwner& owner) : v_Fd(fd), v_Owner(owner) {}

  void request(std::uint16_t code, const std::function<void()>& serve) override;
  void answer(std::uint16_t code, std::vector<std::uint8_t> bytes) override;
  void control(std::uint16_t code, std::vector<std::uint8_t> bytes) override;
  LinkIo send(std::span<const std::uint8_t> waiting) override;
  LinkIo receive(std::span<std::uint8_t> into) override;
  void uploadStarts() override {}
  void downloadStarts() override {}
  LinkIo receiveUpload(std::span<std::uint8_t> into, std::int64_t fileOffset) override;
  LinkIo sendDownload(int fd, std::int64_t offset, std::size_t size) override;

 private:
  int v_Fd;
  LinkOwner& v_Owner;
};

}  // namespace velmar::server
