// Outbox transmission figures, against a real exchange server started here.
//  - RATIO outbox_batch_1000_vs_sftp: many files of 4 KiB sent as one outbox
//    batch (the error and transmission logs written, each source moved to a
//    sent folder afterwards) against one sftp session putting the same
//    files, in the same run: sftp's seconds over ours (above 1: the batch is
//    faster). Full mode: 1,000 files; quick mode: 100.
//  - RATIO partitioned_vs_whole_1GiB: one file sent with the fast method
//    (mcRapido) as a whole row, over the same file sent as a partitioned row
//    (its parts split beforehand; the split is not timed): whole seconds over
//    partitioned seconds. Full mode: 1 GiB with a 64 MiB limit; quick mode:
//    48 MiB with a 16 MiB limit. The partitioned time includes the server's
//    join at part 0's final step, which the client waits for.
//  - PEAK_RSS_MIB outbox_partitioned_client and _server: the peak resident
//    memory of this process and of the server after the partitioned sending
//    (taken before the whole one).
//   outbox_send_bench --corpus DIR --mode quick|full --scratch DIR
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// The test helpers find the server program in the build folder; here that
// is the folder above this program's.
#include "../tests/support/controller_fixture.h"
#include "bench_options.h"
#include "config/client_configuration.h"
#include "mailboxes/after_send_action.h"
#include "mailboxes/file_partition.h"
#include "mailboxes/outbox_model.h"
#include "mailboxes/outbox_transmission.h"
#include "session/cliente_engine.h"
#include "session/event_logs.h"
#include "transfer/session_transfers.h"
#include "transfer_peers.h"

namespace {

namespace fs = std::filesystem;
using velmar::OutboxColumn;

// Bytes that do not compress, written in blocks.
void writeRandom(const fs::path& file, std::uint64_t size, std::uint64_t seed) {
  std::ofstream out(file, std::ios::binary);
  std::vector<std::uint64_t> block(1 << 17);
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  while (size > 0) {
    for (std::uint64_t& v : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      v = x;
    }
    const std::uint64_t n = std::min<std::uint64_t>(size, block.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    size -= n;
  }
}

velmar::OutboxRow row(const fs::path& p) {
  velmar::OutboxRow r;
  r[OutboxColumn::Name] = p.filename().string();
  r[OutboxColumn::Folder] = p.parent_path().string();
  r[OutboxColumn::Addressees] = "BRUNO";
  r[OutboxColumn::Subject] = "bench";
  r[OutboxColumn::State] = velmar::c_NaoEnviado;
  r[OutboxColumn::PackageType] = "0";
  r[OutboxColumn::Continuations] = "0";
  return r;
}

// ANA logged on, with logs and the transfer layer.
struct Sender {
  explicit Sender(const velmar::test::ExchangeServer& server) : s(server.port()), transfers(*s.controller) {
    velmar::LogSettings logs = s.controller->logs().settings();
    logs.v_GeraLogTx = true;
    logs.v_ArqLogTx = (s.root / "transmissao.log").string();
    s.controller->logs().setSettings(logs);
    velmar::T_RegCfgCliente& cfg = s.controller->config().v_RegCfgCliente;
    cfg.v_MetodoCompact = velmar::mcRapido;
    cfg.v_LimpaCaixaSaida = false;
    cfg.v_DirTmpRx = (s.root / "tmprx").string();
    if (!s.logon(velmar::test::ExchangeServer::kAdmin, velmar::test::ExchangeServer::kAdminPassword))
      throw std::runtime_error("logon failed: " + s.errorLog());
  }
  // Seconds of one batch over the rows; every row must go.
  double send(velmar::OutboxModel& model) {
    velmar::HeadlessOutboxHost host(*s.controller);
    velmar::OutboxTransmission tx(*s.controller, model, host);
    const auto t0 = std::chrono::steady_clock::now();
    const velmar::OutboxBatchResult r = tx.p_TransmitirArquivos(true);
    const double seconds = velmar::bench::secondsSince(t0);
    if (r.error || r.v_QtdTxOk != static_cast<int>(model.rowCount()))
      throw std::runtime_error("the batch failed: " + r.summary + "\n" + s.errorLog());
    return seconds;
  }
  velmar::test::ControllerSession s;
  velmar::SessionTransfers transfers;
};

double smallFilesRatio(int files, const fs::path& scratch) {
  const fs::path folder = scratch / "outbox_send_small";
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::vector<fs::path> paths;
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "arquivo%05d.bin", i);
    paths.push_back(folder / name);
    writeRandom(paths.back(), 4096, static_cast<std::uint64_t>(i) + 1);
  }

