// The exchange server under floods, idle and slow clients, guessed
// passwords and a full disk: the real `velmar-server serve` with small
// limits set by its options, driven over loopback by plain socket clients.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "../support/command_output.h"
#include "../support/exchange_server.h"
#include "../support/file_transfer_client.h"
#include "../support/packet_client.h"
#include "../support/poll_until.h"
#include "../support/temp_folder.h"
#include "server/log_escape.h"
#include "server/session_transactions.h"
#include "wire/session_records.h"
#include "wire/transfer_records.h"

namespace velmar::server {
namespace {

using test::ControlConnection;
using test::pollUntil;
using test::ExchangeServer;
using test::PacketClient;
using test::TransferConnection;
using test::transferInfo;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int errorCode(const T_RegTransacao& answer) { return test::errorCodeOf(answer); }

Bytes someBytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(size);
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  return b;
}

std::uint32_t checksumOf(const Bytes& b) {
  std::uint32_t sum = 0, k = 0;
  for (std::uint8_t x : b) sum ^= x * ++k;
  return sum;
}

// A plain TCP connection to the server from the loopback address `source`
// (127.0.0.2 and up stand for other client machines); -1 when refused.
int connectFrom(const char* source, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when the server closes `fd` within `timeout` (reads and drops what comes).
bool closedByServer(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
  }
}

T_RegLogon logonRecord(const std::string& user, const std::string& password,
                       const std::string& context = ExchangeServer::kContext) {
  T_RegLogon r;
  r.v_CodUsr = user;
  r.v_Senha = password;
  r.v_Contexto = context;
  r.v_Modulo = "VelmarCl";
  return r;
}

t_RegArqTransm announcement(const Bytes& data, const std::string& name, const std::string& to = "BRUNO") {
  t_RegArqTransm tx;
  tx.v_NomeArquivo = "C:\\Dados\\" + name;
  tx.v_LowTamArquivo = static_cast<std::uint32_t>(data.size());
  tx.v_HighTamArquivo = static_cast<std::uint32_t>(static_cast<std::uint64_t>(data.size()) >> 32);
  tx.v_Destinatario = to;
  tx.v_Crc32 = static_cast<std::int32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size())));
  tx.v_TipoCompac = t_TipoPacote::tpLegado;
  return tx;
}

// The upload of a transmission whose "5" was answered `started`: 2086 and
// the bytes; true when the server acknowledged the whole file.
bool upload(ControlConnection& control, const t_RegRespTransm& started, const Bytes& data, int port,
            std::chrono::milliseconds ackWait = 10s) {
  TransferConnection t(port);
  const T_RegTransacao opened = control.c.transact(
      TransactionCode::InicializaUploadContinuo, c_TipoRegPedido,
      transferInfo(control.folder, started.v_NomeArqArmaz, t.id, data.size(), 0, t_TipoTxRx::txrxUpload));
  if (errorCode(opened) != 0) return false;
  const auto info = payloadAs<T_RespInfoArquivo>(opened);
  try {
    if (info.v_HandleArquivo != 0) t.c.sendRaw(std::span(data).subspan(test::sizeOf(info)));
  } catch (const std::runtime_error&) {
    return false;  // closed by the server
  }
  const auto ack = control.c.receive(ackWait);
  return ack && ack->v_CodTransacao == 2084 && ack->v_TipoReg == c_TipoRegFinal;
}

// A whole transmission on a logged-on connection. Returns the final answer,
// or the "6" answer of a file already sent, or the first error.
T_RegTransacao transmit(ControlConnection& control, const Bytes& data, const std::string& name, int port) {
  t_RegArqTransm tx = announcement(data, name);
  const T_RegTransacao first = control.c.transact(TransactionCode::Transmissao, c_TipoRegInicioTransm, tx);
  if (first.v_TipoReg != c_TipoRegPedido) return first;
  if (!upload(control, payloadAs<t_RegRespTransm>(first), data, port)) return errorAnswer(ErrorCode::ServerFileWrite);
  tx.v_CheckSum = static_cast<std::int32_t>(checksumOf(data));
  tx.v_LowTamCompactado = static_cast<std::uint32_t>(data.size());
  return control.c.transact(TransactionCode::Transmissao, c_TipoRegFinal, tx);
}

