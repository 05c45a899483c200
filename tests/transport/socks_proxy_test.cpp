// SOCKS4 through the socket component: against a real proxy (danted) and a
// small scripted peer for what danted does not do (SOCKS4a, the other reply
// codes, broken replies).
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <thread>

#include "../support/loopback_peer.h"
#include "../support/qt_app.h"
#include "../support/socks_server.h"
#include "common/event_wait.h"
#include "transport/socket_component.h"
#include "transport/socks4_protocol.h"

namespace velmar {
namespace {

// A socket component that keeps what its events said.
struct Client {
  // The socket component under test. The callbacks set in the constructor fill the fields below.
  TSockets sockets;
  std::string received;
  bool connected = false;
  bool closed = false;
  int error = 0;

  // Every client points at the proxy on the loopback address. Only the proxy port varies.
  explicit Client(const std::string& proxyPort) {
    test::qtApp();
    sockets.setIPAddr("127.0.0.1");
    sockets.setPort(proxyPort);
    sockets.OnSessionConnected = [this](TSockets&, int) { connected = true; };
    sockets.OnDataAvailable = [this](TSockets&, int, std::string_view bytes) { received += bytes; };
    sockets.OnSessionClosed = [this](TSockets&, int) { closed = true; };
    sockets.OnErrorOccurred = [this](TSockets&, int, int code, const std::string&) {
      // Only error codes other than 10035 are recorded. An error code other than 0 ends the waits
      // in negotiate.
      if (code != 10035) error = code;
    };
  }

  void send(const std::string& bytes) {
    int length = static_cast<int>(bytes.size());
    // Fails the test unless SSend accepts the whole buffer in one call.
    ASSERT_EQ(sockets.SSend(sockets.SocketNumber(), bytes.data(), length), static_cast<int>(bytes.size()));
  }

  // Connects to the proxy, sends the request and reads the reply, as the
  // connection does: the wait ends when 8 bytes came, the stream ended or
  // failed, or the time is up.
  T_RespostaSocks4 negotiate(const T_PedidoSocks4& request) {
    sockets.SConnect();
    // When no connect event comes within 5 s, or an error comes first, the result is what
    // f_LeRespostaSocks4 gives for no bytes: SemResposta.
    if (!waitUntil([this] { return connected || error != 0; }, 5000) || !connected) return f_LeRespostaSocks4({});
    const std::vector<std::uint8_t> bytes = f_BytesPedidoSocks4(request);
    send(std::string(bytes.begin(), bytes.end()));
    // The wait's outcome is not checked. Whatever has arrived is parsed, so a timeout or a short
    // reply shows up as SemResposta or Incompleta.
    waitUntil([this] { return received.size() >= kSocks4TamResposta || closed || error != 0; }, 5000);
    const auto* data = reinterpret_cast<const std::uint8_t*>(received.data());
    // Only the first kSocks4TamResposta bytes are parsed as the reply.
    const T_RespostaSocks4 reply = f_LeRespostaSocks4({data, std::min(received.size(), kSocks4TamResposta)});
    // Removing just the reply leaves any later bytes in received as tunnel data, which the SOCKS4a
    // test checks.
    received.erase(0, std::min(received.size(), kSocks4TamResposta));
    return reply;
  }
};

class Dante : public ::testing::Test {
 protected:
  // Stops the test with the server's error text when the proxy could not be started.
  void SetUp() override { ASSERT_TRUE(dante.running()) << dante.error(); }
  test::DanteServer dante;
};

TEST_F(Dante, DataFlowsBothWaysThroughTheProxy) {
  test::Listener destination;
  Client client(dante.portText());
  const T_RespostaSocks4 reply = client.negotiate(
      f_MontaPedidoSocks4(static_cast<std::uint16_t>(destination.port()), 0x7F000001, "velmar"));
  ASSERT_TRUE(reply.concedido()) << reply.texto << "\n" << dante.log();
  const int peer = destination.accept();
  ASSERT_GE(peer, 0);

  // The 17 bytes sent must reach the destination unchanged.
  client.send("pedido do cliente");
  EXPECT_EQ(test::readExactly(peer, 17), "pedido do cliente");
  const std::string answer(100000, 'r');
  // The 100000-byte answer is written on another thread, so this thread's wait can take in the
  // client's data while the write goes on.
  std::thread writer([&] { test::writeAll(peer, answer.data(), answer.size()); });
  EXPECT_TRUE(waitUntil([&] { return client.received.size() >= answer.size(); }, 10000));
  writer.join();
  EXPECT_EQ(client.received, answer);

  ::close(peer);
  // Closing the destination end must reach the client as a closed session through the proxy.
  EXPECT_TRUE(waitUntil([&] { return client.closed; }, 5000));
}

TEST_F(Dante, ADestinationThatRefusesIsReportedAsCode91) {
  Client client(dante.portText());
  // The proxy cannot connect to a closed local port, and it must answer with code 91.
  const T_RespostaSocks4 reply =
      client.negotiate(f_MontaPedidoSocks4(static_cast<std::uint16_t>(test::closedPort()), 0x7F000001, "velmar"));
  EXPECT_EQ(reply.resultado, t_ResultadoSocks4::Recusado);
  EXPECT_EQ(reply.texto, "91 - Erro proxy socks4");
}

// A one-connection SOCKS4 peer: reads the request up to its last zero byte
// (two of them for SOCKS4a), keeps it, and answers with the scripted bytes.
class ScriptedSocks4Peer {
 public:
  // The thread serves one connection. It reads the 8 fixed bytes, then one byte at a time until it
  // has seen one zero, or two for SOCKS4a, or the stream ends.
  explicit ScriptedSocks4Peer(std::string reply) : reply_(std::move(reply)) {
    thread_ = std::thread([this] {
      const int fd = listener_.accept();
      if (fd < 0) return;
      request_ = test::readExactly(fd, 8);
      // SOCKS4a is recognised by address bytes 4 to 6 all being zero with byte 7 non-zero, as in
      // 0.0.0.1.
      const bool socks4a = request_.size() == 8 && request_.compare(4, 3, std::string(3, '\0')) == 0 && request_[7] != 0;
      for (int zeros = socks4a ? 2 : 1; zeros > 0;) {
        const std::string c = test::readExactly(fd, 1);
        if (c.empty()) break;
        request_ += c;
        if (c[0] == '\0') --zeros;
      }
      // After the scripted reply, shutting down the write side ends the client's stream. That end
      // is how short or empty replies reach the client as Incompleta or SemResposta.
      test::writeAll(fd, reply_.data(), reply_.size());
      ::shutdown(fd, SHUT_WR);
      // Blocks until the client closes, so the destructor's join waits for the client.
      test::readExactly(fd, 1);  // until the client closes
      ::close(fd);
    });
  }
  // The thread ends only once the client has closed its connection, so each test closes or
  // destroys its client before the peer.
  ~ScriptedSocks4Peer() { thread_.join(); }
  std::string portText() const { return listener_.portText(); }
  // Valid once the reply was seen by the client.
  const std::string& request() const { return request_; }

