// File transmission and reception through the exchange server, end to end:
// two engines (the sender and the recipient) logged on to a server started
// here, on loopback, moving the same files as the peers measured in the
// same run (bench/transfer_peers.h):
//  - per file kind (incompressible, compressible) and method (fast, slow):
//    MB/s of the work-file preparation, of the wire phase (first data byte to
//    the final acknowledgement, the server's sync included) and of the whole
//    send plus receive;
//  - RATIO wire_upload_vs_tcp_copy, wire_download_vs_tcp_copy: our wire
//    throughput over that of a plain TCP copy that syncs the file;
//  - RATIO send_receive_rapido_*_vs_sftp: sftp's put plus get time over our
//    send plus receive time with the fast method;
//  - a file past 2 GiB sent and received with both transfers cut beyond the
//    2 GiB mark: CHECK large_file_resume ok when it arrives byte-identical,
//    and the peak resident memory of the client and of the server meanwhile;
//  - RATIO many_small_files_vs_sftp: 1,000 files of 4 KiB sent one by one to
//    one addressee, who lists and receives them, against sftp putting and
//    getting the same files in one session (sftp's time over ours).
//   transfer_bench --corpus DIR --mode quick|full --scratch DIR
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../tests/support/transfer_fixture.h"
#include "bench_options.h"
#include "mailboxes/single_file_transfer.h"
#include "transfer/work_file.h"
#include "mailboxes/inbox_query.h"
#include "transfer_peers.h"

namespace {

using namespace velmar;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kMiB = 1024.0 * 1024.0;

// Bytes that do not compress, written in 1 MiB pieces.
void writeRandom(const fs::path& path, std::uint64_t size, unsigned seed) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 gen(seed);
  std::vector<std::uint64_t> piece(1 << 17);
  for (std::uint64_t done = 0; done < size;) {
    for (auto& w : piece) w = gen();
    const std::uint64_t n = std::min<std::uint64_t>(size - done, piece.size() * 8);
    out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(n));
    done += n;
  }
}

// The corpus's text repeated up to `size`: compresses like real documents.
void writeText(const fs::path& path, const fs::path& corpusText, std::uint64_t size) {
  std::ifstream in(corpusText, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) throw std::runtime_error("empty corpus text " + corpusText.string());
  std::ofstream out(path, std::ios::binary);
  for (std::uint64_t done = 0; done < size;) {
    const std::uint64_t n = std::min<std::uint64_t>(size - done, text.size());
    out.write(text.data(), static_cast<std::streamsize>(n));
    done += n;
  }
}

// Each byte tells its own position, so a piece written at the wrong offset
// shows; cheap enough for files of several GiB.
void writeCounting(const fs::path& path, std::uint64_t size) {
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint64_t> piece(1 << 17);
  std::uint64_t word = 0;
  for (std::uint64_t done = 0; done < size;) {
    for (auto& w : piece) w = 0x9E3779B97F4A7C15ULL * ++word;
    const std::uint64_t n = std::min<std::uint64_t>(size - done, piece.size() * 8);
    out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(n));
    done += n;
  }
}

bool sameFiles(const fs::path& a, const fs::path& b) {
  if (!fs::exists(a) || !fs::exists(b) || fs::file_size(a) != fs::file_size(b)) return false;
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> p(1 << 20), q(1 << 20);
  while (x && y) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin())) return false;
  }
  return true;
}

double peakRssMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The server's peak resident memory so far, from its status file.
double serverPeakRssMiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

struct Figures {
  double prepSeconds = 0;
  double sendSeconds = 0;
  double receiveSeconds = 0;
  double wireUpSeconds = 0;
  double wireDownSeconds = 0;
  std::uint64_t workBytes = 0;
};