// The bytes of file `isn` as its addressee receives them.
Bytes receive(ControlConnection& control, std::int32_t isn, int port) {
  t_RegArqReceber rq;
  rq.v_IsnArquivo = isn;
  const T_RegTransacao rx = control.c.transact(TransactionCode::Recepcao, c_TipoRegPedido, rq);
  if (rx.v_TipoReg != c_TipoRegPedido) return {};
  const auto answer = payloadAs<t_RegRespReceber>(rx);
  TransferConnection t(port);
  const T_RegTransacao opened =
      control.c.transact(TransactionCode::InicializaDownloadContinuo, c_TipoRegPedido,
                         transferInfo(control.folder, answer.v_NomeArqArmaz, t.id, 0, 0, t_TipoTxRx::txrxDnload));
  if (errorCode(opened) != 0) return {};
  Bytes got = t.c.receiveBytes(test::sizeOf(payloadAs<T_RespInfoArquivo>(opened)), 10s);
  control.c.receive(5s);  // 2085
  return got;
}

std::int32_t isnOf(const T_RegTransacao& answer) { return payloadAs<t_RegRespTransm>(answer).v_IsnArquivo; }

// ANA sends a file to BRUNO, who receives it: the whole path a real client takes.
void sendAndReceive(const ExchangeServer& server, const Bytes& data, const std::string& name) {
  ControlConnection ana(server.port(), ExchangeServer::kAdmin, ExchangeServer::kAdminPassword, ExchangeServer::kContext);
  const T_RegTransacao done = transmit(ana, data, name, server.port());
  ASSERT_EQ(done.v_TipoReg, c_TipoRegFinal) << "error " << errorCode(done) << "\n" << server.log();
  ControlConnection bruno(server.port(), ExchangeServer::kUser, ExchangeServer::kUserPassword,
                          ExchangeServer::kContext);
  EXPECT_EQ(receive(bruno, isnOf(done), server.port()), data);
}

std::string admin(const ExchangeServer& server, const std::string& args) {
  return test::commandOutput(ExchangeServer::program().string() + " --data " + server.dataDir().string() + " " +
                             args + " 2>&1");
}

std::vector<std::string> logLines(const ExchangeServer& server, const std::string& containing) {
  std::vector<std::string> lines;
  std::istringstream in(server.log());
  for (std::string line; std::getline(in, line);)
    if (line.find(containing) != std::string::npos) lines.push_back(line);
  return lines;
}

ExchangeServer::Options serving(std::vector<std::string> args) {
  ExchangeServer::Options o;
  o.serveArgs = std::move(args);
  return o;
}

struct Fds {
  std::vector<int> fds;
  ~Fds() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
};

// --- connections ------------------------------------------------------------

