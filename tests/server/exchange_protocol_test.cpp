// The exchange server's protocol, against the real `velmar-server serve`
// process over loopback, with a minimal blocking client.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <thread>

#include "../support/exchange_server.h"
#include "../support/packet_client.h"
#include "common/date_time.h"
#include "wire/error_table.h"
#include "wire/session_records.h"
#include "server/packet_cutter.h"

namespace velmar::server {
namespace {

using test::ExchangeServer;
using test::PacketClient;

// A fixed identification request; the server answers with the same record filled in, keeping the
// station name.
T_InfoMaquina station() {
  T_InfoMaquina m;
  m.v_NomeMaquina = "ESTACAO1";
  m.v_VersaoProgRemoto = {3, 1, 0, 7};
  m.v_NomeProgRemoto = "VelmarCl";
  m.v_Apontador = 255;
  m.v_SessaoCript = true;
  return m;
}

// A logon request for the given names; the module fields are the same in every test.
T_RegLogon logonRecord(const std::string& user, const std::string& password, const std::string& context) {
  T_RegLogon r;
  r.v_CodUsr = user;
  r.v_Senha = password;
  r.v_Contexto = context;
  r.v_Modulo = "VelmarCl";
  r.v_BitsModulo = 249;
  return r;
}

// A password change request carrying the user, the old and new passwords, and the context.
T_RegAltSenha changeRecord(const std::string& user, const std::string& oldPassword, const std::string& newPassword,
                           const std::string& context) {
  T_RegAltSenha r;
  r.v_CodUsr = user;
  r.v_senhaanterior = oldPassword;
  r.v_senhanova = newPassword;
  r.v_Contexto = context;
  return r;
}

// 0 for an answer that is not "E".
int errorCode(const T_RegTransacao& answer) {
  return answer.v_TipoReg == c_TipoRegErro ? payloadAs<T_RegErro>(answer).v_CodErro : 0;
}

// Every error answer carries a 258-byte payload whose description is the table text for its code.
// A failing ASSERT here ends only this helper, not the calling test.
void expectError(const T_RegTransacao& answer, int code) {
  ASSERT_EQ(answer.v_TipoReg, c_TipoRegErro);
  EXPECT_EQ(answer.v_TamInfo, 258);
  const T_RegErro e = payloadAs<T_RegErro>(answer);
  EXPECT_EQ(e.v_CodErro, code);
  EXPECT_EQ(e.v_Descricao, errorText(code));
}

// Logs on through the given connection; the context defaults to the test server's own.
T_RegTransacao logOn(PacketClient& c, const std::string& user, const std::string& password,
                     const std::string& context = ExchangeServer::kContext) {
  return c.transact(TransactionCode::LogonUsuario, c_TipoRegPedido, logonRecord(user, password, context));
}

// One server with the demo context, a few rights and an alternative login,
// shared by the tests that do not need faults.
class ExchangeProtocol : public ::testing::Test {
 protected:
  // One server for the whole suite, with these admin commands run against it. Each entry is an
  // argument list plus, for add-user, the password line read from standard input. State changed by
  // one test, such as CARLA's password, stays changed for the tests after it.
  static void SetUpTestSuite() {
    server = new ExchangeServer({.setup = {{{"set-right", "DEMO", "BRUNO", "BloqAlteraSenha", "Sim"}},
                                           {{"set-right", "DEMO", "BRUNO", "LimiteTamArqFragmentar", "1000000"}},
                                           {{"set-right", "DEMO", "BRUNO", "TipCertDig", "2"}},
                                           {{"add-login", "DEMO", "ANA", "ANINHA"}},
                                           {{"add-user", "DEMO", "CARLA"}, "carla-1\n"}}});
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  static ExchangeServer* server;
};
ExchangeServer* ExchangeProtocol::server = nullptr;

TEST_F(ExchangeProtocol, IdentificationGivesEachConnectionItsOwnIdentifier) {
  PacketClient a(server->port());
  PacketClient b(server->port());
  // Taken before the request, so the server's time stamp can be checked against it.
  const double before = nowDateTime();
  const T_RegTransacao first = a.transact(TransactionCode::IdentificaMaquina, c_TipoRegPedido, station());
  ASSERT_EQ(errorCode(first), 0);
  const T_InfoMaquina id = payloadAs<T_InfoMaquina>(first);
  // A non-zero identifier names this connection on the server side.
  EXPECT_NE(id.v_SocketConexaoServidor, 0);
  EXPECT_EQ(id.v_NomeProgRemoto, "VelmarServidor");
  EXPECT_FALSE(f_ConectadoMonitor(id));
  EXPECT_EQ(id.v_NomeMaquina, "ESTACAO1");
  // The host name is the peer address as seen over loopback.
  EXPECT_EQ(id.v_NomeHostInternet, "127.0.0.1");
  // No user yet, because the connection has not logged on.
  EXPECT_EQ(id.v_CodUser, "");
  // The stamp must lie within 1/24/60 of the time taken before the request.
  EXPECT_NEAR(id.v_DataHora, before, 1.0 / 24 / 60);

  // The same connection keeps its identifier; another one has its own, on
  // the transfer connection's transaction too.
  EXPECT_EQ(payloadAs<T_InfoMaquina>(a.transact(TransactionCode::IdentificaMaquina, c_TipoRegPedido, station()))
                .v_SocketConexaoServidor,
            id.v_SocketConexaoServidor);
  // The secondary connection's initialisation answers with the same record, but with its own
  // identifier.
  const T_RegTransacao other = b.transact(TransactionCode::InicializaConexaoSecundaria, c_TipoRegPedido, station());
  ASSERT_EQ(errorCode(other), 0);
  EXPECT_NE(payloadAs<T_InfoMaquina>(other).v_SocketConexaoServidor, id.v_SocketConexaoServidor);
}

TEST_F(ExchangeProtocol, LogonAnswersAndErrors) {
  struct Case {
    std::string user, password, context;
    int error;
  };
  const Case cases[] = {
      {"ANA", ExchangeServer::kAdminPassword, "DEMO", 0},
      {"ana", ExchangeServer::kAdminPassword, "demo", 0},        // names match without regard to case
      {"ANINHA", ExchangeServer::kAdminPassword, "DEMO", 0},     // alternative login
      {"ANA", "ANA-SENHA1", "DEMO", 11},                         // passwords do
      {"ANA", "", "DEMO", 11},
      {"NINGUEM", ExchangeServer::kAdminPassword, "DEMO", 11},   // unknown user: same answer as a wrong password
      {"ANA", ExchangeServer::kAdminPassword, "OUTRO", 72},
      {"ANA", ExchangeServer::kAdminPassword, "DEMO@servidor", 72},  // the client sends the context name only
      {"", "", "", 72},
  };
  // All cases share one connection; a failed logon does not stop the next one from succeeding.
  PacketClient c(server->port());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.user + "/" + k.context);
    const T_RegTransacao answer = logOn(c, k.user, k.password, k.context);
    if (k.error) {
      expectError(answer, k.error);
      continue;
    }
    ASSERT_EQ(errorCode(answer), 0);
    // A successful logon answers with a 568-byte payload.
    EXPECT_EQ(answer.v_TamInfo, 568);
    const T_RespLogonOk ok = payloadAs<T_RespLogonOk>(answer);
    EXPECT_EQ(ok.v_Usuario, "ANA");
    // Every successful case reports the user as ANA; the alternative login is echoed only when it
    // was the name used.
    EXPECT_EQ(ok.v_LoginAlternativo, k.user == "ANINHA" ? "ANINHA" : "");
    EXPECT_EQ(ok.v_NomeUser, "Ana Demonstração");
    EXPECT_TRUE(ok.v_Administrador);          // set for ANA
    EXPECT_TRUE(ok.v_DesejaReciboDeEntrega);  // set for the context
    EXPECT_TRUE(ok.v_CheckCRC32Arquivo);      // default
    EXPECT_FALSE(ok.v_InfoTxRx.v_DiretorioArquivosTxRx.empty());
  }
}

TEST_F(ExchangeProtocol, RightsFillTheLogonAnswerAndTheSession) {
  PacketClient c(server->port());
  const T_RegTransacao answer = logOn(c, "bruno", ExchangeServer::kUserPassword);
  ASSERT_EQ(errorCode(answer), 0);
  const T_RespLogonOk ok = payloadAs<T_RespLogonOk>(answer);
  EXPECT_EQ(ok.v_Usuario, "BRUNO");
  EXPECT_FALSE(ok.v_Administrador);
  EXPECT_TRUE(ok.v_BloqAlteraSenha);
  // Numeric and enumerated rights set by the suite's setup reach the answer; the stored value 2
  // arrives as tcd_Obrigatorio.
  EXPECT_EQ(ok.v_LimiteTamArqFragmentar, 1000000);
  EXPECT_EQ(ok.v_TipCertDig, T_CertDig::tcd_Obrigatorio);
  EXPECT_TRUE(ok.v_DesejaReciboDeEntrega);

  // The identification now names the logged-on user.
  EXPECT_EQ(
      payloadAs<T_InfoMaquina>(c.transact(TransactionCode::IdentificaMaquina, c_TipoRegPedido, station())).v_CodUser,
      "BRUNO");
  // His rights forbid changing his password.
  expectError(c.transact(TransactionCode::AlteraSenha, c_TipoRegPedido,
                         changeRecord("BRUNO", ExchangeServer::kUserPassword, "nova", "DEMO")),
              56);
}

// Error 128 answers a transaction that needs a logon when none is open, and 3 answers one that is
// not served. A failed logon closes the open session, so 128 comes back.
TEST_F(ExchangeProtocol, TransactionsThatNeedALogonAnswer128Before) {
  PacketClient c(server->port());
  expectError(c.transact(TransactionCode::AlteraSenha, c_TipoRegPedido, changeRecord("ANA", "x", "y", "DEMO")), 128);
  expectError(c.transact(TransactionCode::StartService, c_TipoRegPedido, station()), 128);
  // One that needs no logon and is not served yet.
  expectError(c.transact(TransactionCode::TrSolicitaStatus, c_TipoRegPedido, station()), 3);

  ASSERT_EQ(errorCode(logOn(c, "ANA", ExchangeServer::kAdminPassword)), 0);
  // Once logged on, StartService is refused as not served rather than as needing a logon.
  expectError(c.transact(TransactionCode::StartService, c_TipoRegPedido, station()), 3);
  // A failed logon ends the session that was open.
  expectError(logOn(c, "ANA", "errada"), 11);
  expectError(c.transact(TransactionCode::StartService, c_TipoRegPedido, station()), 128);
}

TEST_F(ExchangeProtocol, PasswordChangeOfTheLoggedOnUserOnly) {
  PacketClient c(server->port());
  ASSERT_EQ(errorCode(logOn(c, "CARLA", "carla-1")), 0);
  struct Case {
    T_RegAltSenha change;
    int error;
  };
  // The successful change comes last, so every earlier case still checks against carla-1. 133
  // marks a change aimed at another user or context, 11 a wrong old password and 112 an empty new
  // one.
  const Case cases[] = {
      {changeRecord("ANA", ExchangeServer::kAdminPassword, "nova", "DEMO"), 133},  // another user
      {changeRecord("CARLA", "carla-1", "nova", "DEMO@servidor"), 133},           // not her context
      {changeRecord("CARLA", "errada", "nova", "DEMO"), 11},
      {changeRecord("CARLA", "carla-1", "", "DEMO"), 112},
      {changeRecord("carla", "carla-1", "carla-2", "demo"), 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.change.v_CodUsr + "/" + k.change.v_Contexto + "/" + std::to_string(k.error));
    // A successful change answers with the request record type rather than an error.
    const T_RegTransacao answer = c.transact(TransactionCode::AlteraSenha, c_TipoRegPedido, k.change);
    if (k.error)
      expectError(answer, k.error);
    else
      EXPECT_EQ(answer.v_TipoReg, c_TipoRegPedido);
  }
  // A fresh connection shows the change was stored: the old password fails and the new one works.
  PacketClient d(server->port());
  expectError(logOn(d, "CARLA", "carla-1"), 11);
  EXPECT_EQ(errorCode(logOn(d, "CARLA", "carla-2")), 0);
  // No password text may appear in the server log.
  EXPECT_EQ(server->log().find("carla-"), std::string::npos) << "a password reached the log";
}

TEST_F(ExchangeProtocol, RequestsInOneWriteAreAnsweredInOrder) {
  PacketClient c(server->port());
  // A logon (served away from the event loop) followed at once by a
  // transaction that needs it, and an identification.
  std::vector<std::uint8_t> bytes = PacketClient::requestBytes(
      TransactionCode::LogonUsuario, c_TipoRegPedido, logonRecord("ANA", ExchangeServer::kAdminPassword, "DEMO"));
  for (const auto& more : {PacketClient::requestBytes(TransactionCode::StartService, c_TipoRegPedido, station()),
                           PacketClient::requestBytes(TransactionCode::IdentificaMaquina, c_TipoRegPedido, station())})
    bytes.insert(bytes.end(), more.begin(), more.end());
  // All three requests go out in a single write.
  c.sendRaw(bytes);
  // Answers arrive in request order even though the logon is served away from the event loop; the
  // identification already names ANA.
  EXPECT_EQ(errorCode(c.answerRecord(TransactionCode::LogonUsuario)), 0);
  expectError(c.answerRecord(TransactionCode::StartService), 3);  // logged on: not served rather than 128
  EXPECT_EQ(payloadAs<T_InfoMaquina>(c.answerRecord(TransactionCode::IdentificaMaquina)).v_CodUser, "ANA");
}

TEST_F(ExchangeProtocol, BadInputClosesOnlyThatConnection) {
  PacketClient bystander(server->port());
  // A connection made before the bad ones must still be served after them.
  ASSERT_EQ(errorCode(bystander.transact(TransactionCode::IdentificaMaquina, c_TipoRegPedido, station())), 0);

  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string logged;
  };
  // The 40 information bytes repeat the values 0xF0 to 0xF6.
  std::vector<std::uint8_t> garbage = {0x05, 0x08, '0', 0, 40, 0, 0, 0};  // 2053 with 40 bytes that do not expand
  for (int i = 0; i < 40; ++i) garbage.push_back(static_cast<std::uint8_t>(0xF0 + i % 7));
  // Each case sends its bytes on a new connection, which the server must close and log with the
  // given text.
  const Case cases[] = {
      {"oversized header", {0x05, 0x08, '0', 0, 0x01, 0x40, 0, 0}, "announces more than 16384 bytes"},
      {"does not expand", garbage, "does not expand"},
      {"invalid code", PacketClient::requestBytes(static_cast<TransactionCode>(1999), c_TipoRegPedido, station()),
       "invalid transaction code 1999"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PacketClient c(server->port());
    c.sendRaw(k.bytes);
    EXPECT_TRUE(c.closedByPeer());
    // The close came without any answer packet before it.
    EXPECT_FALSE(c.receive(std::chrono::milliseconds(0)));
    EXPECT_TRUE(server->waitForLog(k.logged));
  }
  // A client that leaves in the middle of a packet.
  {
    PacketClient c(server->port());
    const auto bytes = PacketClient::requestBytes(TransactionCode::IdentificaMaquina, c_TipoRegPedido, station());
    // Only the first 5 bytes of the packet are sent; leaving the block closes the connection in
    // the middle of the packet.
    c.sendRaw(std::span(bytes).first(5));
  }
  EXPECT_TRUE(server->waitForLog("in the middle of a packet"));

  // The bystander and the server survive everything above.
  EXPECT_EQ(errorCode(bystander.transact(TransactionCode::IdentificaMaquina, c_TipoRegPedido, station())), 0);
  EXPECT_TRUE(server->running());
}

// Each of 40 clients sends before any answer is read, so the server holds them all at once; the
// set checks that the 40 identifiers are distinct.
TEST_F(ExchangeProtocol, ManyConnectionsAtOnce) {
  std::vector<std::unique_ptr<PacketClient>> clients;
  for (int i = 0; i < 40; ++i) {
    clients.push_back(std::make_unique<PacketClient>(server->port()));
    clients.back()->send(TransactionCode::IdentificaMaquina, c_TipoRegPedido, station());
  }
  std::set<std::int32_t> identifiers;
  for (auto& c : clients)
    identifiers.insert(
        payloadAs<T_InfoMaquina>(c->answerRecord(TransactionCode::IdentificaMaquina)).v_SocketConexaoServidor);
  EXPECT_EQ(identifiers.size(), clients.size());
}

// --- fault hooks ---------------------------------------------------------------

TEST(ExchangeFaults, RequestFaultsByCodeAndCount) {
  // Each fault names transaction code 2053 and the request number it hits, with an error code or a
  // delay after '='. The count spans connections: c makes requests 1 and 2, and d's first request
  // is request 3.
  ExchangeServer server({.serveArgs = {"--test-faults", "--fault-error", "2053/1=104", "--fault-close", "2053/2",
                                       "--fault-withhold", "2053/3", "--fault-delay", "2053/4=300"}});
  PacketClient c(server.port());
  expectError(c.transact(TransactionCode::IdentificaMaquina, c_TipoRegPedido, station()), 104);
  // Request 2 closes the connection instead of answering.
  c.send(TransactionCode::IdentificaMaquina, c_TipoRegPedido, station());
  EXPECT_TRUE(c.closedByPeer());

  PacketClient d(server.port());
  d.send(TransactionCode::IdentificaMaquina, c_TipoRegPedido, station());
  // The answer to request 3 is held back, while the connection stays open.
  EXPECT_FALSE(d.receive(std::chrono::milliseconds(300)));  // withheld; the connection stays
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(errorCode(d.transact(TransactionCode::IdentificaMaquina, c_TipoRegPedido, station())), 0);
  // Request 4 waits about 300 ms; the bound of 290 leaves room for timer slack.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
  // The 5th is served plainly.
  EXPECT_EQ(errorCode(d.transact(TransactionCode::IdentificaMaquina, c_TipoRegPedido, station())), 0);
}

TEST(ExchangeFaults, MalformedAnswers) {
  // Request 1 gets an answer whose header announces one byte more than the information area holds,
  // with nothing after it. Request 2 gets a corrupted answer.
  ExchangeServer server({.serveArgs = {"--test-faults", "--fault-oversized", "2053/1", "--fault-corrupt", "2053/2"}});
  PacketClient c(server.port());
  c.send(TransactionCode::IdentificaMaquina, c_TipoRegPedido, station());
  const std::vector<std::uint8_t> header = c.receiveBytes(kPacketHeaderSize);
  ASSERT_EQ(header.size(), kPacketHeaderSize);
  EXPECT_EQ(readPacketHeader(std::span<const std::uint8_t, kPacketHeaderSize>(header.data(), kPacketHeaderSize)).v_TamInfo,
            kInfoAreaSize + 1);
  // No information bytes follow the oversized header within 100 ms.
  EXPECT_TRUE(c.receiveBytes(1, std::chrono::milliseconds(100)).empty());

  PacketClient d(server.port());
  d.send(TransactionCode::IdentificaMaquina, c_TipoRegPedido, station());
  // The client cannot read the corrupted answer, but the connection still serves the next request.
  EXPECT_THROW(d.receive(), std::runtime_error);
  EXPECT_EQ(errorCode(d.transact(TransactionCode::IdentificaMaquina, c_TipoRegPedido, station())), 0);
}

TEST(ExchangeFaults, SplitAndDoubledWrites) {
  // Writes are cut into 3 bytes, then 5, then the rest, with 150 ms between the pieces; request 2
  // is answered twice.
  ExchangeServer server({.serveArgs = {"--test-faults", "--fault-split-writes", "3,5,0", "--fault-write-pause-ms",
                                       "150", "--fault-double", "2053/2"}});
  PacketClient c(server.port());
  ASSERT_EQ(errorCode(c.transact(TransactionCode::IdentificaMaquina, c_TipoRegPedido, station())), 0);
  ASSERT_GE(c.chunks().size(), 3u);
  EXPECT_EQ(c.chunks()[0], 3u);  // the header in 3 + 5 bytes, then the information
  EXPECT_EQ(c.chunks()[1], 5u);

  // Two answers in one write (split the same way: the cycle restarts only
  // when everything is out).
  c.send(TransactionCode::IdentificaMaquina, c_TipoRegPedido, station());
  const auto first = c.receive();
  const auto second = c.receive();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->v_CodTransacao, 2053);
  // The doubled answer is two identical packets, back to back.
  EXPECT_EQ(*first, *second);
}

