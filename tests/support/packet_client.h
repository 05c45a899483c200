#pragma once
// A minimal blocking client of the exchange server for tests: a plain POSIX
// socket, the shared packet framing routines and the wire records, nothing
// of the client engine.
//
//   PacketClient c(server.port());
//   T_RegTransacao answer = c.transact(TransactionCode::IdentificaMaquina, '0', T_InfoMaquina{...});

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "wire/packet_records.h"
#include "wire/packet_wire.h"
#include "wire/transaction_codes.h"

namespace velmar::test {

class PacketClient {
 public:
  explicit PacketClient(int port) {
    v_Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<std::uint16_t>(port));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(v_Fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
      ::close(v_Fd);
      throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
    const int one = 1;
    ::setsockopt(v_Fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~PacketClient() { ::close(v_Fd); }
  PacketClient(const PacketClient&) = delete;
  PacketClient& operator=(const PacketClient&) = delete;

  int fd() const { return v_Fd; }

  // The wire bytes of a request, compressed as a client compresses it.
  static std::vector<std::uint8_t> requestBytes(TransactionCode code, char tipoReg,
                                                std::span<const std::uint8_t> payload) {
    T_Pacote p;
    p.v_CodTransacao = wireCode(code);
    p.v_TipoReg = tipoReg;
    p.v_TamInfo = static_cast<std::uint16_t>(payload.size());
    std::memcpy(p.v_InfoPacote.data(), payload.data(), payload.size());
    std::vector<std::uint8_t> out;
    appendPacketToWire(p, clientSendsCompressed(wireCode(code)), out, [](const std::string&) {});
    return out;
  }
  template <WireRecord R>
  static std::vector<std::uint8_t> requestBytes(TransactionCode code, char tipoReg, const R& record) {
    return requestBytes(code, tipoReg, encodeRecord(record));
  }

  void sendRaw(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(v_Fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send failed");
      done += static_cast<std::size_t>(n);
    }
  }
  template <WireRecord R>
  void send(TransactionCode code, char tipoReg, const R& record) {
    sendRaw(requestBytes(code, tipoReg, record));
  }

  // The next whole packet, expanded; nothing when the connection closes or
  // nothing whole arrives within `timeout`. Throws when the packet does not
  // expand.
  std::optional<T_Pacote> receive(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (v_In.size() >= kPacketHeaderSize) {
        const PacketHeader h =
            readPacketHeader(std::span<const std::uint8_t, kPacketHeaderSize>(v_In.data(), kPacketHeaderSize));
        if (h.v_TamInfo <= kInfoAreaSize && v_In.size() >= kPacketHeaderSize + h.v_TamInfo) {
          T_Pacote p;
          p.v_CodTransacao = h.v_CodTransacao;
          p.v_TipoReg = h.v_TipoReg;
          p.v_TamInfo = h.v_TamInfo;
          p.v_TamElemento = h.v_TamElemento;
          std::memcpy(p.v_InfoPacote.data(), v_In.data() + kPacketHeaderSize, h.v_TamInfo);
          v_In.erase(v_In.begin(), v_In.begin() + static_cast<std::ptrdiff_t>(kPacketHeaderSize + h.v_TamInfo));
          if (!expandReceivedPacket(p, serverSendsCompressed(p.v_CodTransacao), [](const std::string&) {}))
            throw std::runtime_error("an answer does not expand");
          return p;
        }
      }
      if (!readSome(deadline)) return std::nullopt;
    }
  }

  // The next `count` bytes as they come, whatever they hold; fewer when the
  // connection closes or `timeout` passes.
  std::vector<std::uint8_t> receiveBytes(std::size_t count,
                                         std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (v_In.size() < count && readSome(deadline)) {
    }
    const std::size_t n = std::min(count, v_In.size());
    std::vector<std::uint8_t> out(v_In.begin(), v_In.begin() + static_cast<std::ptrdiff_t>(n));
    v_In.erase(v_In.begin(), v_In.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
  }

  // Sends a request and returns its answer as a transaction record (an
  // empty record of type 0 when none came).
  template <WireRecord R>
  T_RegTransacao transact(TransactionCode code, char tipoReg, const R& record) {
    send(code, tipoReg, record);
    return answerRecord(code);
  }
  T_RegTransacao answerRecord(TransactionCode code) {
    T_RegTransacao t;
    const auto p = receive();
    if (!p) throw std::runtime_error("no answer to " + std::to_string(wireCode(code)));
    if (p->v_CodTransacao != wireCode(code)) throw std::runtime_error("answer of another transaction");
    t.v_TipoReg = p->v_TipoReg;
    t.v_TamInfo = p->v_TamInfo;
    std::memcpy(t.v_Informacao.data(), p->v_InfoPacote.data(), p->v_TamInfo);
    return t;
  }

  // True when the server closes the connection within `timeout` (whatever
  // it still sent before is kept for receive()).
  bool closedByPeer(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!v_Eof)
      if (!readSome(deadline) && !v_Eof) return false;
    return true;
  }

  // Sizes of the reads that brought data, in order.
  const std::vector<std::size_t>& chunks() const { return v_Chunks; }

 private:
  bool readSome(std::chrono::steady_clock::time_point deadline) {
    if (v_Eof) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{v_Fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
    std::uint8_t buffer[65536];
    const ssize_t n = ::recv(v_Fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      v_Eof = true;
      return false;
    }
    v_Chunks.push_back(static_cast<std::size_t>(n));
    v_In.insert(v_In.end(), buffer, buffer + n);
    return true;
  }

  int v_Fd = -1;
  bool v_Eof = false;
  std::vector<std::uint8_t> v_In;
  std::vector<std::size_t> v_Chunks;
};

}  // namespace velmar::test