TEST(ServerLimits, ConnectionsOverTheLimitsAreClosedAtOnceWhileARealClientIsServed) {
  ExchangeServer server(serving({"--max-connections", "40", "--max-connections-per-address", "25",
                                 "--logon-timeout", "60"}));
  Fds idle;
  // One machine opens more than its share; two others fill the rest.
  for (int i = 0; i < 60; ++i) idle.fds.push_back(connectFrom("127.0.0.2", server.port()));
  ASSERT_TRUE(pollUntil([&] { return logLines(server, "connections per address").size() > 0; }, 5000));
  int closed = 0;
  for (int fd : idle.fds) closed += closedByServer(fd, 50ms);
  EXPECT_EQ(closed, 35);
  for (const char* other : {"127.0.0.3", "127.0.0.4"})
    for (int i = 0; i < 10; ++i) idle.fds.push_back(connectFrom(other, server.port()));
  // 25 + 10 + 5 fill the 40; the last five wait behind nothing: closed.
  int closedOthers = 0;
  for (std::size_t i = 60; i < idle.fds.size(); ++i) closedOthers += closedByServer(idle.fds[i], 50ms);
  EXPECT_EQ(closedOthers, 5);

  // The limit is full: a real client is refused too, and served once room is made.
  PacketClient refused(server.port());
  EXPECT_TRUE(refused.closedByPeer(2000ms));
  for (int k = 0; k < 10; ++k) {
    ::close(idle.fds[static_cast<std::size_t>(k)]);
    idle.fds[static_cast<std::size_t>(k)] = -1;
  }
  ASSERT_TRUE(pollUntil([&] { return logLines(server, "closed: by the client").size() >= 10; }, 5000));
  sendAndReceive(server, someBytes(200'000, 1), "durante-inundacao.bin");

  // Refusals are summed up, at most one line a second.
  const auto lines = logLines(server, "refused connections:");
  EXPECT_GE(lines.size(), 1u);
  EXPECT_LE(lines.size(), 3u) << server.log();
}

struct TimeoutCase {
  const char* what;
  std::vector<std::string> args;
  // Brings the connection to the state the time-out is about; returns it.
  std::function<std::unique_ptr<PacketClient>(int port)> open;
  std::chrono::milliseconds timeout;
  const char* logged;
};

TEST(ServerLimits, EachKindOfConnectionIsClosedAtItsOwnTimeout) {
  const std::vector<TimeoutCase> cases = {
      {"never logs on", {"--logon-timeout", "1"},
       [](int port) { return std::make_unique<PacketClient>(port); }, 1000ms, "not logged on within 1 s"},
      {"identified but never logs on", {"--logon-timeout", "1"},
       [](int port) {
         auto c = std::make_unique<PacketClient>(port);
         c->transact(TransactionCode::IdentificaMaquina, c_TipoRegPedido, test::transferStation());
         return c;
       },
       1000ms, "not logged on within 1 s"},
      {"transfer connection that moves nothing", {"--transfer-timeout", "1.5"},
       [](int port) {
         auto c = std::make_unique<PacketClient>(port);
         c->transact(TransactionCode::InicializaConexaoSecundaria, c_TipoRegPedido, test::transferStation());
         return c;
       },
       1500ms, "no bytes moved on the transfer connection for 1.5 s"},
      {"logged on and silent", {"--idle-timeout", "1.5"},
       [](int port) {
         auto c = std::make_unique<PacketClient>(port);
         c->transact(TransactionCode::LogonUsuario, c_TipoRegPedido,
                     logonRecord(ExchangeServer::kUser, ExchangeServer::kUserPassword));
         return c;
       },
       1500ms, "idle for 1.5 s"},
  };
  for (const TimeoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    ExchangeServer server(serving(c.args));
    const auto opened = Clock::now();
    auto client = c.open(server.port());
    ASSERT_TRUE(client->closedByPeer(c.timeout + 3000ms)) << server.log();
    const auto lasted = Clock::now() - opened;
    EXPECT_GE(lasted, c.timeout);
    EXPECT_LT(lasted, c.timeout + 1500ms);
    EXPECT_TRUE(server.waitForLog(c.logged)) << server.log();
  }
}

TEST(ServerLimits, ALoggedOnClientThatKeepsAliveIsNeverCut) {
  ExchangeServer server(serving({"--idle-timeout", "1", "--logon-timeout", "1"}));
  ControlConnection bruno(server.port(), ExchangeServer::kUser, ExchangeServer::kUserPassword,
                          ExchangeServer::kContext);
  // Four times the idle time-out, identifying itself as the client's
  // keep-alive does, well within it.
  const auto until = Clock::now() + 4s;
  while (Clock::now() < until) {
    const T_RegTransacao answer =
        bruno.c.transact(TransactionCode::IdentificaMaquina, c_TipoRegPedido, test::transferStation());
    ASSERT_EQ(answer.v_TipoReg, c_TipoRegPedido);
    EXPECT_EQ(payloadAs<T_InfoMaquina>(answer).v_CodUser, ExchangeServer::kUser);
    std::this_thread::sleep_for(300ms);
  }
  EXPECT_TRUE(logLines(server, "closed:").empty()) << server.log();
}

// --- logons -----------------------------------------------------------------

TEST(ServerLimits, ALogonFloodNeitherDelaysLoggedOnUsersNorStarvesAnotherAddress) {
  ExchangeServer server(serving({"--address-lockout-after", "100000", "--user-lockout-after", "100000",
                                 "--logon-delay-after", "100000"}));
  ControlConnection ana(server.port(), ExchangeServer::kAdmin, ExchangeServer::kAdminPassword,
                        ExchangeServer::kContext);
  std::atomic<bool> stop{false};
  std::atomic<int> guesses{0};
  struct Flood {
    std::atomic<bool>& stop;
    std::vector<std::thread> threads;
    ~Flood() { end(); }
    void end() {
      stop = true;
      for (auto& t : threads)
        if (t.joinable()) t.join();
    }
  } flooding{stop, {}};
  auto& flood = flooding.threads;
  for (int i = 0; i < 40; ++i)
    flood.emplace_back([&, i] {
      const int fd = connectFrom("127.0.0.2", server.port());
      if (fd < 0) return;
      const auto request = PacketClient::requestBytes(TransactionCode::LogonUsuario, c_TipoRegPedido,
                                                      logonRecord("BRUNO", "errada" + std::to_string(i)));
      std::vector<std::uint8_t> received;
      T_Pacote answer;
      while (!stop) {
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) break;
        if (!test::readPacket(fd, received, answer, [&] { return stop.load(); })) break;
        ++guesses;
      }
      ::close(fd);
    });
  // Every worker checks a guess, more wait (the flood is well on).
  ASSERT_TRUE(pollUntil([&] { return guesses >= 4; }, 30000)) << server.log();
  const int before = guesses;

  // A logged-on user's transfer and transactions go on at their pace.
  const auto started = Clock::now();
  const Bytes data = someBytes(2 << 20, 7);
  const T_RegTransacao done = transmit(ana, data, "sob-ataque.bin", server.port());
  const auto took = Clock::now() - started;
  // A fresh logon from another machine takes its turn beside the flood.
  const auto logonStarted = Clock::now();
  ControlConnection bruno(server.port(), ExchangeServer::kUser, ExchangeServer::kUserPassword,
                          ExchangeServer::kContext);
  const auto logonTook = Clock::now() - logonStarted;
  const int during = guesses - before;
  flooding.end();

  ASSERT_EQ(done.v_TipoReg, c_TipoRegFinal) << server.log();
  EXPECT_EQ(receive(bruno, isnOf(done), server.port()), data);
  // Behind 40 queued guesses, each a slow password check, both would take
  // tens of seconds.
  EXPECT_LT(took, 5s);
  EXPECT_LT(logonTook, 5s);
  EXPECT_GT(during, 0) << "the flood went on meanwhile";
}

struct Attempt {
  const char* user;
  const char* password;
  const char* context;
  int expectedError;        // 0: logged on
  std::chrono::milliseconds atLeast;  // the answer came no sooner
};

TEST(ServerLimits, FailedLogonsAreDelayedMoreAndMoreThenRefusedUntilSuccessOrTheCommandClears) {
  ExchangeServer server(serving({"--logon-delay-after", "2", "--logon-delay", "0.3", "--user-lockout-after", "5",
                                 "--address-lockout-after", "1000"}));
  const std::string bruno = ExchangeServer::kUser;
  const std::string good = ExchangeServer::kUserPassword;
  const auto attempt = [&](const Attempt& a) {
    PacketClient c(server.port());
    const auto start = Clock::now();
    const T_RegTransacao answer =
        c.transact(TransactionCode::LogonUsuario, c_TipoRegPedido, logonRecord(a.user, a.password, a.context));
    const auto took = Clock::now() - start;
    EXPECT_EQ(errorCode(answer), a.expectedError) << a.user << "/" << a.password;
    EXPECT_GE(took, a.atLeast) << a.user << "/" << a.password;
    return took;
  };
  const auto fast = 0ms;
  // What a client learns: an unknown context is told apart; an unknown user
  // and a wrong password are the same access denied (11); so is a refusal.
  attempt({"BRUNO", "errada", "NENHUM", 72, fast});
  attempt({"ninguem", "errada", "DEMO", 11, fast});
  // A success resets what was counted for BRUNO and this address.
  attempt({"BRUNO", "errada", "DEMO", 11, fast});
  attempt({"BRUNO", good.c_str(), "DEMO", 0, fast});
  const std::vector<Attempt> growing = {
      {"BRUNO", "errada", "DEMO", 11, fast},    {"BRUNO", "errada", "DEMO", 11, fast},
      {"BRUNO", "errada", "DEMO", 11, 300ms},   {"BRUNO", "errada", "DEMO", 11, 600ms},
      {"BRUNO", "errada", "DEMO", 11, 1200ms},  // the fifth failure: refused from now on
      {"BRUNO", good.c_str(), "DEMO", 11, fast},
  };
  for (const Attempt& a : growing) attempt(a);
  EXPECT_TRUE(server.waitForLog("logon refused, throttled (user refused for")) << server.log();

  const std::string listed = admin(server, "logon-throttles");
  EXPECT_NE(listed.find("DEMO/BRUNO"), std::string::npos) << listed;
  EXPECT_NE(listed.find("127.0.0.1"), std::string::npos) << listed;
  EXPECT_NE(admin(server, "clear-logon-throttles --context demo --user bruno").find("Cleared 1 throttle"),
            std::string::npos);
  attempt({"BRUNO", good.c_str(), "DEMO", 0, fast});
  // The success cleared the address too; the other names typed stay counted.
  const std::string after = admin(server, "logon-throttles");
  EXPECT_EQ(after.find("127.0.0.1"), std::string::npos) << after;
  EXPECT_EQ(after.find("DEMO/BRUNO"), std::string::npos) << after;
  EXPECT_NE(after.find("DEMO/NINGUEM"), std::string::npos) << after;
  EXPECT_EQ(server.log().find(good), std::string::npos) << "a password reached the log";
}

// --- logs -------------------------------------------------------------------

TEST(ServerLimits, HostileNamesReachTheLogAsOneEscapedLineEach) {
  ExchangeServer server;
  struct Hostile {
    const char* user;
    const char* context;
    const char* escaped;  // how the user or context reads back
  };
  const std::vector<Hostile> cases = {
      {"EVE\n00:00:00 forged", "DEMO", "EVE\\x0A00:00:00 forged\""},  // codes hold 25 characters
      {"EVE\r\x1b[2J\x1b[31mred", "DEMO", "EVE\\x0D\\x1B[2J\\x1B[31mred"},
      {"EVE\x7f\tTAB", "DEMO", "EVE\\x7F\\x09TAB"},
      {"EVE", "DE\nMO", "DE\\x0AMO"},
  };
  for (const Hostile& h : cases) {
    PacketClient c(server.port());
    EXPECT_NE(errorCode(c.transact(TransactionCode::LogonUsuario, c_TipoRegPedido,
                                   logonRecord(h.user, "s3gr3d0!", h.context))),
              0);
  }
  ASSERT_TRUE(pollUntil([&] { return logLines(server, "logon refused").size() == cases.size(); }, 5000))
      << server.log();
  const std::string log = server.log();
  for (const Hostile& h : cases) EXPECT_EQ(logLines(server, h.escaped).size(), 1u) << h.escaped << "\n" << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(log.find('\r'), std::string::npos);
  const auto forged = logLines(server, "forged");
  ASSERT_EQ(forged.size(), 1u);
  EXPECT_NE(forged[0].find("logon refused"), std::string::npos);
  EXPECT_EQ(log.find("s3gr3d0!"), std::string::npos);
}

TEST(ServerLimits, LogTextEscapesControlsAndBrokenUtf8AndKeepsTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text, \"quoted\"", "plain text, \"quoted\""},
      {"typed \\x0A, backslash", "typed \\x5Cx0A, backslash"},
      {"a\nb\r\tc", "a\\x0Ab\\x0D\\x09c"},
      {std::string("nul\0here", 8), "nul\\x00here"},
      {"Jo\xc3\xa3o Demonstra\xc3\xa7\xc3\xa3o", "Jo\xc3\xa3o Demonstra\xc3\xa7\xc3\xa3o"},
      {"csi \xc2\x9b" "31m", "csi \\xC2\\x9B31m"},  // a C1 control in UTF-8
      {"latin1 \xe3 byte", "latin1 \\xE3 byte"},    // not UTF-8
      {"cut \xe2\x82", "cut \\xE2\\x82"},
      {"euro \xe2\x82\xac", "euro \xe2\x82\xac"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(escapeLogText(in), out);
}

// --- concurrent sends -------------------------------------------------------

TEST(ServerLimits, TwoClientsOfOneUserSendingTheSameFileAtOnceBothSucceedWithOneCopyStored) {
  // Slow transfers, so that the second announcement comes while the first upload runs.
  ExchangeServer server(serving({"--test-faults", "--fault-transfer-rate", "2000000"}));
  const Bytes data = someBytes(1 << 20, 11);
  T_RegTransacao answers[2];
  std::atomic<int> ready{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 2; ++i)
    clients.emplace_back([&, i] {
      ControlConnection ana(server.port(), ExchangeServer::kAdmin, ExchangeServer::kAdminPassword,
                            ExchangeServer::kContext);
      ++ready;
      while (ready < 2) std::this_thread::yield();
      answers[i] = transmit(ana, data, "mesmo.bin", server.port());
    });
  for (auto& t : clients) t.join();
  for (const T_RegTransacao& a : answers) {
    EXPECT_TRUE(a.v_TipoReg == c_TipoRegFinal || a.v_TipoReg == c_TipoRegJaEnviado)
        << "answer " << a.v_TipoReg << " error " << errorCode(a) << "\n"
        << server.log();
  }
  ASSERT_EQ(isnOf(answers[0]), isnOf(answers[1]));
  const int alreadySent =
      (answers[0].v_TipoReg == c_TipoRegJaEnviado ? 1 : 0) + (answers[1].v_TipoReg == c_TipoRegJaEnviado ? 1 : 0);
  EXPECT_EQ(alreadySent, 1) << server.log();
  std::size_t stored = 0;
  for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(server.dataDir() / "files")) ++stored;
  EXPECT_EQ(stored, 1u);
  ControlConnection bruno(server.port(), ExchangeServer::kUser, ExchangeServer::kUserPassword,
                          ExchangeServer::kContext);
  EXPECT_EQ(receive(bruno, isnOf(answers[0]), server.port()), data);
}