TEST(ExchangeFaults, SlowRateAndCloseAfterBytes) {
  // 400 bytes per second go out in slices of 20 bytes, one every 50 ms; the
  // connection closes in the middle of the answer, after 60 bytes.
  ExchangeServer server({.serveArgs = {"--test-faults", "--fault-rate", "400", "--fault-close-after-bytes", "60"}});
  PacketClient c(server.port());
  const auto start = std::chrono::steady_clock::now();
  c.send(TransactionCode::IdentificaMaquina, c_TipoRegPedido, station());
  // 60 bytes at 20 per 50 ms take three slices, the last one 100 ms after the first; the bound of
  // 95 leaves slack.
  EXPECT_TRUE(c.closedByPeer());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(95));
  EXPECT_FALSE(c.receive(std::chrono::milliseconds(0)));
  std::size_t received = 0;
  for (std::size_t n : c.chunks()) {
    EXPECT_LE(n, 20u);
    received += n;
  }
  // Exactly the 60 bytes sent before the close arrive, none of them in a slice larger than 20.
  EXPECT_EQ(received, 60u);
}

TEST(ExchangeFaults, FaultOptionsNeedTheTestSwitch) {
  // Built without starting a server, only to run the command line.
  ExchangeServer server({.start = false});
  // admin returns the exit status. Each of these is a usage error: a fault option without
  // --test-faults, an error fault with no '=code', a listen address that is not accepted, and
  // malformed fault values.
  EXPECT_EQ(server.admin({"serve", "--listen", "127.0.0.1:0", "--fault-close", "2053"}), 2);
  EXPECT_EQ(server.admin({"serve", "--listen", "127.0.0.1:0", "--test-faults", "--fault-error", "2053"}), 2);
  EXPECT_EQ(server.admin({"serve", "--listen", "nowhere:1"}), 2);
  EXPECT_EQ(server.admin({"serve", "--listen", "127.0.0.1:0", "--test-faults", "--fault-cut-upload", "10,x"}), 2);
  EXPECT_EQ(server.admin({"serve", "--listen", "127.0.0.1:0", "--test-faults", "--fault-flip-download", "-1"}), 2);
}

