// The user and group lists (2019, 2010, 2007) and the addressee checks of
// transmission (2004) and links (2107), against the real `velmar-server
// serve` over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <tuple>

#include "../support/exchange_server.h"
#include "../support/file_transfer_client.h"
#include "../support/packet_client.h"
#include "wire/error_table.h"
#include "wire/mailbox_records.h"
#include "wire/transfer_records.h"
#include "server/mailbox_store.h"
#include "server/permission_rules.h"
#include "server/store.h"
#include "server/user_lists.h"

namespace velmar::server {
namespace {

using test::ControlConnection;
using test::ExchangeServer;

constexpr ScryptCost c_TestCost{1u << 10, 8, 1};
constexpr int c_ExtraUsers = 120;  // U001..U120, addressees of the long link
constexpr std::size_t c_TodosListSize = 700;

std::string extraUser(int i) {
  char name[24];
  std::snprintf(name, sizeof name, "U%03d", i);
  return name;
}

int errorCode(const T_RegTransacao& answer) { return test::errorCodeOf(answer); }

// The demo context (ANA administrator, BRUNO, both in EQUIPE) plus:
// - CARLA, restricted, in VENDAS: her own rule lets her send to EQUIPE;
//   VENDAS lets its members send to and receive from BRUNO and receive from
//   DIRETORIA;
// - DAVI, restricted, in DIRETORIA, no rule of his own: his default
//   permission group PADRAO (he is not in it) lets him send to ANA;
// - EVA, without restrictions;
// - FABIO, restricted, may receive from everyone (a rule toward TODOS);
//   groups G0001... fill his list up to 700 entries;
// - SECRETO (BRUNO) is a group CARLA may not see;
// - U001..U120, plain users.
class UserLists : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new ExchangeServer({.start = false});
    {
      Store store(server->dataDir(), c_TestCost);
      const char* c = ExchangeServer::kContext;
      for (const char* u : {"CARLA", "DAVI", "EVA", "FABIO"}) store.addUser(c, u, "", password(u));
      for (int i = 1; i <= c_ExtraUsers; ++i) store.addUser(c, extraUser(i), "", "pw");
      for (const char* g : {"VENDAS", "DIRETORIA", "SECRETO", "PADRAO"}) store.addGroup(c, g);
      store.addMember(c, "VENDAS", "CARLA");
      store.addMember(c, "DIRETORIA", "DAVI");
      store.addMember(c, "SECRETO", "BRUNO");
      for (const char* u : {"CARLA", "DAVI", "FABIO"}) store.setRight(c, u, "HaRestricoes", "Sim");
      store.setRight(c, "DAVI", "GrupoPadraoPermissoes", "PADRAO");
      setPermissionRule(store, c, "CARLA", "EQUIPE", parsePermissionRights("send"));
      setPermissionRule(store, c, "VENDAS", "BRUNO", parsePermissionRights("send,receive"));
      setPermissionRule(store, c, "VENDAS", "DIRETORIA", parsePermissionRights("receive"));
      setPermissionRule(store, c, "PADRAO", "ANA", parsePermissionRights("send"));
      setPermissionRule(store, c, "FABIO", "TODOS", parsePermissionRights("receive"));
      // FABIO's list: TODOS, every group and every user.
      const std::size_t named = 1 + store.groups(c).size() + store.users(c).size();
      for (std::size_t i = 1; named + i <= c_TodosListSize; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "G%04zu", i);
        store.addGroup(c, name);
      }
    }
    server->start();
    std::ofstream(file()) << "conteúdo\n";
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  static std::string password(const std::string& user) {
    if (user == ExchangeServer::kAdmin) return ExchangeServer::kAdminPassword;
    if (user == ExchangeServer::kUser) return ExchangeServer::kUserPassword;
    std::string p = "pw-" + user;
    std::transform(p.begin(), p.end(), p.begin(), [](char ch) { return static_cast<char>(std::tolower(ch)); });
    return p;
  }
  static std::filesystem::path file() { return server->dataDir().parent_path() / "relatorio.txt"; }