// Sends `original` from ANA to BRUNO with `method` and receives it into a
// fresh folder, checking the bytes. The file goes under a name of its own
// (`tag`), since the server refuses the same file twice to one addressee.
Figures sendAndReceive(test::TwoUsers& users, const fs::path& original, const std::string& tag, std::uint8_t method,
                       const fs::path& scratch) {
  const fs::path file = scratch / (tag + "_" + original.filename().string());
  fs::remove(file);
  fs::create_hard_link(original, file);
  Figures f;
  T_RegCfgCliente& cfg = users.ana.config->v_RegCfgCliente;
  cfg.v_MetodoCompact = method;

  // The preparation alone, in a folder of its own (the send below prepares
  // again from nothing).
  {
    const fs::path prepDir = scratch / "prep";
    fs::remove_all(prepDir);
    fs::create_directories(prepDir);
    T_PreparoTrabalho preparo;
    T_AmbienteTrabalho ambiente;
    ambiente.pastaTmpRx = prepDir.string();
    ambiente.v_MetodoCompact = method;
    const auto start = Clock::now();
    p_PreparaArquivoTrabalho(T_Compactador::Compressor, file.string(), preparo, ambiente);
    f.prepSeconds = bench::secondsSince(start);
    if (preparo.v_NomeTrabalho.empty()) throw std::runtime_error("preparation failed: " + preparo.v_MsgErro);
    f.workBytes = fs::file_size(preparo.v_NomeTrabalho);
    fs::remove_all(prepDir);
  }
  fs::remove_all(users.ana.config->f_ExpandeMacros(cfg.v_DirTmpRx));

  auto start = Clock::now();
  const test::Envio sent = users.send(file);
  f.sendSeconds = bench::secondsSince(start);
  if (sent.tipo() == 'E') throw std::runtime_error("send failed: " + std::to_string(sent.erro()) + users.ana.errorLog());
  f.wireUpSeconds = users.ana.engine->lastTransfer.v_MsFaseDadosUltimaTransf / 1000.0;

  const fs::path into = scratch / "received";
  fs::remove_all(into);
  fs::create_directories(into);
  start = Clock::now();
  const test::Recepcao got = users.receive(sent.isn(), into.string());
  f.receiveSeconds = bench::secondsSince(start);
  if (got.tipo() == 'E') throw std::runtime_error("receive failed: " + got.texto() + users.bruno.errorLog());
  f.wireDownSeconds = users.bruno.engine->lastTransfer.v_MsFaseDadosUltimaTransf / 1000.0;
  if (!sameFiles(file, into / file.filename())) throw std::runtime_error("received file differs: " + file.string());
  fs::remove_all(into);
  fs::remove(file);
  return f;
}

void printMbps(const std::string& name, double bytes, double seconds) {
  std::printf("MBPS %s %.1f\n", name.c_str(), seconds > 0 ? bytes / kMiB / seconds : 0.0);
}

// A file past the 2 GiB mark, both transfers cut once beyond it (quick: a
// small file cut in its middle, only to show the path works). Prints the
// check and the peak memory of both sides.
bool largeFileResume(const fs::path& scratch, bool quick) {
  const std::uint64_t big = quick ? 8ULL << 20 : 2200ULL << 20;
  const std::uint64_t cut = quick ? 5ULL << 20 : 2100ULL << 20;
  const fs::path large = scratch / "large.bin";
  writeCounting(large, big);
  test::TwoUsers users(test::ExchangeServer::Options{
      .serveArgs = {"--test-faults", "--fault-cut-upload", std::to_string(cut), "--fault-cut-download", std::to_string(cut)}});
  for (test::Session* s : {&users.ana, &users.bruno}) {
    s->config->v_RegCfgCliente.v_TimeOutRx = 120;
    s->config->v_RegCfgCliente.v_NumRetentArqTx = 3;
  }
  users.ana.config->v_RegCfgCliente.v_MetodoCompact = mcRapido;
  const test::Envio sent = users.send(large);
  bool ok = sent.tipo() != 'E';
  const fs::path into = scratch / "received-large";
  fs::create_directories(into);
  if (ok) {
    const test::Recepcao got = users.receive(sent.isn(), into.string());
    ok = got.tipo() != 'E' && sameFiles(large, into / large.filename());
  }
  std::printf("CHECK large_file_resume %s\n", ok ? "ok" : "failed");
  std::printf("PEAK_RSS_MIB client %.1f\n", peakRssMiB());
  std::printf("PEAK_RSS_MIB server %.1f\n", serverPeakRssMiB(users.server.pid()));
  std::fflush(stdout);
  fs::remove_all(into);
  fs::remove(large);
  return ok;
}