// --- space ------------------------------------------------------------------

// A small file system of its own under the server's data directory, which
// keeps what the directory held; needs the right to mount.
class SmallDisk {
 public:
  SmallDisk(ExchangeServer& server, const std::string& size) : v_Server(server), v_Dir(server.dataDir()) {
    const auto saved = v_Dir.parent_path() / "saved-data";
    std::filesystem::rename(v_Dir, saved);
    std::filesystem::create_directory(v_Dir);
    v_Mounted = ::mount("tmpfs", v_Dir.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0700").c_str()) == 0;
    v_Error = errno;
    std::filesystem::copy(saved, v_Dir, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(saved);
  }
  ~SmallDisk() {
    v_Server.stop();
    if (v_Mounted) ::umount2(v_Dir.c_str(), MNT_DETACH);
  }
  bool mounted() const { return v_Mounted; }
  std::string error() const { return std::strerror(v_Error); }
  std::int64_t freeBytes() const {
    struct statvfs s {};
    ::statvfs(v_Dir.c_str(), &s);
    return static_cast<std::int64_t>(s.f_bavail) * static_cast<std::int64_t>(s.f_frsize);
  }
  // Fills the file system but for `leave` bytes.
  void fill(std::int64_t leave) {
    std::ofstream f(v_Dir / "filler", std::ios::binary);
    const std::vector<char> block(64 * 1024, 'x');
    while (freeBytes() > leave && f) f.write(block.data(), std::min<std::int64_t>(block.size(), freeBytes() - leave));
    f.flush();
  }
  void unfill() { std::filesystem::remove(v_Dir / "filler"); }

 private:
  ExchangeServer& v_Server;
  std::filesystem::path v_Dir;
  bool v_Mounted = false;
  int v_Error = 0;
};

TEST(ServerLimits, AFullDiskRefusesWhatItCannotHoldAndRecoversOncePartialUploadsArePurged) {
  ExchangeServer::Options options = serving({"--space-reserve", "2M", "--partial-expiry-days", "0.00002"});
  options.start = false;
  ExchangeServer server(std::move(options));
  SmallDisk disk(server, "24m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.error() << "): needs root";
  server.start();
  const int port = server.port();
  ControlConnection ana(port, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword, ExchangeServer::kContext);

  // An announced size over what the disk holds less the reserve is refused
  // at once, and nothing is held for it.
  const auto announce = [&](std::int64_t size, const std::string& name) {
    t_RegArqTransm tx = announcement({}, name);
    tx.v_LowTamArquivo = static_cast<std::uint32_t>(size);
    return ana.c.transact(TransactionCode::Transmissao, c_TipoRegInicioTransm, tx);
  };
  const std::int64_t free = disk.freeBytes();
  EXPECT_EQ(errorCode(announce(700 << 20, "enorme.bin")), 107);
  EXPECT_EQ(errorCode(announce(free - (1 << 20), "quase.bin")), 107) << "the reserve is kept";
  EXPECT_EQ(errorCode(announce(free - (3 << 20), "cabe.bin")), 0);
  EXPECT_TRUE(server.waitForLog("not enough free space")) << server.log();

  // An upload cut half-way stays, listed with its bytes, until purged.
  const Bytes half = someBytes(6 << 20, 3);
  {
    ControlConnection carlos(port, ExchangeServer::kUser, ExchangeServer::kUserPassword, ExchangeServer::kContext);
    t_RegArqTransm tx = announcement(half, "metade.bin", "ANA");
    const T_RegTransacao first = carlos.c.transact(TransactionCode::Transmissao, c_TipoRegInicioTransm, tx);
    ASSERT_EQ(first.v_TipoReg, c_TipoRegPedido);
    TransferConnection t(port);
    ASSERT_EQ(errorCode(carlos.c.transact(
                  TransactionCode::InicializaUploadContinuo, c_TipoRegPedido,
                  transferInfo(carlos.folder, payloadAs<t_RegRespTransm>(first).v_NomeArqArmaz, t.id, half.size(), 0,
                               t_TipoTxRx::txrxUpload))),
              0);
    t.c.sendRaw(std::span(half).first(3 << 20));
    ASSERT_TRUE(pollUntil([&] { return admin(server, "partial-uploads").find("3145728") != std::string::npos; },
                          5000));
  }
  const std::string listed = admin(server, "partial-uploads");
  EXPECT_NE(listed.find("BRUNO"), std::string::npos) << listed;
  EXPECT_NE(listed.find("metade.bin"), std::string::npos) << listed;

  // Something else fills the disk after a transmission was let in: its
  // writes fail, and while the disk is full the next send is refused
  // cleanly; once space is back nothing of it blocks a send.
  const Bytes late = someBytes(2 << 20, 4);
  const T_RegTransacao lateStart =
      ana.c.transact(TransactionCode::Transmissao, c_TipoRegInicioTransm, announcement(late, "tarde.bin"));
  ASSERT_EQ(lateStart.v_TipoReg, c_TipoRegPedido);
  disk.fill(0);
  EXPECT_FALSE(upload(ana, payloadAs<t_RegRespTransm>(lateStart), late, port, 2000ms));
  // The store's own write (2086) or the file's fails, whichever comes first.
  EXPECT_TRUE(pollUntil(
      [&] {
        const std::string log = server.log();
        return log.find("database or disk is full") != std::string::npos ||
               log.find("cannot write the partial file") != std::string::npos;
      },
      5000))
      << server.log();
  EXPECT_EQ(errorCode(transmit(ana, someBytes(6, 5), "pequeno.txt", port)), 107);
  disk.unfill();
  EXPECT_NE(admin(server, "purge-partial-uploads --context DEMO --user bruno").find("Purged 1 partial upload"),
            std::string::npos);
  EXPECT_NE(admin(server, "partial-uploads").find("tarde.bin"), std::string::npos);
  EXPECT_NE(admin(server, "purge-partial-uploads --older-than 0").find("Purged"), std::string::npos);
  EXPECT_NE(admin(server, "partial-uploads").find("No partial uploads"), std::string::npos);
  sendAndReceive(server, someBytes(6, 5), "pequeno.txt");

  // Left idle past the expiry, a partial upload is purged when the server starts.
  EXPECT_EQ(errorCode(announce(1000, "esquecido.bin")), 0);
  ASSERT_NE(admin(server, "partial-uploads").find("esquecido.bin"), std::string::npos);
  std::this_thread::sleep_for(2s);  // the expiry is measured in days: no event marks its passing
  server.stop();
  server.start();
  EXPECT_TRUE(server.waitForLog("purged 1 partial uploads idle")) << server.log();
  EXPECT_NE(admin(server, "partial-uploads").find("No partial uploads"), std::string::npos);
}

}  // namespace
}  // namespace velmar::server