  // Stores the file as sent by `sender` to `addressee`; its ISN.
  static std::int32_t deliver(const std::string& sender, const std::string& addressee) {
    const std::int32_t before = lastIsn();
    EXPECT_EQ(server->admin({"deliver", ExchangeServer::kContext, sender, addressee, file().string()}), 0)
        << server->log();
    const std::int32_t isn = lastIsn();
    EXPECT_GT(isn, before);
    return isn;
  }
  static std::int32_t lastIsn() {
    Store store(server->dataDir());
    auto st = store.database().prepare("SELECT COALESCE(MAX(isn), 0) FROM files");
    st.step();
    return static_cast<std::int32_t>(st.int64(0));
  }
  // The users holding a delivery of the file.
  static std::set<std::string> recipients(std::int32_t isn) {
    Store store(server->dataDir());
    std::set<std::string> out;
    auto st = store.database().prepare(
        "SELECT u.code FROM deliveries d JOIN users u ON u.id = d.user_id WHERE d.isn = ?");
    st.bind(1, std::int64_t{isn});
    while (st.step()) out.insert(st.text(0));
    return out;
  }

  struct Client : ControlConnection {
    explicit Client(const std::string& user)
        : ControlConnection(server->port(), user, password(user), ExchangeServer::kContext) {}

    T_RegTransacao permissions(std::int32_t a, std::int32_t b, const std::string& user = {},
                               std::uint8_t kind = 1) {
      PermissionListRequest r{user, kind, a, b, ""};
      return c.transact(TransactionCode::ListaUsrPermissoes, c_TipoRegPedido, r);
    }
    T_RegTransacao groups(std::uint8_t kind, std::int32_t a = 0, std::int32_t b = 0, const std::string& user = {}) {
      return c.transact(TransactionCode::ListaGruposUsuariosSelecao, c_TipoRegPedido, GroupListRequest{user, kind, a, b});
    }
    T_RegTransacao members(const std::string& group, std::int32_t a = 0, std::int32_t b = 0, char marker = '=') {
      return c.transact(TransactionCode::CodigosUsuariosDoGrupo, c_TipoRegPedido, GroupMembersRequest{marker, group, a, b});
    }
    // 2004 "5" to `to`: 0 when the transmission may start, else the error.
    int announce(const std::string& to) {
      t_RegArqTransm tx;
      tx.v_NomeArquivo = "C:\\Dados\\relatorio.txt";
      tx.v_Descricao = "assunto";
      tx.v_LowTamArquivo = 10;
      tx.v_Destinatario = to;
      return errorCode(c.transact(TransactionCode::Transmissao, c_TipoRegInicioTransm, tx));
    }
    // 2107 with the addressees as the client sends them: 391 + 26 n bytes.
    T_RegTransacao link(std::int32_t isn, const std::vector<std::string>& to, std::uint32_t lowSize = 1,
                        std::uint32_t highSize = 0) {
      T_RegLinkArquivo r;
      r.v_IsnArquivo = isn;
      r.v_NomeArquivo = "relatorio.txt";
      r.v_LowTamArquivo = lowSize;
      r.v_HighTamArquivo = highSize;
      for (std::size_t i = 0; i < std::min(to.size(), c_MaxDestinosLink); ++i) r.v_Destinos[i].v_Codigo = to[i];
      std::vector<std::uint8_t> bytes = encodeRecord(r);
      bytes.resize(tamanhoLinkArquivo(to.size()));  // past 50: zeros, as the record has no room
      c.sendRaw(test::PacketClient::requestBytes(TransactionCode::TrLinkArquivo, c_TipoRegPedido, bytes));
      return c.answerRecord(TransactionCode::TrLinkArquivo);
    }
  };

  static ExchangeServer* server;
};
ExchangeServer* UserLists::server = nullptr;

// The error code of each addressee of a "2" link answer.
std::vector<int> linkErrors(const T_RegTransacao& answer) {
  EXPECT_EQ(answer.v_TipoReg, c_TipoRegControle);
  const auto resp = payloadAs<T_RespLinkArquivo>(answer);
  std::vector<int> out;
  for (std::size_t i = 0; i < answer.v_TamInfo / wireSize<T_RegErro>; ++i) out.push_back(resp.v_Erros[i].v_CodErro);
  return out;
}

