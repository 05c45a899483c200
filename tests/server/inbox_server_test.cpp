// The server's side of the inbox through the real `velmar-server serve`
// and raw packets: every filter of the query over one seeded store, paging
// by cursor, release, reset, removal, approval, forwarding and who-received
// with and without the rights, also by crafted requests; aging into the old
// area and purge, and receiving after the data are gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../support/exchange_server.h"
#include "../support/file_transfer_client.h"
#include "../support/packet_client.h"
#include "common/date_time.h"
#include "server/mailbox_store.h"
#include "server/sqlite_db.h"
#include "server/store.h"
#include "wire/error_codes.h"
#include "wire/mailbox_records.h"
#include "wire/transfer_records.h"

namespace velmar::server {
namespace {

using test::ExchangeServer;
using Isns = std::vector<std::int32_t>;

// Low scrypt parameters for the test's own Store, which the fixture opens over the same data
// directory the server uses.
constexpr ScryptCost c_TestCost{1u << 10, 8, 1};
constexpr double c_Day = 46000;  // the day the seeded files are sent around

ExchangeServer::Options inboxServer() {
  ExchangeServer::Options o;
  o.setup = {{{"add-user", "DEMO", "CARLA"}, "carla-pw\n"},
             {{"add-user", "DEMO", "DAVI"}, "davi-pw\n"},
             {{"set-right", "DEMO", "BRUNO", "LiberaArquivos", "Sim"}},
             {{"set-right", "DEMO", "BRUNO", "MarcaComoNaoRx", "Sim"}},
             {{"set-right", "DEMO", "BRUNO", "RemoveArquivos", "Sim"}},
             {{"set-right", "DEMO", "CARLA", "Aprovador", "Sim"}},
             {{"set-right", "DEMO", "CARLA", "LiberaArquivos", "Não"}},
             {{"set-right", "DEMO", "DAVI", "HaRestricoes", "Sim"}},
             {{"set-permission", "DEMO", "DAVI", "TODOS", "send"}}};
  return o;
}

// A logged-on control connection for one user in the kContext context. Each helper builds one
// request record and returns either the raw answer or its error code.
struct Logon : test::ControlConnection {
  Logon(const ExchangeServer& server, const std::string& user, const std::string& password)
      : ControlConnection(server.port(), user, password, ExchangeServer::kContext) {}

  // A single request returns a single page. A query with zero continuation values opens a new
  // query. One carrying A and B from an earlier answer asks for the next page of that query.
  T_RegTransacao page(const T_RegConsultaArquivos& q) { return c.transact(TransactionCode::ListaArquivos, '0', q); }

  // Every page of a query: the file numbers in the order served, or the
  // first error code.
  struct Listing {
    Isns isns;
    std::vector<std::size_t> pages;
    int error = 0;
  };
  // q is taken by value, so the continuation fields can be overwritten between pages without
  // touching the caller's query. The walk stops at the first error and keeps the items gathered so
  // far, or stops when an answer clears v_HaMais. The 100-round guard turns a server that never
  // clears it into a test failure instead of a hang.
  Listing list(T_RegConsultaArquivos q) {
    Listing out;
    for (int guard = 0; guard < 100; ++guard) {
      const T_RegTransacao answer = page(q);
      if ((out.error = test::errorCodeOf(answer)) != 0) return out;
      // The loop below reads only the first v_Quantidade entries of v_Itens.
      const auto p = std::make_unique<T_RespListaArquivos>(payloadAs<T_RespListaArquivos>(answer));
      out.pages.push_back(p->v_Quantidade);
      for (std::size_t i = 0; i < p->v_Quantidade; ++i) out.isns.push_back(p->v_Itens[i].v_IsnArquivo);
      if (!p->v_HaMais) return out;
      // Only A and B are carried forward. The other fields of q stay as first sent, and the
      // continuation test shows the server does not read them.
      q.v_ContinuacaoA = p->v_ContinuacaoA;
      q.v_ContinuacaoB = p->v_ContinuacaoB;
    }
    ADD_FAILURE() << "the pages never end";
    return out;
  }

