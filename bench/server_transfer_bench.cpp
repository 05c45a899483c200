// The exchange server's file transfers, measured against a plain TCP copy
// over loopback in the same run.
//  - Upload: a minimal client sends a file (sendfile) on a transfer
//    connection after 2004 "5" and 2086; timed from the first byte to the
//    2084 acknowledgement (the server has synced the file by then) plus the
//    final 2004 "1" (checks, rename, commit). The peer: a TCP receiver that
//    writes the bytes to a file in the same pieces and syncs it.
//  - Download: 2013 and 2087, the bytes written to a local file and synced,
//    until the 2085 control packet. The peer: a TCP sender (sendfile) to a
//    receiver that writes and syncs the same way.
//  - The server's peak resident memory over the run.
//   server_transfer_bench --corpus DIR --mode quick|full --scratch DIR
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/exchange_server.h"
#include "../tests/support/file_transfer_client.h"
#include "wire/error_codes.h"
#include "bench_options.h"

namespace {

using namespace velmar;
using Clock = std::chrono::steady_clock;
constexpr std::size_t c_Piece = 1 << 20;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct FileSums {
  std::uint32_t checksum = 0;
  std::uint32_t crc = 0;
};

// Writes `mib` MiB of random bytes and returns their checksum and CRC-32.
FileSums makeFile(const std::string& path, std::size_t mib) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 gen(42);
  std::vector<std::uint64_t> piece(c_Piece / 8);
  FileSums s;
  std::uint32_t k = 0;
  for (std::size_t i = 0; i < mib; ++i) {
    for (auto& w : piece) w = gen();
    const auto* b = reinterpret_cast<const std::uint8_t*>(piece.data());
    for (std::size_t j = 0; j < c_Piece; ++j) s.checksum ^= b[j] * ++k;
    s.crc = static_cast<std::uint32_t>(::crc32(s.crc, b, c_Piece));
    out.write(reinterpret_cast<const char*>(b), c_Piece);
  }
  return s;
}

void sendFile(int socket, const std::string& path, std::uint64_t from) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  ::fstat(fd, &st);
  off_t at = static_cast<off_t>(from);
  while (at < st.st_size) {
    const ssize_t n = ::sendfile(socket, fd, &at, static_cast<std::size_t>(st.st_size - at));
    if (n <= 0) throw std::runtime_error("sendfile failed");
  }
  ::close(fd);
}

// Reads `count` bytes from the socket into a new file, in pieces, and syncs it.
void receiveFile(int socket, const std::string& path, std::uint64_t count) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::vector<char> buffer(c_Piece);
  std::uint64_t done = 0;
  while (done < count) {
    const ssize_t n = ::recv(socket, buffer.data(), std::min<std::uint64_t>(buffer.size(), count - done), 0);
    if (n <= 0) throw std::runtime_error("the connection closed early");
    if (::write(fd, buffer.data(), static_cast<std::size_t>(n)) != n) throw std::runtime_error("write failed");
    done += static_cast<std::uint64_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
}

// The peer: a plain TCP copy of the file in one direction, over loopback.
double tcpCopySeconds(const std::string& source, const std::string& target, std::uint64_t size) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
  ::listen(listener, 1);
  socklen_t length = sizeof sin;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&sin), &length);
  std::thread receiver([&] {
    const int fd = ::accept(listener, nullptr, nullptr);
    receiveFile(fd, target, size);
    const char done = 1;
    (void)::send(fd, &done, 1, MSG_NOSIGNAL);
    ::close(fd);
  });
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto start = Clock::now();
  ::connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
  sendFile(fd, source, 0);
  char done = 0;
  (void)::recv(fd, &done, 1, 0);
  const double seconds = secondsSince(start);
  receiver.join();
  ::close(fd);
  ::close(listener);
  return seconds;
}