std::vector<T_RegUsrPermissoes> entriesOf(const PermissionListPage& page) {
  return {page.v_Itens.begin(), page.v_Itens.begin() + page.v_Quantidade};
}

std::vector<std::string> namesOf(const T_RegTransacao& answer) {
  const auto page = payloadAs<NameListPage>(answer);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < page.v_Quantidade; ++i) out.push_back(page.v_Itens[i].v_Codigo);
  return out;
}

TEST_F(UserLists, SevenHundredPermissionEntriesArriveInPagesOf320WithTheirResumeValues) {
  Client fabio("FABIO");
  std::vector<T_RegUsrPermissoes> all;
  std::vector<std::tuple<int, int, bool, int>> pages;  // count, A, more, B
  std::int32_t a = 0, b = 0;
  for (bool more = true; more;) {
    const T_RegTransacao answer = fabio.permissions(a, b);
    ASSERT_EQ(errorCode(answer), 0);
    EXPECT_EQ(answer.v_TamInfo, 16331);
    const auto page = payloadAs<PermissionListPage>(answer);
    pages.emplace_back(page.v_Quantidade, page.v_ContinuacaoA, page.v_HaMais, page.v_ContinuacaoB);
    for (const auto& e : entriesOf(page)) all.push_back(e);
    a = page.v_ContinuacaoA;
    b = page.v_ContinuacaoB;
    more = page.v_HaMais;
    ASSERT_LT(pages.size(), 5u);
  }
  EXPECT_EQ(pages, (std::vector<std::tuple<int, int, bool, int>>{
                       {320, 320, true, 1}, {320, 640, true, 2}, {60, 700, false, 3}}));
  ASSERT_EQ(all.size(), c_TodosListSize);
  // Everyone first, then the groups, then the users, each once, all with
  // the receive right only.
  EXPECT_EQ(all[0].v_UserRelacionado, "TODOS");
  EXPECT_EQ(all[0].v_Tipo, T_TipoUser::Grupo);
  std::set<std::string> names;
  bool usersStarted = false;
  for (const auto& e : all) {
    names.insert(e.v_UserRelacionado);
    if (e.v_Tipo == T_TipoUser::Usuario) usersStarted = true;
    EXPECT_FALSE(usersStarted && e.v_Tipo != T_TipoUser::Usuario) << e.v_UserRelacionado;
    EXPECT_TRUE(e.v_Receber && !e.v_Enviar && !e.v_Remover && !e.v_RemoverOutro && !e.v_Conversar);
    EXPECT_EQ(e.v_PermissoesBits, 2);
  }
  EXPECT_EQ(names.size(), c_TodosListSize);
  for (const char* n : {"ANA", "FABIO", "U120", "EQUIPE", "SECRETO", "G0001"}) EXPECT_TRUE(names.count(n)) << n;

  // Paging values the server did not give are refused; past the end (a list
  // that shrank) the list ends empty.
  struct Bad {
    std::int32_t a, b;
  };
  for (const Bad bad : {Bad{320, 0}, Bad{0, 1}, Bad{321, 1}, Bad{320, 2}, Bad{-320, -1}, Bad{0x7FFFFFC0, 1}})
    EXPECT_EQ(errorCode(fabio.permissions(bad.a, bad.b)), 12) << bad.a << "/" << bad.b;
  const auto beyond = payloadAs<PermissionListPage>(fabio.permissions(960, 3));
  EXPECT_EQ(beyond.v_Quantidade, 0);
  EXPECT_FALSE(beyond.v_HaMais);
  EXPECT_EQ(errorCode(fabio.permissions(0, 0, {}, 6)), 12);  // no such selection kind
}