 private:
  test::Listener listener_;
  std::string reply_;
  std::string request_;
  std::thread thread_;
};

TEST(ScriptedSocks4, Socks4aRequestCarriesTheNameAndGetsThrough) {
  // 0x5a is 90, a grant. The text after the 8 reply bytes stands for data sent through the tunnel.
  ScriptedSocks4Peer peer(std::string("\0\x5a\0\0\0\0\0\0", 8) + "bem-vindo");
  T_RespostaSocks4 reply;
  std::string after;
  {
    Client client(peer.portText());
    reply = client.negotiate(f_MontaPedidoSocks4a(2323, "servidor.interno", "ana"));
    // The peer shuts down after its reply, so waiting for the close means every byte has arrived.
    // The inner block destroys the client before the peer's join.
    waitUntil([&] { return client.closed; }, 5000);
    after = client.received;
    client.sockets.SClose();
  }
  EXPECT_TRUE(reply.concedido()) << reply.texto;
  EXPECT_EQ(after, "bem-vindo");  // bytes after the reply belong to the tunnel
  EXPECT_EQ(peer.request(), std::string("\x04\x01\x09\x13\0\0\0\x01" "ana\0servidor.interno\0", 29));
}

TEST(ScriptedSocks4, ReplyErrors) {
  struct Case {
    std::string reply;
    t_ResultadoSocks4 resultado;
    std::string texto;
  };
  // 0x5b, 0x5c and 0x5d are codes 91, 92 and 93. A reply whose version byte is 4 is rejected,
  // because the reply version must be 0.
  const Case cases[] = {
      {std::string("\0\x5b\0\0\0\0\0\0", 8), t_ResultadoSocks4::Recusado, "91 - Erro proxy socks4"},
      {std::string("\0\x5c\0\0\0\0\0\0", 8), t_ResultadoSocks4::SemIdent, "92 - Erro proxy socks4"},
      {std::string("\0\x5d\0\0\0\0\0\0", 8), t_ResultadoSocks4::IdentDivergente, "93 - Erro proxy socks4"},
      {std::string("\x04\x5a\0\0\0\0\0\0", 8), t_ResultadoSocks4::VersaoErrada,
       "4 - Erro versão resposta proxy socks4"},
      {std::string("\0\x5a\0", 3), t_ResultadoSocks4::Incompleta, "Resposta incompleta do proxy socks4 (3 de 8 bytes)"},
      {std::string(), t_ResultadoSocks4::SemResposta, "Sem resposta proxy"},
  };
  for (const Case& c : cases) {
    // A fresh peer and client are made for each case. The client is declared after the peer, so it
    // is destroyed first and the peer's thread can finish.
    ScriptedSocks4Peer peer(c.reply);
    Client client(peer.portText());
    const T_RespostaSocks4 reply = client.negotiate(f_MontaPedidoSocks4(80, 0x0A000001, "ana"));
    client.sockets.SClose();
    EXPECT_EQ(reply.resultado, c.resultado) << c.texto;
    EXPECT_EQ(reply.texto, c.texto);
  }
}

}  // namespace
}  // namespace velmar