double uploadSeconds(int port, const std::string& path, std::uint64_t size, const FileSums& sums, std::int32_t& isn) {
  test::ControlConnection control(port, test::ExchangeServer::kAdmin, test::ExchangeServer::kAdminPassword,
                                  test::ExchangeServer::kContext);
  t_RegArqTransm tx;
  tx.v_NomeArquivo = "C:\\bancada\\grande.bin";
  tx.v_Destinatario = test::ExchangeServer::kUser;
  tx.v_Crc32 = static_cast<std::int32_t>(sums.crc);
  test::setSize(tx, size, size);
  const auto started =
      payloadAs<t_RegRespTransm>(control.c.transact(TransactionCode::Transmissao, c_TipoRegInicioTransm, tx));
  isn = started.v_IsnArquivo;
  test::TransferConnection t(port);
  const auto opened = control.c.transact(
      TransactionCode::InicializaUploadContinuo, c_TipoRegPedido,
      test::transferInfo(control.folder, started.v_NomeArqArmaz, t.id, size, 0, t_TipoTxRx::txrxUpload));
  if (test::errorCodeOf(opened) != wireCode(ErrorCode::Success)) throw std::runtime_error("2086 refused");
  const auto start = Clock::now();
  sendFile(t.c.fd(), path, 0);
  const auto ack = control.c.receive(std::chrono::minutes(10));
  if (!ack || ack->v_CodTransacao != wireCode(TransactionCode::RespostaDeUploadContinuo))
    throw std::runtime_error("no upload acknowledgement");
  tx.v_CheckSum = static_cast<std::int32_t>(sums.checksum);
  if (control.c.transact(TransactionCode::Transmissao, c_TipoRegFinal, tx).v_TipoReg != c_TipoRegFinal)
    throw std::runtime_error("final step refused");
  return secondsSince(start);
}

double downloadSeconds(int port, std::int32_t isn, const std::string& target) {
  test::ControlConnection control(port, test::ExchangeServer::kUser, test::ExchangeServer::kUserPassword,
                                  test::ExchangeServer::kContext);
  t_RegArqReceber rq;
  rq.v_IsnArquivo = isn;
  const auto answer = payloadAs<t_RegRespReceber>(control.c.transact(TransactionCode::Recepcao, c_TipoRegPedido, rq));
  test::TransferConnection t(port);
  const auto start = Clock::now();
  const auto opened =
      control.c.transact(TransactionCode::InicializaDownloadContinuo, c_TipoRegPedido,
                         test::transferInfo(control.folder, answer.v_NomeArqArmaz, t.id, 0, 0, t_TipoTxRx::txrxDnload));
  if (test::errorCodeOf(opened) != wireCode(ErrorCode::Success)) throw std::runtime_error("2087 refused");
  receiveFile(t.c.fd(), target, test::sizeOf(payloadAs<T_RespInfoArquivo>(opened)));
  const auto control2085 = control.c.receive(std::chrono::minutes(1));
  if (!control2085 || control2085->v_CodTransacao != wireCode(TransactionCode::RespostaDeDownloadContinuo))
    throw std::runtime_error("no download control packet");
  return secondsSince(start);
}

long peakRssKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parseBenchOptions(argc, argv, "server_transfer_bench");
  if (!options) return 2;
  const std::size_t mib = options->quick ? 4 : 512;
  const std::string source = options->scratch + "/server_transfer_source.bin";
  const std::string copy = options->scratch + "/server_transfer_copy.bin";
  const std::string received = options->scratch + "/server_transfer_received.bin";
  try {
    const FileSums sums = makeFile(source, mib);
    const std::uint64_t size = static_cast<std::uint64_t>(mib) * c_Piece;
    test::ExchangeServer server;
    std::int32_t isn = 0;
    // Each pair interleaves ours with the peer so both see the same machine.
    const double tcpUp = tcpCopySeconds(source, copy, size);
    const double up = uploadSeconds(server.port(), source, size, sums, isn);
    const double down = downloadSeconds(server.port(), isn, received);
    const double tcpDown = tcpCopySeconds(source, copy, size);
    const long rss = peakRssKiB(server.pid());
    std::filesystem::remove(source);
    std::filesystem::remove(copy);
    const bool same = std::filesystem::file_size(received) == size;
    std::filesystem::remove(received);
    std::printf("MBPS server_upload %.1f\nMBPS server_download %.1f\n", static_cast<double>(mib) / up,
                static_cast<double>(mib) / down);
    std::printf("RATIO server_upload_vs_tcp_copy %.3f\n", tcpUp / up);
    std::printf("RATIO server_download_vs_tcp_copy %.3f\n", tcpDown / down);
    std::printf("PEAK_RSS_MIB server_transfer %.1f\n", static_cast<double>(rss) / 1024.0);
    std::printf("CHECK server_transfer_size %s\n", same ? "ok" : "wrong");
    return same ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "server_transfer_bench: %s\n", e.what());
    return 1;
  }
}
