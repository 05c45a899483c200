// The exchange server under load and floods, with its default limits:
//  - many clients at once, each logging on, sending a 64 KiB file and
//    receiving one, against as many concurrent sftp sessions doing the same
//    through the sshd of the transfer peers (sftp's wall time / ours);
//  - fresh logons meanwhile, and while connections from another address
//    send wrong passwords in a loop (99th percentile);
//  - the server's peak memory with many idle connections opened against it
//    (most refused by the limits), and its memory once they have closed.
//   server_load_bench --corpus DIR --mode quick|full --scratch DIR
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/exchange_server.h"
#include "../tests/support/file_transfer_client.h"
#include "bench_options.h"
#include "transfer_peers.h"
#include "wire/error_codes.h"

namespace {

using namespace velmar;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t c_FileSize = 64 * 1024;

Bytes randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(size);
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  return b;
}

// A TCP connection to the server from the loopback address `source`; -1 when refused.
int connectFrom(const std::string& source, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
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

// One client's round: logs on as ANA, sends `data` to BRUNO, receives file
// `isn` (delivered to ANA beforehand). True when every step succeeded and
// the bytes received are the file's.
bool clientRound(int port, const Bytes& data, int index, std::int32_t isn, const Bytes& expected) {
  test::ControlConnection ana(port, test::ExchangeServer::kAdmin, test::ExchangeServer::kAdminPassword,
                              test::ExchangeServer::kContext);
  t_RegArqTransm tx;
  tx.v_NomeArquivo = "C:\\carga\\arquivo" + std::to_string(index) + ".bin";
  tx.v_Destinatario = test::ExchangeServer::kUser;
  tx.v_Crc32 = static_cast<std::int32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size())));
  tx.v_TipoCompac = t_TipoPacote::tpLegado;
  test::setSize(tx, data.size(), data.size());
  const T_RegTransacao first = ana.c.transact(TransactionCode::Transmissao, c_TipoRegInicioTransm, tx);
  if (first.v_TipoReg != c_TipoRegPedido) return false;
  const auto started = payloadAs<t_RegRespTransm>(first);
  {
    test::TransferConnection t(port);
    const auto opened = ana.c.transact(
        TransactionCode::InicializaUploadContinuo, c_TipoRegPedido,
        test::transferInfo(ana.folder, started.v_NomeArqArmaz, t.id, data.size(), 0, t_TipoTxRx::txrxUpload));
    if (test::errorCodeOf(opened) != 0) return false;
    t.c.sendRaw(data);
    const auto ack = ana.c.receive(std::chrono::seconds(60));
    if (!ack || ack->v_CodTransacao != wireCode(TransactionCode::RespostaDeUploadContinuo)) return false;
  }
  if (ana.c.transact(TransactionCode::Transmissao, c_TipoRegFinal, tx).v_TipoReg != c_TipoRegFinal) return false;

  t_RegArqReceber rq;
  rq.v_IsnArquivo = isn;
  const T_RegTransacao rx = ana.c.transact(TransactionCode::Recepcao, c_TipoRegPedido, rq);
  if (rx.v_TipoReg != c_TipoRegPedido) return false;
  test::TransferConnection t(port);
  const auto opened = ana.c.transact(TransactionCode::InicializaDownloadContinuo, c_TipoRegPedido,
                                     test::transferInfo(ana.folder, payloadAs<t_RegRespReceber>(rx).v_NomeArqArmaz,
                                                        t.id, 0, 0, t_TipoTxRx::txrxDnload));
  if (test::errorCodeOf(opened) != 0) return false;
  const Bytes got =
      t.c.receiveBytes(test::sizeOf(payloadAs<T_RespInfoArquivo>(opened)), std::chrono::seconds(60));
  if (!ana.c.receive(std::chrono::seconds(60))) return false;  // 2085
  return got == expected &&
         ana.c.transact(TransactionCode::Recepcao, c_TipoRegFinal, rq).v_TipoReg == c_TipoRegFinal;
}