TEST_F(UserLists, EntriesComeFromOwnGroupAndDefaultGroupRules) {
  const auto listOf = [](Client& c, const std::string& user = {}) {
    const T_RegTransacao answer = c.permissions(0, 0, user);
    EXPECT_EQ(errorCode(answer), 0);
    std::vector<std::tuple<std::string, T_TipoUser, int>> out;
    for (const auto& e : entriesOf(payloadAs<PermissionListPage>(answer)))
      out.emplace_back(e.v_UserRelacionado, e.v_Tipo, e.v_PermissoesBits);
    return out;
  };
  using Entries = std::vector<std::tuple<std::string, T_TipoUser, int>>;
  Client carla("CARLA");
  EXPECT_EQ(listOf(carla), (Entries{{"DIRETORIA", T_TipoUser::Grupo, 2},
                                    {"EQUIPE", T_TipoUser::Grupo, 1},
                                    {"BRUNO", T_TipoUser::Usuario, 3}}));
  Client davi("DAVI");
  EXPECT_EQ(listOf(davi), (Entries{{"ANA", T_TipoUser::Usuario, 1}}));
  // Only an administrator asks for another user's list.
  EXPECT_EQ(errorCode(carla.permissions(0, 0, "DAVI")), 57);
  Client ana("ANA");
  EXPECT_EQ(listOf(ana, "davi"), listOf(davi));
  EXPECT_EQ(errorCode(ana.permissions(0, 0, "NINGUEM")), 36);

  // Without restrictions: everyone, every group and user, every right.
  Client eva("EVA");
  const auto first = payloadAs<PermissionListPage>(eva.permissions(0, 0));
  EXPECT_EQ(first.v_Itens[0].v_UserRelacionado, "TODOS");
  for (const auto& e : entriesOf(first)) EXPECT_EQ(e.v_PermissoesBits, 31) << e.v_UserRelacionado;
}

TEST_F(UserLists, GroupsOfTheUserThenGroupsItMayReceiveFrom) {
  Client carla("CARLA");
  const T_RegTransacao own = carla.groups(2);
  ASSERT_EQ(errorCode(own), 0);
  EXPECT_EQ(namesOf(own), std::vector<std::string>{"VENDAS"});
  const auto ownPage = payloadAs<NameListPage>(own);
  EXPECT_EQ(ownPage.v_ContinuacaoB, 0);  // the end of the first listing
  EXPECT_TRUE(ownPage.v_HaMais);
  EXPECT_EQ(own.v_TamInfo, 13011);
  const T_RegTransacao others = carla.groups(5);
  EXPECT_EQ(namesOf(others), std::vector<std::string>{"DIRETORIA"});
  EXPECT_FALSE(payloadAs<NameListPage>(others).v_HaMais);

  Client davi("DAVI");
  EXPECT_EQ(namesOf(davi.groups(2)), std::vector<std::string>{"DIRETORIA"});
  EXPECT_TRUE(namesOf(davi.groups(5)).empty());
  // Without restrictions every other group may be received from.
  Client eva("EVA");
  EXPECT_TRUE(namesOf(eva.groups(2)).empty());
  EXPECT_EQ(namesOf(eva.groups(5)).size(), 500u);

  EXPECT_EQ(errorCode(carla.groups(3)), 12);
  EXPECT_EQ(errorCode(carla.groups(2, 500, 0)), 12);
  EXPECT_EQ(errorCode(carla.groups(2, 0, 0, "BRUNO")), 57);
}

TEST_F(UserLists, MembersOfGroupsTheUserMaySee) {
  Client carla("CARLA");
  EXPECT_EQ(namesOf(carla.members("VENDAS")), std::vector<std::string>{"CARLA"});  // her own group
  EXPECT_EQ(namesOf(carla.members("equipe")), (std::vector<std::string>{"ANA", "BRUNO"}));  // she may send to it
  EXPECT_EQ(namesOf(carla.members("DIRETORIA")), std::vector<std::string>{"DAVI"});  // she may receive from it
  EXPECT_EQ(errorCode(carla.members("SECRETO")), 57);
  EXPECT_EQ(errorCode(carla.members("NINGUEM")), 32);
  EXPECT_EQ(errorCode(carla.members("VENDAS", 0, 0, 'X')), 66);
  EXPECT_EQ(errorCode(carla.members("VENDAS", 500, 2)), 12);
  Client eva("EVA");
  EXPECT_EQ(namesOf(eva.members("SECRETO")), std::vector<std::string>{"BRUNO"});
}

