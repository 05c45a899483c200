// Outbox figures.
//  - Adding a wildcard reference that matches many files to the outbox
//    model, headless: the search, a key per row, the fragmentation limit
//    (from the configuration: not logged on) and the rows filled and marked.
//    Wall-clock milliseconds, the median of five runs, each into an empty
//    model. Full mode: 10,000 files; quick mode: 2,000, only to show the
//    figure is printed. The window's own share comes on top of this.
//   outbox_bench --corpus DIR --mode quick|full --scratch DIR
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// The session helpers of the tests find the server program in the build
// folder; here that is the folder above this program's.
static std::string velmarBenchBuildDir() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string();
}
#define VELMAR_BUILD_DIR velmarBenchBuildDir()

#include "../tests/support/controller_fixture.h"
#include "bench_options.h"
#include "config/client_configuration.h"
#include "mailboxes/outbox_additions.h"

namespace {

namespace fs = std::filesystem;

double addMedianMs(int files, const fs::path& scratch) {
  const fs::path folder = scratch / "outbox_add";
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "arquivo%05d.txt", i);
    std::ofstream(folder / name) << "a small file for the outbox " << i << '\n';
  }

  velmar::test::ControllerSession session(1);  // never connects: not logged on
  velmar::ConfiguracaoCliente& config = session.controller->config();
  config.v_RegCfgCliente.v_DirTmpRx = (session.root / "tmprx").string();
  const velmar::OutboxAddition addition = velmar::f_AdicaoPadrao(
      config.v_RegCfgCliente, (folder / "*.txt").string(), "Assunto", false, "", "BRUNO;ANA");

  std::vector<double> ms;
  for (int run = 0; run < 5; ++run) {
    velmar::OutboxModel model;
    std::vector<std::string> messages;
    velmar::OutboxAdditionHost host{model, *session.controller, {},
                                    [&](const std::string& t) { messages.push_back(t); }};
    const auto t0 = std::chrono::steady_clock::now();
    const velmar::OutboxAdditionResult r = velmar::p_AdicionaReferencia(host, addition);
    const auto t1 = std::chrono::steady_clock::now();
    if (!messages.empty()) throw std::runtime_error("the addition reported: " + messages.front());
    if (r.v_Linhas.size() != static_cast<std::size_t>(files) || model.markedRows().size() != r.v_Linhas.size())
      throw std::runtime_error("the addition gave " + std::to_string(r.v_Linhas.size()) + " rows");
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  fs::remove_all(folder);
  std::sort(ms.begin(), ms.end());
  std::fprintf(stderr, "add of %d files (ms): best %.1f median %.1f worst %.1f\n", files, ms.front(),
               ms[ms.size() / 2], ms.back());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parseBenchOptions(argc, argv, "outbox_bench");
  if (!options) return 2;
  try {
    const double ms = addMedianMs(options->quick ? 2000 : 10000, fs::path(options->scratch));
    std::printf("LATENCY_MS outbox_add_10000_files_core %.1f\n", ms);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "outbox_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
