// Arbitrary bytes on a server connection, read by the event loop as a
// client's would be: either from the first byte (a connection that has not
// identified itself) or after a 2083 identification, which makes it a
// transfer connection. The first input byte picks which; the rest arrive
// as they are, then the client end is shut for writing.
//
// The connection must take whatever comes (answer, close or wait) without
// reading out of bounds or hitting undefined behaviour, and it must end: it
// closes at the end of the bytes, within a bound of the event loop's time.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QCoreApplication>

#include "../tests/support/qt_app.h"
#include "server_setup.h"
#include "wire/packet_wire.h"
#include "wire/session_records.h"
#include "wire/transaction_codes.h"
#include "server/server_connection.h"
#include "server/store_workers.h"

namespace {

using namespace velmar;
using namespace velmar::server;

std::vector<std::uint8_t> identificationPacket() {
  auto p = std::make_unique<T_Pacote>();
  const std::uint16_t code = wireCode(TransactionCode::InicializaConexaoSecundaria);
  const auto info = encodeRecord(T_InfoMaquina{});
  p->v_CodTransacao = code;
  p->v_TipoReg = '0';
  p->v_TamInfo = static_cast<std::uint16_t>(info.size());
  std::memcpy(p->v_InfoPacote.data(), info.data(), info.size());
  std::vector<std::uint8_t> wire;
  appendPacketToWire(*p, clientSendsCompressed(code), wire, {});
  return wire;
}

struct Fixture {
  Fixture() : data(fuzz::makeServerStore()), workers(data, 1) { test::qtApp(); }
  std::filesystem::path data;
  StoreWorkers workers;
  TransferRegistry transfers;
  std::vector<std::uint8_t> identification = identificationPacket();
};

void drain(int fd) {
  std::uint8_t sink[65536];
  while (::read(fd, sink, sizeof sink) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  if (size < 1) return 0;
  std::vector<std::uint8_t> bytes;
  if (data[0] & 1) bytes = fixture.identification;
  bytes.insert(bytes.end(), data + 1, data + size);

  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  bool closed = false;
  ServerContext context{fixture.workers, ServerIdentity{}, [](const std::string&) {},
                        [&closed](ServerConnection&) { closed = true; }, fixture.transfers, {}};
  constexpr std::int32_t c_Id = 7;
  auto connection = std::make_unique<ServerConnection>(context, fds[0], 1, c_Id, "127.0.0.1:7");
  fixture.transfers.connections[c_Id] = connection.get();

  // A request on a store worker is answered on the event loop; a logon of an
  // unknown user costs a full scrypt, so the bound is generous.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::size_t sent = 0;
  bool shut = false;
  while (!closed) {
    if (sent < bytes.size()) {
      const ssize_t n = ::write(fds[1], bytes.data() + sent, bytes.size() - sent);
      if (n > 0) sent += static_cast<std::size_t>(n);
    } else if (!shut) {
      ::shutdown(fds[1], SHUT_WR);
      shut = true;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    drain(fds[1]);
    // The connection closes at the end of the bytes at the latest.
    if (std::chrono::steady_clock::now() > deadline) __builtin_trap();
  }
  fixture.transfers.connections.erase(c_Id);
  connection.reset();
  ::close(fds[1]);
  return 0;
}