// Milliseconds of one fresh logon of `user`; -1 when refused.
double logonMs(int port, const char* user, const char* password) {
  const auto start = Clock::now();
  try {
    test::ControlConnection c(port, user, password, test::ExchangeServer::kContext);
  } catch (const std::exception&) {
    return -1;
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double p99(std::vector<double> samples) {
  if (samples.empty()) return -1;
  std::sort(samples.begin(), samples.end());
  const std::size_t at = std::min(samples.size() - 1, static_cast<std::size_t>(samples.size() * 99 / 100));
  return samples[at];
}

// Fresh logons one after another until `stop`, from 127.0.0.1.
std::thread logonSampler(int port, std::atomic<bool>& stop, std::vector<double>& samples, std::atomic<int>& refused) {
  return std::thread([port, &stop, &samples, &refused] {
    while (!stop) {
      const double ms = logonMs(port, test::ExchangeServer::kUser, test::ExchangeServer::kUserPassword);
      if (ms < 0)
        ++refused;
      else
        samples.push_back(ms);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
}

long statusKiB(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return -1;
}

void raiseDescriptorLimit() {
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parseBenchOptions(argc, argv, "server_load_bench");
  if (!options) return 2;
  const int clients = options->quick ? 20 : 100;
  const int flooders = options->quick ? 40 : 150;
  const int idle = options->quick ? 3000 : 20000;
  const auto floodTime = std::chrono::seconds(options->quick ? 4 : 20);
  raiseDescriptorLimit();
  const std::filesystem::path scratch = std::filesystem::absolute(options->scratch) / "server_load";
  std::filesystem::remove_all(scratch);
  std::filesystem::create_directories(scratch);
  bool ok = true;
  try {
    const Bytes data = randomBytes(c_FileSize, 1);
    const Bytes toReceive = randomBytes(c_FileSize, 2);
    const auto receivePath = scratch / "to_receive.bin";
    std::ofstream(receivePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(toReceive.data()), static_cast<std::streamsize>(toReceive.size()));
    const auto sendPath = scratch / "to_send.bin";
    std::ofstream(sendPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));

    // --- many clients at once, and sftp doing the same ---
    double oursSeconds = 0;
    std::vector<double> underLoad;
    {
      test::ExchangeServer::Options o;
      o.start = false;
      test::ExchangeServer server(std::move(o));
      if (server.admin({"deliver", "DEMO", "BRUNO", "ANA", receivePath.string(), "--count",
                        std::to_string(clients)}) != 0)
        throw std::runtime_error("deliver failed: " + server.log());
      std::smatch m;
      const std::string log = server.log();
      const std::regex isns("as ISNs ([0-9]+) to ([0-9]+)");
      if (!std::regex_search(log, m, isns)) throw std::runtime_error("no ISNs delivered: " + log);
      const std::int32_t firstIsn = std::stoi(m[1].str());
      server.start();
      std::atomic<bool> stop{false};
      std::atomic<int> refused{0};
      std::thread sampler = logonSampler(server.port(), stop, underLoad, refused);
      std::atomic<int> failed{0};
      std::vector<std::thread> threads;
      const auto start = Clock::now();
      for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
          try {
            if (!clientRound(server.port(), data, i, firstIsn + i, toReceive)) ++failed;
          } catch (const std::exception&) {
            ++failed;
          }
        });
      for (auto& t : threads) t.join();
      oursSeconds = bench::secondsSince(start);
      stop = true;
      sampler.join();
      if (failed > 0 || refused > 0) {
        std::fprintf(stderr, "server_load_bench: %d client rounds failed, %d logons refused\n", failed.load(),
                     refused.load());
        ok = false;
      }
    }
    double sftpSeconds = 0;
    {
      bench::SftpPeer sftp(scratch / "sftp");
      std::vector<std::thread> threads;
      std::atomic<int> failed{0};
      const auto start = Clock::now();
      for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
          const std::string n = std::to_string(i);
          try {
            sftp.runBatch({"put " + sendPath.string() + " " + (scratch / ("sent" + n + ".bin")).string(),
                           "get " + receivePath.string() + " " + (scratch / ("got" + n + ".bin")).string()},
                          n);
          } catch (const std::exception&) {
            ++failed;
          }
        });
      for (auto& t : threads) t.join();
      sftpSeconds = bench::secondsSince(start);
      if (failed > 0) {
        std::fprintf(stderr, "server_load_bench: %d sftp sessions failed\n", failed.load());
        ok = false;
      }
    }
    std::printf("RATIO server_100_clients_vs_sftp %.3f\n", sftpSeconds / oursSeconds);
    std::printf("LATENCY_MS logon_p99_under_load %.1f\n", p99(underLoad));

    // --- a flood of wrong passwords from another address ---
    std::vector<double> duringFlood;
    {
      test::ExchangeServer server;
      std::atomic<bool> stop{false};
      std::vector<std::thread> flood;
      for (int i = 0; i < flooders; ++i)
        flood.emplace_back([&, i] {
          const auto request = test::PacketClient::requestBytes(TransactionCode::LogonUsuario, c_TipoRegPedido, [&] {
            T_RegLogon r;
            // Not the sampled user: wrong passwords for him would lock him
            // out, as they should.
            r.v_CodUsr = "ANA";
            r.v_Senha = "errada" + std::to_string(i);
            r.v_Contexto = test::ExchangeServer::kContext;
            r.v_Modulo = "VelmarCl";
            return r;
          }());
          while (!stop) {
            const int fd = connectFrom("127.0.0.2", server.port());
            if (fd < 0) continue;
            std::vector<std::uint8_t> received;
            T_Pacote answer;
            while (!stop && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                                static_cast<ssize_t>(request.size()) &&
                   test::readPacket(fd, received, answer, [&] { return stop.load(); })) {
            }
            ::close(fd);
          }
        });
      std::atomic<int> refused{0};
      std::thread sampler = logonSampler(server.port(), stop, duringFlood, refused);
      std::this_thread::sleep_for(floodTime);
      stop = true;
      sampler.join();
      for (auto& t : flood) t.join();
      if (refused > 0) {
        std::fprintf(stderr, "server_load_bench: %d logons refused during the flood\n", refused.load());
        ok = false;
      }
    }
    std::printf("LATENCY_MS logon_p99_during_flood %.1f\n", p99(duringFlood));

    // --- idle connections, most over the limits ---
    {
      test::ExchangeServer server;
      const long before = statusKiB(server.pid(), "VmHWM:");
      std::vector<int> fds;
      fds.reserve(static_cast<std::size_t>(idle));
      for (int i = 0; i < idle; ++i) {
        // Spread over many addresses, as many machines would be.
        const std::string source = "127.0." + std::to_string(1 + i / 200) + "." + std::to_string(1 + i % 200);
        const int fd = connectFrom(source, server.port());
        if (fd >= 0) fds.push_back(fd);
      }
      // Over the limit the server accepts and closes, or leaves connections
      // in the listen queue: a figure of the run, not a failure of it (the
      // server's tests hold the refusal itself).
      const bool refusalsLogged =
          test::pollUntil([&] { return server.log().find("refused connections") != std::string::npos; }, 10000);
      const long peak = statusKiB(server.pid(), "VmHWM:");
      for (int fd : fds) ::close(fd);
      // The server reads the ends at once; its sweep (once a second) gives
      // the memory back. No event tells when that is done.
      std::this_thread::sleep_for(std::chrono::seconds(2));
      const long after = statusKiB(server.pid(), "VmRSS:");
      std::printf("PEAK_RSS_MIB server_20000_idle %.1f\n", static_cast<double>(std::max(before, peak)) / 1024.0);
      std::printf("PEAK_RSS_MIB server_after_flood %.1f\n", static_cast<double>(after) / 1024.0);
      std::printf("CHECK server_idle_connections_opened %s\n", fds.size() == static_cast<std::size_t>(idle) ? "ok" : "failed");
      std::printf("CHECK server_refusals_logged %s\n", refusalsLogged || idle <= 2048 ? "ok" : "failed");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "server_load_bench: %s\n", e.what());
    return 1;
  }
  std::filesystem::remove_all(scratch);
  std::printf("CHECK server_load_rounds %s\n", ok ? "ok" : "failed");
  return ok ? 0 : 1;
}
