// The inbox query's first page on a large store: 1,000,000 stored files
// (20,000 in quick mode), of which each of 20 users has 35 waiting and the
// rest received. Each user logs on to the real server over loopback and
// asks for its files not yet received; timed from the request to the whole
// answer page, median over the 20 users. No peer: the figure stands alone.
//   server_query_bench --corpus DIR --mode quick|full --scratch DIR
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/exchange_server.h"
#include "../tests/support/file_transfer_client.h"
#include "bench_options.h"
#include "server/sqlite_db.h"
#include "server/store.h"
#include "wire/mailbox_records.h"

namespace {

using namespace velmar;
using Clock = std::chrono::steady_clock;

constexpr int c_Users = 20;
constexpr int c_Waiting = 35;

// Every file is sent by the first user; file k goes to user k mod 20; the
// last 35 files of each user wait, the others were received.
void seed(const std::filesystem::path& dataDir, std::int64_t files) {
  server::Store store(dataDir, server::ScryptCost{1u << 10, 8, 1});
  std::vector<std::int64_t> ids;
  for (int u = 0; u < c_Users; ++u) ids.push_back(store.addUser("DEMO", "Q" + std::to_string(u), "", "q-pw").id);
  if (ids.back() - ids.front() != c_Users - 1) throw std::runtime_error("user numbers are not consecutive");
  const std::string first = std::to_string(ids.front());
  const std::string ctx = std::to_string(store.findContext("DEMO")->id);
  server::Database& db = store.database();
  server::Transaction txn(db);
  db.execFixed(("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(files) +
                ") INSERT INTO files (isn, context_id, sender_id, destination, destination_key, stored_name, "
                "original_name, subject, original_size, stored_size, file_date, entry_time, control_number) "
                "SELECT i, " + ctx + ", " + first + ", 'Q' || (i % 20), 'Q' || (i % 20), 's' || i, 'arquivo' || i || "
                "'.txt', 'Assunto ' || i, 1000 + i, 1000 + i, 0, 45000 + i / 1000.0, i FROM n")
                   .c_str());
  db.execFixed(("INSERT INTO deliveries (isn, user_id, state, received_time) SELECT isn, " + first +
                " + (isn % 20), CASE WHEN isn > " + std::to_string(files - c_Users * c_Waiting) +
                " THEN 2 ELSE 1 END, CASE WHEN isn > " + std::to_string(files - c_Users * c_Waiting) +
                " THEN 0 ELSE entry_time + 1 END FROM files")
                   .c_str());
  db.execFixed(("INSERT OR REPLACE INTO counters (name, value) VALUES ('isn', " + std::to_string(files) + ")").c_str());
  txn.commit();
  db.execFixed("ANALYZE");
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parseBenchOptions(argc, argv, "server_query_bench");
  if (!options) return 2;
  const std::int64_t files = options->quick ? 20'000 : 1'000'000;

  test::ExchangeServer server({.start = false});
  const auto seeding = Clock::now();
  seed(server.dataDir(), files);
  std::fprintf(stderr, "seeded %lld files in %.1f s\n", static_cast<long long>(files),
               std::chrono::duration<double>(Clock::now() - seeding).count());
  server.start();

  std::vector<double> ms;
  bool allPages = true;
  for (int u = 0; u < c_Users; ++u) {
    test::ControlConnection user(server.port(), "Q" + std::to_string(u), "q-pw", test::ExchangeServer::kContext);
    T_RegConsultaArquivos q;
    q.v_StatusUsuario = rxNaoRecebido;
    q.v_FlagData = 6;
    const auto t = Clock::now();
    const T_RegTransacao answer = user.c.transact(TransactionCode::ListaArquivos, '0', q);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    const auto page = std::make_unique<T_RespListaArquivos>(payloadAs<T_RespListaArquivos>(answer));
    if (test::errorCodeOf(answer) != 0 || page->v_Quantidade != c_Waiting || page->v_HaMais) allPages = false;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("LATENCY_MS query_first_page_1m_files %.2f\n", (ms[c_Users / 2 - 1] + ms[c_Users / 2]) / 2);
  std::printf("CHECK query_first_page_35_waiting %s\n", allPages ? "ok" : "failed");
  return allPages ? 0 : 1;
}