TEST_F(UserLists, TransmissionNeedsTheRightToSendToItsAddressee) {
  struct Case {
    const char* user;
    const char* to;
    int error;
  };
  const Case cases[] = {
      {"CARLA", "BRUNO", 0},       // through her group
      {"CARLA", "EQUIPE", 0},      // her own rule
      {"CARLA", "DAVI", 57},
      {"CARLA", "DIRETORIA", 57},  // receiving from it is not sending to it
      {"CARLA", "TODOS", 57},
      {"CARLA", "NINGUEM", 13},
      {"DAVI", "ANA", 0},          // his default permission group
      {"FABIO", "ANA", 57},
      {"EVA", "SECRETO", 0},       // no restrictions
      {"EVA", "TODOS", 0},
  };
  for (const Case& c : cases) {
    Client client(c.user);
    EXPECT_EQ(client.announce(c.to), c.error) << c.user << " to " << c.to;
  }
}

TEST_F(UserLists, LinksCheckEachAddressee) {
  const std::int32_t isn = deliver("ANA", "CARLA");
  Client carla("CARLA");
  EXPECT_EQ(linkErrors(carla.link(isn, {"BRUNO", "DAVI", "NINGUEM", "EQUIPE", "bruno", "TODOS"})),
            (std::vector<int>{0, 57, 13, 0, 82, 57}));
  // EQUIPE reached ANA (the sender, not yet a recipient) and BRUNO.
  EXPECT_EQ(recipients(isn), (std::set<std::string>{"ANA", "BRUNO", "CARLA"}));
  EXPECT_EQ(linkErrors(carla.link(isn, {"EQUIPE"})), std::vector<int>{82});

  // 51 addressees in one call: refused whole.
  Client eva("EVA");
  const std::int32_t evas = deliver("ANA", "EVA");
  EXPECT_EQ(errorCode(eva.link(evas, std::vector<std::string>(51, "U001"))), 154);
  EXPECT_EQ(recipients(evas), std::set<std::string>{"EVA"});

  // Someone who neither sent nor received the file: to him it does not exist.
  Client davi("DAVI");
  EXPECT_EQ(errorCode(davi.link(isn, {"ANA"})), 5);
  Client fabio("FABIO");
  EXPECT_EQ(errorCode(fabio.link(isn, {"FABIO"})), 5);
}

TEST_F(UserLists, AHundredAndTwentyAddresseesInCallsOf50And20) {
  const std::int32_t isn = deliver("ANA", "EVA");
  Client eva("EVA");
  std::vector<std::string> all;
  for (int i = 1; i <= c_ExtraUsers; ++i) all.push_back(extraUser(i));
  for (std::size_t from = 0; from < all.size(); from += c_MaxDestinosLink) {
    const std::vector<std::string> call(all.begin() + static_cast<std::ptrdiff_t>(from),
                                        all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), from + 50)));
    // The sizes in the record are not the stored file's: the server keeps its own.
    const T_RegTransacao answer = eva.link(isn, call, 0xFFFFFFFF, 7);
    EXPECT_EQ(linkErrors(answer), std::vector<int>(call.size(), 0)) << "from " << from;
  }
  const std::set<std::string> got = recipients(isn);
  EXPECT_EQ(got.size(), 1u + c_ExtraUsers);
  EXPECT_TRUE(got.count("U001") && got.count("U120"));
  Store store(server->dataDir());
  const auto seen = fileForRecipient(store, isn, store.findUser(ExchangeServer::kContext, "U077")->id);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->file.originalSize, static_cast<std::int64_t>(std::filesystem::file_size(file())));
}

TEST_F(UserLists, AFileToAGroupWaitsForEachMemberAndToTodosForEveryUser) {
  const std::int32_t toGroup = deliver("ANA", "VENDAS");
  EXPECT_EQ(recipients(toGroup), std::set<std::string>{"CARLA"});
  const std::int32_t toEquipe = deliver("CARLA", "EQUIPE");
  EXPECT_EQ(recipients(toEquipe), (std::set<std::string>{"ANA", "BRUNO"}));

  const std::int32_t toAll = deliver("ANA", "TODOS");
  Store store(server->dataDir());
  std::set<std::string> everyone;
  for (const UserInfo& u : store.users(ExchangeServer::kContext)) everyone.insert(u.code);
  EXPECT_EQ(everyone.size(), 6u + c_ExtraUsers);
  EXPECT_EQ(recipients(toAll), everyone);
}

}  // namespace
}  // namespace velmar::server