  // Sends a release, reset or removal for one file number and returns only the error code, 0 on
  // success. A non-empty role asks the server to act in that user's place. The role cases show
  // that only the administrator may do so.
  int act(TransactionCode code, std::int32_t isn, const std::string& role = {}) {
    t_RegArqReceber r;
    r.v_IsnArquivo = isn;
    r.v_UsuarioLogon = role;
    return test::errorCodeOf(c.transact(code, '0', r));
  }
  T_RegTransacao approve(std::int32_t isn) {
    T_RegAprovArq r;
    r.v_IsnArq = isn;
    return c.transact(TransactionCode::TrAprovaArquivo, '0', r);
  }
  // Zero for a and b starts the walk. Later calls pass the values from the previous answer.
  T_RegTransacao whoReceived(std::int32_t isn, std::int32_t a = 0, std::int32_t b = 0) {
    T_RegQuemRecebeu r;
    r.v_IsnArquivo = isn;
    r.v_ContinuacaoA = a;
    r.v_ContinuacaoB = b;
    return c.transact(TransactionCode::TrQuemRecebeuArquivo, '0', r);
  }
  // Sends Recepcao for one file. The tests read only its error code, to tell whether the file's
  // data can still be fetched.
  T_RegTransacao receive(std::int32_t isn, t_TipoArqDownload kind = t_TipoArqDownload::tadNormal) {
    t_RegArqReceber r;
    r.v_IsnArquivo = isn;
    r.v_TipoArqDownload = kind;
    return c.transact(TransactionCode::Recepcao, '0', r);
  }
};

Isns sorted(Isns v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The seeded store: files to BRUNO (and one to CARLA only) that differ in
// every field a filter reads. They are stored latest first, so that their
// numbers run against their dates.
class InboxServer : public ::testing::Test {
 protected:
  // server must be built before store, since the store opens server.dataDir(). Members are built
  // in declaration order, and server is declared first. ANA and BRUNO are not added by the setup,
  // yet their lookups are dereferenced, so they must already exist.
  InboxServer() : server(inboxServer()), store(server.dataDir(), c_TestCost) {
    ctx = *store.findContext("DEMO");
    users = {{"ANA", store.findUser("DEMO", "ANA")->id},
             {"BRUNO", store.findUser("DEMO", "BRUNO")->id},
             {"CARLA", store.findUser("DEMO", "CARLA")->id},
             {"DAVI", store.findUser("DEMO", "DAVI")->id}};
  }

  // Fields in aggregate order: key, name, subject, sender, to, size, entry, control,
  // receiptCategory. key names the file in the isn map and in its stored name. entry is the
  // sending date, in the same units as c_Day.
  struct Seed {
    std::string key, name, subject, sender, to = "BRUNO";
    std::int64_t size = 100;
    double entry = 0;
    std::int32_t control = 0;
    std::uint8_t receiptCategory = 0;
  };

  // Writes the row straight into the store, with no transfer. Both sizes get s.size, so the
  // 5'000'000'000 seed carries a 64-bit size end to end. setDelivery relies on a delivery row for
  // the file already existing after this insert.
  std::int32_t add(const Seed& s) {
    FileRow row;
    row.contextId = ctx.id;
    row.senderId = users.at(s.sender);
    row.destination = s.to;
    row.storedName = "seed-" + s.key;
    row.originalName = s.name;
    row.subject = s.subject;
    row.originalSize = row.storedSize = s.size;
    row.entryTime = s.entry;
    row.controlNumber = s.control;
    row.receiptCategory = s.receiptCategory;
    return isn[s.key] = insertFile(store, row);
  }
  void sql(const std::string& text) { store.database().execFixed(text.c_str()); }
  // assignments is pasted into the SQL text as is. The WHERE clause limits the update to the one
  // seeded file number.
  void setDelivery(const std::string& key, const std::string& assignments) {
    sql("UPDATE deliveries SET " + assignments + " WHERE isn = " + std::to_string(isn.at(key)));
  }

  // foto, recibo, dados, grande and relatorio are BRUNO's current files, the baseline every filter
  // narrows. antigo goes to the old area, removido and expurgado go into purge, and alheio goes to
  // CARLA. None of those four shows in BRUNO's plain listing.
  void seedFilters() {
    add({"foto", "foto.jpg", "Fotos", "CARLA", "BRUNO", 70000, c_Day + 3.5, 777});
    add({"recibo", "recibo.txt", "Recibo de entrega", "ANA", "BRUNO", 300, c_Day + 2.5, 0, 1});
    add({"dados", "dados.csv", "VENDAS do mês", "CARLA", "BRUNO", 20, c_Day + 1.5});
    add({"grande", "RELATORIO2.PDF", "compras", "ANA", "BRUNO", 5'000'000'000, c_Day + 0.75});
    add({"relatorio", "relatorio.pdf", "Vendas de março", "ANA", "BRUNO", 1000, c_Day + 0.25});
    add({"antigo", "antigo.doc", "", "ANA", "BRUNO", 100, c_Day - 10});
    add({"removido", "removido.doc", "", "ANA", "BRUNO", 100, c_Day + 1.25});
    add({"expurgado", "expurgado.doc", "", "CARLA", "BRUNO", 100, c_Day + 0.5});
    add({"alheio", "relatorio.pdf", "Vendas", "ANA", "CARLA", 100, c_Day + 1});
    // dados becomes received at c_Day + 2. recibo gets the state the "released" filter finds.
    // removido is removed by BRUNO with kind 1, and expurgado with kind 2 and no remover. These
    // are the kinds the "by a user" and "by aging" cases select.
    setDelivery("dados", "state = 1, received_time = " + std::to_string(c_Day + 2));
    setDelivery("recibo", "state = 0");
    setDelivery("antigo", "old = 1");
    setDelivery("removido", "removed_time = " + std::to_string(c_Day + 5.5) + ", removal_kind = 1, removed_by = 'BRUNO'");
    setDelivery("expurgado", "removed_time = " + std::to_string(c_Day + 6.25) + ", removal_kind = 2");
  }

  // Sorted, so expected sets compare without regard to the order the server serves them.
  Isns of(std::initializer_list<const char*> keys) const {
    Isns out;
    for (const char* k : keys) out.push_back(isn.at(k));
    return sorted(out);
  }

  ExchangeServer server;
  Store store;
  ContextInfo ctx;
  std::map<std::string, std::int64_t> users;
  // Seed key to file number, filled by add.
  std::map<std::string, std::int32_t> isn;
};

TEST_F(InboxServer, EveryFilterOfTheQuery) {
  seedFilters();
  Logon bruno(server, "BRUNO", ExchangeServer::kUserPassword);
  const auto base = [] {
    T_RegConsultaArquivos q;
    q.v_FlagData = 6;  // any date
    q.v_FlagDataExclusao = 6;
    return q;
  };
  using Q = T_RegConsultaArquivos;
  struct Case {
    const char* what;
    std::function<void(Q&)> set;
    std::initializer_list<const char*> expected;
  };
  // Each case starts from base(), so only what it sets narrows the five current files. Without
  // v_UsaHora, dates compare by day alone. For example, "date =" at c_Day + 0.9 keeps grande
  // (0.75) and relatorio (0.25), the files sent that day, while "time =" at c_Day + 0.25 keeps
  // relatorio alone. Size bounds are inclusive: a maximum of 1000 keeps relatorio at exactly 1000,
  // and 300 to 70000 keeps recibo and foto at the two ends.
  const Case cases[] = {
      {"everything current", [](Q&) {}, {"foto", "recibo", "dados", "grande", "relatorio"}},
      {"own code as destination", [](Q& q) { q.v_Destinatario = "bruno"; }, {"foto", "recibo", "dados", "grande", "relatorio"}},
      {"TODOS as destination", [](Q& q) { q.v_Destinatario = "TODOS"; }, {"foto", "recibo", "dados", "grande", "relatorio"}},
      {"not received", [](Q& q) { q.v_StatusUsuario = rxNaoRecebido; }, {"foto", "grande", "relatorio"}},
      {"received", [](Q& q) { q.v_StatusUsuario = rxJaRecebido; }, {"dados"}},
      {"released", [](Q& q) { q.v_StatusUsuario = c_StatusRxLiberado; }, {"recibo"}},
      {"destination received", [](Q& q) { q.v_StatusDestinatario = rxJaRecebido; }, {"dados"}},
      {"sender", [](Q& q) { q.v_Origem = "carla"; }, {"foto", "dados"}},
      {"unknown sender", [](Q& q) { q.v_Origem = "NINGUEM"; }, {}},
      {"pattern without case", [](Q& q) { q.v_RefArquivo = "RELATORIO*"; }, {"grande", "relatorio"}},
      {"pattern with ?", [](Q& q) { q.v_RefArquivo = "?ados.*"; }, {"dados"}},
      {"pattern *.*", [](Q& q) { q.v_RefArquivo = "*.*"; }, {"foto", "recibo", "dados", "grande", "relatorio"}},
      {"subject contains", [](Q& q) { q.v_Assunto = "vendas"; }, {"dados", "relatorio"}},
      {"control number", [](Q& q) { q.v_NumControle = 777; }, {"foto"}},
      {"receipts only", [](Q& q) { q.v_TipoArqCons = 1; }, {"recibo"}},
      {"except receipts", [](Q& q) { q.v_TipoArqCons = 2; }, {"foto", "dados", "grande", "relatorio"}},
      {"minimum size past 32 bits", [](Q& q) { q.v_TamMinimo = 4'294'967'296; }, {"grande"}},
      {"maximum size", [](Q& q) { q.v_TamMaximo = 1000; }, {"recibo", "dados", "relatorio"}},
      {"both sizes", [](Q& q) { q.v_TamMinimo = 300, q.v_TamMaximo = 70000; }, {"foto", "recibo", "relatorio"}},
      {"date =", [](Q& q) { q.v_FlagData = 0, q.v_DataEnvio = c_Day + 0.9; }, {"grande", "relatorio"}},
      {"date <", [](Q& q) { q.v_FlagData = 1, q.v_DataEnvio = c_Day + 1.9; }, {"grande", "relatorio"}},
      {"date <=", [](Q& q) { q.v_FlagData = 2, q.v_DataEnvio = c_Day + 1.1; }, {"dados", "grande", "relatorio"}},
      {"date >=", [](Q& q) { q.v_FlagData = 3, q.v_DataEnvio = c_Day + 2.9; }, {"foto", "recibo"}},
      {"date >", [](Q& q) { q.v_FlagData = 4, q.v_DataEnvio = c_Day + 2.1; }, {"foto"}},
      {"date <>", [](Q& q) { q.v_FlagData = 5, q.v_DataEnvio = c_Day + 1; }, {"foto", "recibo", "grande", "relatorio"}},
      {"date between", [](Q& q) { q.v_FlagData = 7, q.v_DataEnvio = c_Day + 0.9, q.v_DataEnvioFinal = c_Day + 1.1; },
       {"dados", "grande", "relatorio"}},
      {"time =", [](Q& q) { q.v_UsaHora = true, q.v_FlagData = 0, q.v_DataEnvio = c_Day + 0.25; }, {"relatorio"}},
      {"time <", [](Q& q) { q.v_UsaHora = true, q.v_FlagData = 1, q.v_DataEnvio = c_Day + 0.75; }, {"relatorio"}},
      {"time <=", [](Q& q) { q.v_UsaHora = true, q.v_FlagData = 2, q.v_DataEnvio = c_Day + 0.75; }, {"grande", "relatorio"}},
      {"time >=", [](Q& q) { q.v_UsaHora = true, q.v_FlagData = 3, q.v_DataEnvio = c_Day + 2.5; }, {"foto", "recibo"}},
      {"time >", [](Q& q) { q.v_UsaHora = true, q.v_FlagData = 4, q.v_DataEnvio = c_Day + 2.5; }, {"foto"}},
      {"time <>", [](Q& q) { q.v_UsaHora = true, q.v_FlagData = 5, q.v_DataEnvio = c_Day + 0.25; },
       {"foto", "recibo", "dados", "grande"}},
      {"time between, end included",
       [](Q& q) { q.v_UsaHora = true, q.v_FlagData = 7, q.v_DataEnvio = c_Day + 0.5, q.v_DataEnvioFinal = c_Day + 2.5; },
       {"recibo", "dados", "grande"}},
      {"old files", [](Q& q) { q.v_Historico = true; }, {"antigo"}},
      {"in purge", [](Q& q) { q.v_Expurgo = true; }, {"removido", "expurgado"}},
      {"in purge by a user", [](Q& q) { q.v_Expurgo = true, q.v_TipoExclusao = 1; }, {"removido"}},
      {"in purge by aging", [](Q& q) { q.v_Expurgo = true, q.v_TipoExclusao = 2; }, {"expurgado"}},
      {"in purge by BRUNO", [](Q& q) { q.v_Expurgo = true, q.v_OrigemExclusao = "bruno"; }, {"removido"}},
      {"in purge by CARLA", [](Q& q) { q.v_Expurgo = true, q.v_OrigemExclusao = "CARLA"; }, {}},
      {"removed on a day",
       [](Q& q) { q.v_Expurgo = true, q.v_FlagDataExclusao = 0, q.v_DataExclusao = c_Day + 5; }, {"removido"}},
      {"removed from a day",
       [](Q& q) { q.v_Expurgo = true, q.v_FlagDataExclusao = 3, q.v_DataExclusao = c_Day + 6; }, {"expurgado"}},
      {"removed after a time",
       [](Q& q) {
         // Strictly after c_Day + 5.5 keeps expurgado (6.25) and drops removido, which was removed
         // at exactly 5.5.
         q.v_Expurgo = true, q.v_UsaHoraExclusao = true, q.v_FlagDataExclusao = 4, q.v_DataExclusao = c_Day + 5.5;
       },
       {"expurgado"}},
      {"removed between times",
       [](Q& q) {
         // The window c_Day + 5.4 to c_Day + 5.5 with times keeps removido, whose removal time
         // equals the end bound.
         q.v_Expurgo = true, q.v_UsaHoraExclusao = true, q.v_FlagDataExclusao = 7, q.v_DataExclusao = c_Day + 5.4,
         q.v_DataExclusaoFinal = c_Day + 5.5;
       },
       {"removido"}},
      {"a purge filter is ignored outside purge", [](Q& q) { q.v_TipoExclusao = 2, q.v_OrigemExclusao = "CARLA"; },
       {"foto", "recibo", "dados", "grande", "relatorio"}},
  };
  // Every expectation carries the case's name, so a failing filter is named in the output.
  for (const Case& c : cases) {
    Q q = base();
    c.set(q);
    const auto got = bruno.list(q);
    EXPECT_EQ(got.error, 0) << c.what;
    EXPECT_EQ(sorted(got.isns), of(c.expected)) << c.what;
  }

  // The file number filter, and the order: by date of sending unless the
  // request says not to sort (then by file number).
  Q q = base();
  q.v_IsnArquivo = isn.at("dados");
  EXPECT_EQ(bruno.list(q).isns, of({"dados"}));
  // Ascending sending date is relatorio 0.25, grande 0.75, dados 1.5, recibo 2.5, foto 3.5. This
  // is the reverse of file-number order, because these five were seeded latest first.
  EXPECT_EQ(bruno.list(base()).isns,
            (Isns{isn.at("relatorio"), isn.at("grande"), isn.at("dados"), isn.at("recibo"), isn.at("foto")}));
  q = base();
  q.v_NaoOrdenar = true;
  // of() sorts ascending, so this checks that the unsorted answer comes in ascending file number.
  EXPECT_EQ(bruno.list(q).isns, of({"foto", "recibo", "dados", "grande", "relatorio"}));

  // A size past 32 bits shows as the largest the entry holds.
  q = base();
  q.v_IsnArquivo = isn.at("grande");
  // Only the first item is read, since the file-number filter leaves just grande.
  const auto answer = bruno.page(q);
  EXPECT_EQ(payloadAs<T_RespListaArquivos>(answer).v_Itens[0].v_Tamanho, 0xFFFFFFFFu);

  // Values outside their ranges.
  for (auto bad : std::initializer_list<std::function<void(Q&)>>{
           [](Q& q) { q.v_FlagData = 8; }, [](Q& q) { q.v_StatusUsuario = 4; },
           [](Q& q) { q.v_StatusDestinatario = c_StatusRxLiberado; }, [](Q& q) { q.v_TipoArqCons = 3; },
           [](Q& q) { q.v_TamMinimo = -1; }, [](Q& q) { q.v_Expurgo = true, q.v_TipoExclusao = 3; }}) {
    // Each bad value is set alone on an otherwise valid query. FlagData 8 is one past "between"
    // (7), and TipoArqCons 3 is one past "except receipts". The destination status accepts
    // "received" but not the released status. TipoExclusao 3 is set with v_Expurgo on, because
    // purge filters are not read outside purge.
    Q b = base();
    bad(b);
    EXPECT_EQ(bruno.list(b).error, wireCode(ErrorCode::InvalidSearchParameters));
  }
}

TEST_F(InboxServer, RolesAndOtherMailboxesAreCheckedOnTheServer) {
  seedFilters();
  T_RegConsultaArquivos q;
  q.v_FlagData = 6;
  const Isns brunos = of({"foto", "recibo", "dados", "grande", "relatorio"});

  Logon bruno(server, "BRUNO", ExchangeServer::kUserPassword);
  // v_UsuarioLogon names whose mailbox to read. BRUNO asking for ANA's mailbox is refused with a
  // rights error.
  q.v_UsuarioLogon = "ANA";
  EXPECT_EQ(bruno.list(q).error, wireCode(ErrorCode::NoPermissionForFunction));

  Logon ana(server, "ANA", ExchangeServer::kAdminPassword);
  // The administrator reads BRUNO's mailbox, and the lower-case code resolves to the same user.
  q.v_UsuarioLogon = "bruno";
  EXPECT_EQ(sorted(ana.list(q).isns), brunos);
  q.v_UsuarioLogon = "NINGUEM";
  EXPECT_EQ(ana.list(q).error, wireCode(ErrorCode::UserCodeNotRegistered));
  q.v_UsuarioLogon.clear();

  // DAVI has restrictions: BRUNO's mailbox shows only what DAVI sent there,
  // until a rule gives DAVI the right to receive for BRUNO.
  const std::int32_t fromDavi = add({"davi", "davi.txt", "", "DAVI", "BRUNO", 10, c_Day});
  q.v_Destinatario = "BRUNO";
  {
    Logon davi(server, "DAVI", "davi-pw");
    // Only DAVI's own file shows, although five more current files go to BRUNO.
    EXPECT_EQ(davi.list(q).isns, Isns{fromDavi});
  }
  // The rule is added by an admin command while the server runs. A new logon then lists BRUNO's
  // mailbox again.
  ASSERT_EQ(server.admin({"set-permission", "DEMO", "DAVI", "BRUNO", "receive"}), 0);
  {
    Logon davi(server, "DAVI", "davi-pw");
    Isns all = brunos;
    all.push_back(fromDavi);
    EXPECT_EQ(sorted(davi.list(q).isns), sorted(all));
  }
}

TEST_F(InboxServer, EightyFilesComeAsThreePagesFromASnapshot) {
  // Dates step by 0.01 from c_Day, so f0 to f79 rise in both date and file number. The date-sorted
  // listing therefore matches seeding order.
  for (int i = 0; i < 80; ++i)
    add({"f" + std::to_string(i), "f" + std::to_string(i) + ".txt", "", "ANA", "DAVI", 10, c_Day + i / 100.0});
  Logon davi(server, "DAVI", "davi-pw");
  T_RegConsultaArquivos q;
  q.v_FlagData = 6;
  const auto all = davi.list(q);
  // 80 files at 35 per page: 35 + 35 + 10.
  EXPECT_EQ(all.pages, (std::vector<std::size_t>{35, 35, 10}));
  ASSERT_EQ(all.isns.size(), 80u);
  for (int i = 0; i < 80; ++i) EXPECT_EQ(all.isns[static_cast<std::size_t>(i)], isn.at("f" + std::to_string(i)));

  // The first page, then a file stored and one released: the pages that
  // follow are those of the first request. A continuation is read from A and
  // B alone, whatever name and date come with it.
  const auto first = std::make_unique<T_RespListaArquivos>(payloadAs<T_RespListaArquivos>(davi.page(q)));
  ASSERT_TRUE(first->v_HaMais);
  // late is dated c_Day, before every f-file, so a fresh query would list it first. The second
  // page still starts at f35.
  add({"late", "late.txt", "", "ANA", "DAVI", 10, c_Day});
  T_RegConsultaArquivos next;
  next.v_NomeContinuacao = "nada.txt";
  next.v_DataEnvio = 1;
  next.v_FlagData = 8;  // out of range: not read on a continuation
  next.v_ContinuacaoA = first->v_ContinuacaoA;
  next.v_ContinuacaoB = first->v_ContinuacaoB;
  auto second = std::make_unique<T_RespListaArquivos>(payloadAs<T_RespListaArquivos>(davi.page(next)));
  ASSERT_EQ(second->v_Quantidade, 35);
  EXPECT_EQ(second->v_Itens[0].v_IsnArquivo, isn.at("f35"));

  // A stale continuation (the page before), a forged token, and one after
  // the query ended are refused with 12.
  const auto refused = wireCode(ErrorCode::InvalidSearchParameters);
  // next was already used to fetch the second page, so its values are one page behind.
  EXPECT_EQ(test::errorCodeOf(davi.page(next)), refused);
  T_RegConsultaArquivos forged = next;
  forged.v_ContinuacaoA = second->v_ContinuacaoA;
  // The second page's own token, with B off by one.
  forged.v_ContinuacaoB = second->v_ContinuacaoB + 1;
  EXPECT_EQ(test::errorCodeOf(davi.page(forged)), refused);
  // The refusals left the cursor where it was.
  forged.v_ContinuacaoB = second->v_ContinuacaoB;
  // The genuine values still give the last 10 items.
  const auto third = std::make_unique<T_RespListaArquivos>(payloadAs<T_RespListaArquivos>(davi.page(forged)));
  EXPECT_EQ(third->v_Quantidade, 10);
  EXPECT_FALSE(third->v_HaMais);
  // Once the last page has been served, the same token is refused.
  EXPECT_EQ(test::errorCodeOf(davi.page(forged)), refused);
  // Another connection knows nothing of this one's cursor.
  Logon other(server, "DAVI", "davi-pw");
  EXPECT_EQ(test::errorCodeOf(other.page(next)), refused);

  // No match is an empty page.
  q.v_RefArquivo = "nada*";
  // q has no continuation values, so this opens a new query. No file name matches "nada*".
  const auto empty = davi.page(q);
  EXPECT_EQ(test::errorCodeOf(empty), 0);
  EXPECT_EQ(payloadAs<T_RespListaArquivos>(empty).v_Quantidade, 0);
}

TEST_F(InboxServer, ReleaseResetRemovalAndApprovalWithAndWithoutRights) {
  seedFilters();
  using T = TransactionCode;
  // Turns an ErrorCode into the int that act returns, for the case table.
  const auto e = [](ErrorCode c) { return static_cast<int>(wireCode(c)); };
  Logon bruno(server, "BRUNO", ExchangeServer::kUserPassword);
  Logon carla(server, "CARLA", "carla-pw");
  Logon davi(server, "DAVI", "davi-pw");
  Logon ana(server, "ANA", ExchangeServer::kAdminPassword);
  // Reads a delivery's state straight from the table. It gives -1 when the file has no delivery
  // for that user.
  const auto state = [&](const char* key, const char* user) {
    auto st = store.database().prepare("SELECT state FROM deliveries WHERE isn = ? AND user_id = ?");
    st.bind(1, std::int64_t{isn.at(key)}).bind(2, users.at(user));
    return st.step() ? static_cast<int>(st.int64(0)) : -1;
  };

  struct Case {
    const char* what;
    Logon& who;
    T code;
    const char* file;
    std::string role;
    int error;
  };
  // Cases run in order, and some depend on earlier ones: the last one targets grande, which the
  // case before it removes. BRUNO cannot see alheio, which goes only to CARLA, so he gets
  // FileNotFound rather than a rights error. CARLA sees alheio but lacks the release and reset
  // rights. A null file sends 999999, a number the seed does not use.
  const Case cases[] = {
      // Crafted: a role user by a non-administrator, a file the user cannot see.
      {"release with another's role", bruno, T::LiberaArquivo, "relatorio", "ANA", e(ErrorCode::NoPermissionForFunction)},
      {"release of another's file", bruno, T::LiberaArquivo, "alheio", "", e(ErrorCode::FileNotFound)},
      {"release of an unknown file", bruno, T::LiberaArquivo, nullptr, "", e(ErrorCode::FileNotFound)},
      {"release without the right", carla, T::LiberaArquivo, "alheio", "", e(ErrorCode::NoPermissionForFunction)},
      {"release", bruno, T::LiberaArquivo, "relatorio", "", 0},
      {"reset without the right", carla, T::TrMarcaArquivoComoNaoRecebido, "alheio", "",
       e(ErrorCode::NoPermissionForFunction)},
      {"reset", bruno, T::TrMarcaArquivoComoNaoRecebido, "dados", "", 0},
      {"reset of a file in purge", bruno, T::TrMarcaArquivoComoNaoRecebido, "removido", "", e(ErrorCode::FileNotFound)},
      {"release in BRUNO's role", ana, T::LiberaArquivo, "foto", "BRUNO", 0},
      {"release with an unknown role", ana, T::LiberaArquivo, "foto", "NINGUEM", e(ErrorCode::UserCodeNotRegistered)},
      {"removal by an outsider", davi, T::RemoveArquivo, "grande", "", e(ErrorCode::FileNotFound)},
      {"removal by the sender without the right", carla, T::RemoveArquivo, "dados", "",
       e(ErrorCode::NoPermissionForFunction)},
      {"removal", bruno, T::RemoveArquivo, "grande", "", 0},
      {"removal of a file in purge", bruno, T::RemoveArquivo, "grande", "", e(ErrorCode::FileNotFound)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.who.act(c.code, c.file ? isn.at(c.file) : 999999, c.role), c.error) << c.what;
  // relatorio was released by BRUNO, dados was reset from received, and foto was released by ANA
  // in BRUNO's role.
  EXPECT_EQ(state("relatorio", "BRUNO"), c_EstadoLiberado);
  EXPECT_EQ(state("dados", "BRUNO"), c_EstadoNaoRecebido);
  EXPECT_EQ(state("foto", "BRUNO"), c_EstadoLiberado);

  // The removed file is in purge, removed by BRUNO (kind 1), for everyone.
  T_RegConsultaArquivos q;
  // Purge needs the removal date flag too. Both flags are 6, for any date.
  q.v_FlagData = q.v_FlagDataExclusao = 6;
  q.v_Expurgo = true;
  q.v_IsnArquivo = isn.at("grande");
  const auto removed = payloadAs<T_RespListaArquivos>(bruno.page(q));
  ASSERT_EQ(removed.v_Quantidade, 1);
  EXPECT_EQ(removed.v_Itens[0].v_ExcluidoPor, "BRUNO");
  EXPECT_EQ(removed.v_Itens[0].v_TipoExclusao, 1);
  EXPECT_GT(removed.v_Itens[0].v_DataExclusao, 0);

  // Approval: by the approver (here the sender), once; not by a user without
  // the right, nor of a file one cannot see.
  EXPECT_EQ(test::errorCodeOf(bruno.approve(isn.at("dados"))), e(ErrorCode::NoPermissionForFunction));
  EXPECT_EQ(test::errorCodeOf(carla.approve(isn.at("relatorio"))), e(ErrorCode::FileNotFound));
  const double before = nowDateTime();
  const auto approved = carla.approve(isn.at("dados"));
  ASSERT_EQ(test::errorCodeOf(approved), 0);
  // Allows a slack of 1/86400 of a date unit against rounding of the stored time.
  EXPECT_GE(payloadAs<t_RegRespAprovArq>(approved).v_DataAprov, before - 1.0 / 86400);
  EXPECT_EQ(test::errorCodeOf(carla.approve(isn.at("dados"))), e(ErrorCode::FileAlreadyApproved));
  // Once a file is approved, even the administrator gets FileAlreadyApproved.
  EXPECT_EQ(test::errorCodeOf(ana.approve(isn.at("dados"))), e(ErrorCode::FileAlreadyApproved));
  q = {};
  q.v_FlagData = 6;
  q.v_IsnArquivo = isn.at("dados");
  EXPECT_TRUE(payloadAs<T_RespListaArquivos>(bruno.page(q)).v_Itens[0].v_Aprovado);
}

TEST_F(InboxServer, WhoReceivedComesInPagesOfAHundred) {
  seedFilters();
  const std::int32_t file = isn.at("dados");
  // 250 events, the last three by real transactions: a release, a reset and
  // (from the seeding above) nothing else.
  sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 248) "
      "INSERT INTO delivery_events (isn, user_id, kind, time) SELECT " +
      std::to_string(file) + ", " + std::to_string(users.at("CARLA")) + ", 0, " + std::to_string(c_Day) +
      " + i / 1000.0 FROM n");
  Logon bruno(server, "BRUNO", ExchangeServer::kUserPassword);
  ASSERT_EQ(bruno.act(TransactionCode::LiberaArquivo, file), 0);
  ASSERT_EQ(bruno.act(TransactionCode::TrMarcaArquivoComoNaoRecebido, file), 0);

  std::vector<std::size_t> pages;
  std::vector<T_RegItemQuemRecebeu> events;
  std::int32_t a = 0, b = 0;
  for (int guard = 0; guard < 10; ++guard) {
    const auto answer = bruno.whoReceived(file, a, b);
    ASSERT_EQ(test::errorCodeOf(answer), 0);
    const auto page = std::make_unique<T_RespQuemRecebeu>(payloadAs<T_RespQuemRecebeu>(answer));
    pages.push_back(page->v_Quantidade);
    events.insert(events.end(), page->v_Itens.begin(), page->v_Itens.begin() + page->v_Quantidade);
    // ANA's release lands after the first page has been served. The totals stay at 250, so the
    // walk lists only events that existed when it began.
    if (guard == 0) {
      // An event after the first page is not listed by this walk.
      Logon ana(server, "ANA", ExchangeServer::kAdminPassword);
      ASSERT_EQ(ana.act(TransactionCode::LiberaArquivo, file, "BRUNO"), 0);
    }
    if (!page->v_HaMais) break;
    a = page->v_ContinuacaoA;
    b = page->v_ContinuacaoB;
  }
  // 250 events at 100 per page: 100 + 100 + 50.
  EXPECT_EQ(pages, (std::vector<std::size_t>{100, 100, 50}));
  ASSERT_EQ(events.size(), 250u);
  EXPECT_EQ(events[0].v_Codigo, "CARLA");
  EXPECT_EQ(events[248].v_Codigo, "BRUNO");
  EXPECT_EQ(events[248].v_Evento, c_EventoLiberou);
  EXPECT_EQ(events[249].v_Evento, c_EventoNaoRecebido);
  EXPECT_GT(events[249].v_Data, c_Day + 1);

  // An outsider does not see the file; continuation values that cannot be
  // a walk's are refused.
  Logon davi(server, "DAVI", "davi-pw");
  EXPECT_EQ(test::errorCodeOf(davi.whoReceived(file)), wireCode(ErrorCode::FileNotFound));
  // Neither pair of values was handed out for this walk.
  EXPECT_EQ(test::errorCodeOf(bruno.whoReceived(file, 5, 0)), wireCode(ErrorCode::InvalidSearchParameters));
  EXPECT_EQ(test::errorCodeOf(bruno.whoReceived(file, 10, 5)), wireCode(ErrorCode::InvalidSearchParameters));
}

TEST_F(InboxServer, ForwardingByARecipientUpToFiftyAddresseesACall) {
  seedFilters();
  // U0 to U59 are added straight into the store as forwarding targets.
  for (int i = 0; i < 60; ++i) store.addUser("DEMO", "U" + std::to_string(i), "", "senha-1");
  // Writes at most 50 names, the most the record holds. The encoded bytes are then cut or padded
  // to tamanhoLinkArquivo(count), so the request's length states how many addressees it carries.
  const auto link = [](std::int32_t file, int from, int count) {
    T_RegLinkArquivo r;
    r.v_IsnArquivo = file;
    r.v_NomeArquivo = "dados.csv";
    for (int i = 0; i < count && i < 50; ++i) r.v_Destinos[static_cast<std::size_t>(i)].v_Codigo = "U" + std::to_string(from + i);
    auto bytes = encodeRecord(r);
    bytes.resize(tamanhoLinkArquivo(static_cast<std::size_t>(count)), 0);
    return bytes;
  };
  Logon bruno(server, "BRUNO", ExchangeServer::kUserPassword);
  const std::int32_t file = isn.at("dados");
  // 60 in one call is refused; 50 and then 10 pass.
  auto sixty = link(file, 0, 50);
  sixty.resize(tamanhoLinkArquivo(60), 0);
  bruno.c.sendRaw(test::PacketClient::requestBytes(TransactionCode::TrLinkArquivo, '0', sixty));
  EXPECT_EQ(test::errorCodeOf(bruno.c.answerRecord(TransactionCode::TrLinkArquivo)),
            wireCode(ErrorCode::TooManyRecipients));
  for (const auto& [from, count] : {std::pair{0, 50}, std::pair{50, 10}}) {
    bruno.c.sendRaw(test::PacketClient::requestBytes(TransactionCode::TrLinkArquivo, '0', link(file, from, count)));
    const auto answer = bruno.c.answerRecord(TransactionCode::TrLinkArquivo);
    // One error entry per addressee, each expected to be 0.
    ASSERT_EQ(answer.v_TamInfo, static_cast<std::size_t>(count) * wireSize<T_RegErro>);
    const auto errors = std::make_unique<T_RespLinkArquivo>(payloadAs<T_RespLinkArquivo>(answer));
    for (int i = 0; i < count; ++i) EXPECT_EQ(errors->v_Erros[static_cast<std::size_t>(i)].v_CodErro, 0) << from + i;
  }
  auto count = store.database().prepare("SELECT count(*) FROM deliveries WHERE isn = ?");
  count.bind(1, std::int64_t{file});
  ASSERT_TRUE(count.step());
  // 61 deliveries: BRUNO's own plus the 60 forwarded.
  EXPECT_EQ(count.int64(0), 61);

  // DAVI neither sent nor received it.
  Logon davi(server, "DAVI", "davi-pw");
  davi.c.sendRaw(test::PacketClient::requestBytes(TransactionCode::TrLinkArquivo, '0', link(file, 0, 1)));
  EXPECT_EQ(test::errorCodeOf(davi.c.answerRecord(TransactionCode::TrLinkArquivo)), wireCode(ErrorCode::FileNotFound));
}

TEST_F(InboxServer, FilesAgeIntoTheOldAreaAndPurgeAndLoseTheirData) {
  const auto sample = server.dataDir().parent_path() / "amostra.txt";
  std::ofstream(sample) << "conteúdo\n";
  // Three copies go from ANA to BRUNO through the admin command. The server log is printed on
  // failure.
  ASSERT_EQ(server.admin({"deliver", "DEMO", "ANA", "BRUNO", sample.string(), "--count", "3"}), 0) << server.log();
  // The steps below show the effect: a file is current at 5 days, in the old area at 11, in purge
  // at 21, and loses its data 30 days into purge.
  ASSERT_EQ(server.admin({"set-aging", "DEMO", "10", "20", "30"}), 0);
  Logon bruno(server, "BRUNO", ExchangeServer::kUserPassword);
  T_RegConsultaArquivos current, old, purge;
  // The purge query also needs FlagDataExclusao, unlike the other two.
  current.v_FlagData = old.v_FlagData = purge.v_FlagData = purge.v_FlagDataExclusao = 6;
  old.v_Historico = true;
  purge.v_Expurgo = true;
  const Isns files = sorted(bruno.list(current).isns);
  ASSERT_EQ(files.size(), 3u);

  struct Step {
    const char* daysAhead;
    std::size_t current, old, purge;
  };
  // After each aging run, the three files appear in exactly one of the three listings.
  for (const Step& s : {Step{"5", 3, 0, 0}, Step{"11", 0, 3, 0}, Step{"21", 0, 0, 3}}) {
    ASSERT_EQ(server.admin({"age", "--days-ahead", s.daysAhead}), 0);
    EXPECT_EQ(bruno.list(current).isns.size(), s.current) << s.daysAhead;
    EXPECT_EQ(bruno.list(old).isns.size(), s.old) << s.daysAhead;
    EXPECT_EQ(bruno.list(purge).isns.size(), s.purge) << s.daysAhead;
    // Old and purged files are still received.
    EXPECT_EQ(test::errorCodeOf(bruno.receive(files[0])), 0) << s.daysAhead;
  }
  const auto purged = payloadAs<T_RespListaArquivos>(bruno.page(purge));
  // Aging records removal kind 2, the same kind as the seeded expurgado.
  EXPECT_EQ(purged.v_Itens[0].v_TipoExclusao, 2);
  // Purged 21 days after entry: 30 days after entry is not yet 30 days in
  // purge; 52 days after entry is.
  ASSERT_EQ(server.admin({"age", "--days-ahead", "31"}), 0);
  EXPECT_EQ(test::errorCodeOf(bruno.receive(files[0])), 0);
  ASSERT_EQ(server.admin({"age", "--days-ahead", "52"}), 0);
  // At 52 days, 21 + 30 = 51 has passed, so the data are gone and receiving fails.
  EXPECT_EQ(test::errorCodeOf(bruno.receive(files[0])), wireCode(ErrorCode::FileDataPurged));
  EXPECT_EQ(bruno.list(purge).isns.size(), 3u);  // still listed in purge
}

}  // namespace
}  // namespace velmar::server
