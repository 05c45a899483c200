// Mailbox figures.
//  - The inbox query of a mailbox holding many waiting files: a real exchange
//    server started here, the files delivered into its store by its
//    administration command, then the whole query (every page, 35 entries
//    each) through the client engine over loopback. Wall-clock milliseconds,
//    the median of a few runs. Full mode: 10,000 entries (goal: at most
//    1000 ms); quick mode: 700 entries, only to show the figure is printed.
//   mailbox_bench --corpus DIR --mode quick|full --scratch DIR
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// The exchange server and session helpers of the tests find the server
// program in the build folder; here that is the folder above this program's.
#include "../tests/support/exchange_server.h"
#include "../tests/support/session_fixture.h"
#include "bench_options.h"
#include "mailboxes/inbox_query.h"

namespace {

double queryMedianMs(int entries, const std::filesystem::path& scratch) {
  std::filesystem::create_directories(scratch);
  const std::filesystem::path file = scratch / "mailbox_bench_file.txt";
  std::ofstream(file) << "a small file waiting in the mailbox\n";

  velmar::test::ExchangeServer server(
      {.setup = {{{"deliver", "DEMO", "BRUNO", "ANA", file.string(), "--subject", "bench",
                   "--count", std::to_string(entries)}}}});
  velmar::test::Session session(server.port());
  velmar::TfrCliente& engine = *session.engine;
  engine.p_ExecutaLogon(velmar::test::ExchangeServer::kAdmin, velmar::test::ExchangeServer::kAdminPassword,
                        nullptr, velmar::test::ExchangeServer::kContext);
  if (!engine.session.v_Logado) throw std::runtime_error("logon failed: " + session.errorLog());

  velmar::t_FiltrosConsulta filtros;
  filtros.v_Destinatario = velmar::test::ExchangeServer::kAdmin;
  const velmar::T_RegConsultaArquivos pedido = velmar::f_MontaConsulta(filtros);
  std::vector<double> ms;
  for (int run = 0; run < 5; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    const velmar::t_ResultadoConsulta r = velmar::f_ConsultaArquivos(engine, pedido, nullptr, false);
    const auto t1 = std::chrono::steady_clock::now();
    if (!r.ok()) throw std::runtime_error("the query failed: " + r.v_Erro->v_Descricao);
    if (r.v_Itens.size() != static_cast<std::size_t>(entries))
      throw std::runtime_error("the query brought " + std::to_string(r.v_Itens.size()) + " entries");
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::fprintf(stderr, "query of %d entries (ms): best %.1f median %.1f worst %.1f\n", entries, ms.front(),
               ms[ms.size() / 2], ms.back());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parseBenchOptions(argc, argv, "mailbox_bench");
  if (!options) return 2;
  try {
    const double ms = queryMedianMs(options->quick ? 700 : 10000, std::filesystem::path(options->scratch) / "mailbox");
    std::printf("LATENCY_MS query_10000_entries %.1f\n", ms);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mailbox_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
