// Every row of the server's handler table fed arbitrary requests in a
// logged-on session (or a transfer connection's), against a store in a
// temporary folder. The input is a run of requests, each a row byte (its
// low bits pick the row, bit 7 sends it on the transfer connection), a type
// letter, a 16-bit length and the information. The first byte picks the
// user logged on (an administrator or not). Rows added to the table are
// covered without changes here.
//
// A handler must answer with a record that fits the information area and,
// for an "E" answer, a readable error; it must never read out of bounds or
// hit undefined behaviour. The store is rolled back to its first state after
// every input (an SQLite backup of a snapshot), and files the handlers left
// in the data folder are removed, so each input starts the same.

#include <sqlite3.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>

#include "../tests/support/qt_app.h"
#include "server_setup.h"
#include "wire/packet_records.h"
#include "wire/session_records.h"
#include "server/server_connection.h"
#include "server/session_transactions.h"
#include "server/store_workers.h"

namespace fs = std::filesystem;

namespace velmar::server {

// Runs a row's handler the way ServerConnection::dispatch does, with the
// store work on this thread.
struct HandlerProbe {
  using C = ServerConnection;

  static void logOn(C& c, const LogonProfile& profile) { c.v_Session.logon = profile; }
  static bool loggedOn(const C& c) { return c.v_Session.logon.has_value(); }

  static T_RegTransacao serve(C& c, Store& store, const C::TransactionHandler& row, const T_RegTransacao& request) {
    c.v_Request = request;
    if (const auto* now = std::get_if<C::OnEventLoop>(&row.handler)) return (c.*now->answer)(row.code);
    C::Prepared prepared = (c.*std::get<C::OnStoreWorker>(row.handler).prepare)(row.code);
    auto* job = std::get_if<C::StoreJob>(&prepared);
    if (!job) return std::get<T_RegTransacao>(prepared);
    C::Finish finish;
    try {
      finish = job->run(store);
    } catch (const std::exception&) {
      // The connection answers a store failure with 4 and goes on.
      if (job->settled) job->settled();
      return errorAnswer(ErrorCode::SystemProblem);
    }
    if (job->settled) job->settled();
    C::Reply reply = finish(c);
    if (reply.then) reply.then();
    return reply.answer;
  }
};

}  // namespace velmar::server

namespace {

using namespace velmar;
using namespace velmar::server;

std::set<fs::path> filesUnder(const fs::path& folder) {
  std::set<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) files.insert(e.path());
  return files;
}

void copyDatabase(sqlite3* from, sqlite3* to) {
  sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
  if (!b || sqlite3_backup_step(b, -1) != SQLITE_DONE || sqlite3_backup_finish(b) != SQLITE_OK)
    throw std::runtime_error(std::string("store snapshot failed: ") + sqlite3_errmsg(to));
}

struct Fixture {
  Fixture() : data(fuzz::makeServerStore()), store(data, fuzz::c_CheapCost), workers(data, 1) {
    test::qtApp();
    // Durability is no matter here; an fsync per commit would cost most of the run.
    store.database().execFixed("PRAGMA synchronous = OFF");
    for (const char* user : {"ANA", "BRUNO"}) {
      T_RegLogon logon;
      logon.v_CodUsr = user;
      logon.v_Senha = user == std::string("ANA") ? "ana" : "bruno";
      logon.v_Contexto = "DEMO";
      logon.v_BitsModulo = 249;
      const LogonOutcome outcome = serveLogon(store, request('0', encodeRecord(logon)));
      if (!outcome.profile) throw std::runtime_error("the fuzz store refused a logon");
      profiles.push_back(*outcome.profile);
    }
    if (sqlite3_open(":memory:", &snapshot) != SQLITE_OK) throw std::runtime_error("no memory database");
    copyDatabase(store.database().handle(), snapshot);
    firstFiles = filesUnder(data);
  }

  static T_RegTransacao request(char tipoReg, std::span<const std::uint8_t> info) {
    T_RegTransacao r;
    r.v_TipoReg = tipoReg;
    r.v_TamInfo = static_cast<std::uint16_t>(std::min(info.size(), kInfoAreaSize));
    std::copy_n(info.begin(), r.v_TamInfo, r.v_Informacao.begin());
    return r;
  }

  void reset() {
    copyDatabase(snapshot, store.database().handle());
    for (const fs::path& f : filesUnder(data))
      if (!firstFiles.count(f)) fs::remove_all(f);
  }

  fs::path data;
  Store store;
  StoreWorkers workers;  // the context needs them; nothing is posted
  std::vector<LogonProfile> profiles;
  sqlite3* snapshot = nullptr;
  std::set<fs::path> firstFiles;
};

// A connection on one end of a socket pair; the other end is closed when
// it goes.
struct Connection {
  Connection(ServerContext& context, std::uint64_t serial, std::int32_t id) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
      throw std::runtime_error("socketpair failed");
    connection = std::make_unique<ServerConnection>(context, fds[0], serial, id, "127.0.0.1:" + std::to_string(id));
  }
  ~Connection() {
    connection.reset();
    ::close(fds[1]);
  }
  int fds[2] = {-1, -1};
  std::unique_ptr<ServerConnection> connection;
};

void checkAnswer(const T_RegTransacao& answer) {
  if (answer.v_TamInfo > kInfoAreaSize) __builtin_trap();
  if (answer.v_TipoReg == c_TipoRegErro) {
    const auto erro = payloadAs<T_RegErro>(answer);
    if (erro.v_CodErro == 0) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  if (size < 1) return 0;
  const auto rows = ServerConnection::handlers();
  {
    TransferRegistry transfers;
    ServerContext context{fixture.workers, ServerIdentity{}, [](const std::string&) {},
                          [](ServerConnection&) {}, transfers, {}};
    Connection control(context, 1, 101);
    Connection transfer(context, 2, 102);
    transfers.connections = {{101, control.connection.get()}, {102, transfer.connection.get()}};
    HandlerProbe::logOn(*control.connection, fixture.profiles[data[0] % fixture.profiles.size()]);
    // The transfer connection identifies itself as one, as a client's does.
    const auto identification = std::find_if(rows.begin(), rows.end(), [](const auto& r) {
      return r.code == TransactionCode::InicializaConexaoSecundaria;
    });
    if (identification != rows.end())
      HandlerProbe::serve(*transfer.connection, fixture.store, *identification,
                          Fixture::request('0', encodeRecord(T_InfoMaquina{})));

    std::size_t at = 1;
    while (at + 4 <= size) {
      const std::uint8_t rowByte = data[at];
      const char tipoReg = static_cast<char>(data[at + 1]);
      const std::size_t length = std::min<std::size_t>(data[at + 2] | data[at + 3] << 8, size - at - 4);
      const std::span<const std::uint8_t> info(data + at + 4, length);
      at += 4 + length;
      const auto& row = rows[(rowByte & 0x7f) % rows.size()];
      ServerConnection& on = rowByte & 0x80 ? *transfer.connection : *control.connection;
      if (on.isClosed()) continue;
      // Refused with 128 before any handler runs.
      if (row.needsLogon && !HandlerProbe::loggedOn(on)) continue;
      checkAnswer(HandlerProbe::serve(on, fixture.store, row, Fixture::request(tipoReg, info)));
    }
  }
  fixture.reset();
  return 0;
}