// --- cutting packets ---------------------------------------------------------

TEST(PacketCutter, ChunksOfAnySizeGiveThePacketsBack) {
  std::vector<std::uint8_t> stream;
  std::vector<T_Pacote> sent;
  // A fixed seed keeps the random sizes and the chunk cuts the same on every run.
  std::mt19937 random(7);
  for (int i = 0; i < 50; ++i) {
    T_Pacote p;
    p.v_CodTransacao = static_cast<std::uint16_t>(2001 + i);
    p.v_TipoReg = '0';
    // Sizes cover the edges, 0 and the full information area, then random ones below 3000.
    p.v_TamInfo = static_cast<std::uint16_t>(i == 0 ? 0 : i == 1 ? kInfoAreaSize : random() % 3000);
    for (std::size_t k = 0; k < p.v_TamInfo; ++k) p.v_InfoPacote[k] = static_cast<std::uint8_t>(random());
    sent.push_back(p);
    // Every packet is appended to one byte stream, as a sender would write it; the callback
    // ignores any messages.
    appendPacketToWire(p, false, stream, [](const std::string&) {});
  }
  PacketCutter cutter;
  std::vector<T_Pacote> cut;
  T_Pacote p;
  for (std::size_t at = 0; at < stream.size();) {
    // Chunks of 1 to 5000 bytes, so one packet can span several chunks and a chunk can end partway
    // through a header.
    const std::size_t n = std::min<std::size_t>(stream.size() - at, 1 + random() % 5000);
    cutter.append(std::span(stream).subspan(at, n));
    at += n;
    while (cutter.next(p) == PacketCutter::Result::Packet) cut.push_back(p);
  }
  // Every packet comes back unchanged and in order, and no bytes stay buffered.
  EXPECT_EQ(cut, sent);
  EXPECT_EQ(cutter.buffered(), 0u);

  // A header whose size field exceeds the limit. next reports Oversized and keeps reporting it on
  // later calls instead of moving past it.
  const std::uint8_t oversized[] = {0xD1, 0x07, '0', 0, 0x01, 0x40, 0, 0, 1, 2, 3};
  cutter.append(oversized);
  EXPECT_EQ(cutter.next(p), PacketCutter::Result::Oversized);
  EXPECT_EQ(cutter.next(p), PacketCutter::Result::Oversized);
}

}  // namespace
}  // namespace velmar::server