  velmar::bench::SftpPeer sftp(scratch / "ssh-outbox");
  const fs::path peer = scratch / "outbox_send_sftp";
  fs::remove_all(peer);
  fs::create_directories(peer);
  std::vector<std::string> commands;
  for (const fs::path& p : paths) commands.push_back("put " + p.string() + " " + (peer / p.filename()).string());
  const double sftpSeconds = sftp.runBatch(commands);

  velmar::test::ExchangeServer server;
  Sender ana(server);
  velmar::T_RegCfgCliente& cfg = ana.s.controller->config().v_RegCfgCliente;
  cfg.v_AcaoArqOrigemAposTx = velmar::c_AcaoMover;
  cfg.v_DirDestArqOrigem = (scratch / "outbox_send_sent").string();
  fs::remove_all(cfg.v_DirDestArqOrigem);
  velmar::OutboxModel model;
  for (const fs::path& p : paths) model.appendRow(row(p), true);
  const double ours = ana.send(model);
  std::fprintf(stderr, "%d files of 4 KiB: outbox batch %.2f s, sftp %.2f s\n", files, ours, sftpSeconds);
  fs::remove_all(folder);
  fs::remove_all(peer);
  fs::remove_all(cfg.v_DirDestArqOrigem);
  return sftpSeconds / ours;
}

// The peak resident size of a process ("self" for this one).
double peakRssMiB(const std::string& process = "self") {
  std::ifstream status("/proc/" + process + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void partitionedFigures(std::uint64_t size, std::int64_t limit, const fs::path& scratch) {
  const fs::path folder = scratch / "outbox_send_big";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path file = folder / "grande.bin";
  writeRandom(file, size, 42);

  velmar::test::ExchangeServer server;
  Sender ana(server);
  velmar::ParticaoArquivo particao;
  if (velmar::f_ParticionaArquivo(file.string(), limit, (ana.s.root / "tmprx").string(), particao) != 0)
    throw std::runtime_error("the split failed");
  velmar::OutboxModel partitioned;
  velmar::OutboxRow r = row(file);
  r[OutboxColumn::PartitionFolder] = particao.v_Pasta;
  r[OutboxColumn::Continuations] = std::to_string(particao.v_QtdPartes - 1);
  r[OutboxColumn::WholeChecksum] = std::to_string(particao.v_CheckSumTotal);
  partitioned.appendRow(r, true);
  const double partSeconds = ana.send(partitioned);
  const double rss = peakRssMiB();
  const double serverRss = peakRssMiB(std::to_string(server.pid()));

  // The same bytes under another name, so the server takes it as a new file.
  const fs::path copy = folder / "inteiro.bin";
  fs::create_hard_link(file, copy);
  velmar::OutboxModel whole;
  whole.appendRow(row(copy), true);
  const double wholeSeconds = ana.send(whole);
  std::fprintf(stderr, "%llu MiB, %d parts: partitioned %.2f s, whole %.2f s\n",
               static_cast<unsigned long long>(size >> 20), particao.v_QtdPartes, partSeconds, wholeSeconds);
  std::printf("RATIO partitioned_vs_whole_1GiB %.3f\n", wholeSeconds / partSeconds);
  std::printf("PEAK_RSS_MIB outbox_partitioned_client %.1f\n", rss);
  std::printf("PEAK_RSS_MIB outbox_partitioned_server %.1f\n", serverRss);
  fs::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parseBenchOptions(argc, argv, "outbox_send_bench");
  if (!options) return 2;
  try {
    // Absolute: sftp runs its batch from its own working folder.
    const fs::path scratch = fs::absolute(options->scratch);
    std::printf("RATIO outbox_batch_1000_vs_sftp %.3f\n", smallFilesRatio(options->quick ? 100 : 1000, scratch));
    std::fflush(stdout);
    if (options->quick)
      partitionedFigures(48ull << 20, 16ll << 20, scratch);
    else
      partitionedFigures(1ull << 30, 64ll << 20, scratch);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "outbox_send_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