// Both file kinds with both methods, against sftp and the TCP copy.
void throughput(const fs::path& scratch, const fs::path& corpus, bool quick) {
  const std::uint64_t size = quick ? 4ULL << 20 : 512ULL << 20;
  const double bytes = static_cast<double>(size);
  const fs::path incompressible = scratch / "incompressible.bin";
  const fs::path compressible = scratch / "compressible.txt";
  writeRandom(incompressible, size, 11);
  writeText(compressible, corpus / "text", size);

  bench::SftpPeer sftp(scratch / "ssh");
  test::TwoUsers users;
  for (test::Session* s : {&users.ana, &users.bruno}) s->config->v_RegCfgCliente.v_TimeOutRx = 120;
  for (const auto& [kind, file] : {std::pair{"incompressible", incompressible}, std::pair{"compressible", compressible}}) {
    for (const auto& [methodName, method] :
         {std::pair{"rapido", std::uint8_t{mcRapido}}, std::pair{"lento", std::uint8_t{mcLento}}}) {
      const std::string tag = std::string(methodName) + "_" + kind;
      const Figures f = sendAndReceive(users, file, tag, method, scratch);
      printMbps("prepare_" + tag, bytes, f.prepSeconds);
      printMbps("wire_upload_" + tag, static_cast<double>(f.workBytes), f.wireUpSeconds);
      printMbps("wire_download_" + tag, static_cast<double>(f.workBytes), f.wireDownSeconds);
      printMbps("send_receive_" + tag, bytes, f.sendSeconds + f.receiveSeconds);
      std::fflush(stdout);
      if (method != mcRapido) continue;

      const fs::path up = scratch / "peer.up", down = scratch / "peer.down";
      const double sftpSeconds =
          sftp.runBatch({"put " + file.string() + " " + up.string(), "get " + up.string() + " " + down.string()});
      std::printf("RATIO send_receive_rapido_%s_vs_sftp %.2f\n", kind, sftpSeconds / (f.sendSeconds + f.receiveSeconds));
      if (std::string(kind) == "incompressible") {
        const double tcpUp = bytes / bench::tcpCopySeconds(file.string(), up.string(), size, true);
        const double tcpDown = bytes / bench::tcpCopySeconds(file.string(), down.string(), size, false);
        const double work = static_cast<double>(f.workBytes);
        std::printf("RATIO wire_upload_vs_tcp_copy %.2f\n", work / f.wireUpSeconds / tcpUp);
        std::printf("RATIO wire_download_vs_tcp_copy %.2f\n", work / f.wireDownSeconds / tcpDown);
      }
      std::fflush(stdout);
      fs::remove(up);
      fs::remove(down);
    }
  }
}

// Many small files, as a daily batch job moves them.
void manySmallFiles(const fs::path& scratch, bool quick) {
  const int count = quick ? 50 : 1000;
  const fs::path out = scratch / "small-out", in = scratch / "small-in", peer = scratch / "small-peer";
  for (const fs::path& d : {out, in, peer}) fs::create_directories(d);
  std::vector<std::string> names;
  std::string content(4096, '\0');
  std::mt19937 gen(5);
  for (int i = 0; i < count; ++i) {
    for (char& c : content) c = static_cast<char>(gen());
    names.push_back("doc" + std::to_string(i) + ".bin");
    std::ofstream(out / names.back(), std::ios::binary) << content;
  }

  bench::SftpPeer sftp(scratch / "ssh-small");
  std::vector<std::string> commands;
  for (const std::string& n : names) commands.push_back("put " + (out / n).string() + " " + (peer / n).string());
  for (const std::string& n : names)
    commands.push_back("get " + (peer / n).string() + " " + (peer / (n + ".back")).string());
  const double sftpSeconds = sftp.runBatch(commands);

  test::TwoUsers users;
  users.ana.config->v_RegCfgCliente.v_MetodoCompact = mcRapido;
  const auto start = Clock::now();
  for (const std::string& n : names) {
    std::string msg;
    const int r = f_TransmiteArquivoIndividual(*users.ana.engine, (out / n).string(), n, test::ExchangeServer::kUser,
                                               "", false, false, msg, nullptr);
    if (r != 0) throw std::runtime_error("small file not sent: " + std::to_string(r) + " " + msg);
  }
  t_FiltrosConsulta filtros;
  filtros.v_Destinatario = test::ExchangeServer::kUser;
  const t_ResultadoConsulta waiting =
      f_ConsultaArquivos(*users.bruno.engine, f_MontaConsulta(filtros), nullptr, false);
  if (!waiting.ok() || waiting.v_Itens.size() != names.size())
    throw std::runtime_error("the inbox does not list the small files");
  for (const T_RegItemListaArquivos& item : waiting.v_Itens) {
    std::string path;
    const int r = f_RecebeArquivoIndividual(*users.bruno.engine, item.v_IsnArquivo, in.string(), path, rxe_Suprime);
    if (r != 0) throw std::runtime_error("small file not received: " + std::to_string(r));
  }
  const double ours = bench::secondsSince(start);
  for (const std::string& n : names)
    if (!sameFiles(out / n, in / n)) throw std::runtime_error("small file differs: " + n);
  std::printf("RATIO many_small_files_vs_sftp %.2f\n", sftpSeconds / ours);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<BenchOptions> options = parseBenchOptions(argc, argv, "transfer_bench");
  if (!options) return 2;
  try {
    const fs::path scratch = fs::absolute(fs::path(options->scratch) / "transfer");
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    // The large file first, so that the peak memory printed is its own.
    const bool ok = largeFileResume(scratch, options->quick);
    if (ok) throughput(scratch, options->corpus, options->quick);
    if (ok) manySmallFiles(scratch, options->quick);
    fs::remove_all(scratch);
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "transfer_bench: %s\n", e.what());
    return 1;
  }
}
