// The user and group selection against the real exchange server: a
// restricted user's tree built from a permission list of several pages, a
// group's members fetched when it is expanded, and the destination
// mailbox's groups, walked from the user's own groups to the groups the
// user may receive from.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../support/exchange_server.h"
#include "../support/session_fixture.h"
#include "selection/user_group_selection.h"
#include "server/permission_rules.h"
#include "server/store.h"

namespace velmar {
namespace {

using test::ExchangeServer;

constexpr std::size_t c_Principals = 700;  // TODOS, every group and every user of the context

// The demo context (ANA and BRUNO, both in EQUIPE) plus:
// - FABIO, restricted, may send to and receive from everyone (a rule toward
//   TODOS); groups G0001... fill the context up to 700 names;
// - CARLA, restricted, in VENDAS: her own rule lets her send to EQUIPE;
//   VENDAS lets its members send to and receive from BRUNO and receive
//   from DIRETORIA, DAVI's group.
class UserGroupServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new ExchangeServer({.start = false});
    fill(*server, true);
    server->start();
  }
  // Puts the users, groups and rules in the server's store (and, with
  // `record`, the names of the context in `groups` and `users`).
  static void fill(const ExchangeServer& target, bool record) {
    server::Store store(target.dataDir(), server::ScryptCost{1u << 10, 8, 1});
    const char* c = ExchangeServer::kContext;
    for (const char* u : {"CARLA", "DAVI", "FABIO"}) store.addUser(c, u, "", password(u));
    for (const char* g : {"VENDAS", "DIRETORIA"}) store.addGroup(c, g);
    store.addMember(c, "VENDAS", "CARLA");
    store.addMember(c, "DIRETORIA", "DAVI");
    for (const char* u : {"CARLA", "FABIO"}) store.setRight(c, u, "HaRestricoes", "Sim");
    server::setPermissionRule(store, c, "FABIO", "TODOS", server::parsePermissionRights("send,receive"));
    server::setPermissionRule(store, c, "CARLA", "EQUIPE", server::parsePermissionRights("send"));
    server::setPermissionRule(store, c, "VENDAS", "BRUNO", server::parsePermissionRights("send,receive"));
    server::setPermissionRule(store, c, "VENDAS", "DIRETORIA", server::parsePermissionRights("receive"));
    if (!record) return;
    for (std::size_t i = 1; 1 + store.groups(c).size() + store.users(c).size() < c_Principals; ++i) {
      char name[24];
      std::snprintf(name, sizeof name, "G%04zu", i);
      store.addGroup(c, name);
    }
    for (const auto& g : store.groups(c)) groups->insert(g.code);
    for (const auto& u : store.users(c)) users->insert(u.code);
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  static std::string password(const std::string& user) {
    if (user == ExchangeServer::kAdmin) return ExchangeServer::kAdminPassword;
    if (user == ExchangeServer::kUser) return ExchangeServer::kUserPassword;
    return "pw-" + user;
  }

  // A logged-on engine and the selection over it.
  struct Logged {
    explicit Logged(const std::string& user, int port = server->port()) : s(port) {
      s.engine->p_ExecutaLogon(user, password(user), nullptr, ExchangeServer::kContext);
      EXPECT_TRUE(s.engine->session.v_Logado) << s.errorLog();
      sel = std::make_unique<UserGroupSelection>(*s.engine);
    }
    test::Session s;
    std::unique_ptr<UserGroupSelection> sel;
  };

  static ExchangeServer* server;
  static std::set<std::string>* groups;
  static std::set<std::string>* users;
};
ExchangeServer* UserGroupServer::server = nullptr;
std::set<std::string>* UserGroupServer::groups = new std::set<std::string>;
std::set<std::string>* UserGroupServer::users = new std::set<std::string>;

std::set<std::string> texts(const UserGroupNode& n) {
  std::set<std::string> out;
  for (const auto& f : n.v_Filhos) out.insert(f->v_Texto);
  return out;
}

UserGroupNode* child(UserGroupNode* n, const std::string& text) {
  if (!n) return nullptr;
  for (const auto& f : n->v_Filhos)
    if (f->v_Texto == text) return f.get();
  return nullptr;
}

TEST_F(UserGroupServer, ARestrictedUsersTreeComesFromEveryPageAndAGroupShowsItsMembersWhenExpanded) {
  Logged fabio("FABIO");
  UserGroupSelection& s = *fabio.sel;
  s.p_PreparaEnvio(c_tcFormTx, "");
  ASSERT_TRUE(s.f_Ativa().has_value());
  ASSERT_EQ(s.v_TipoSelecao, T_TipoSelecao::SelecaoParaEnvio);
  EXPECT_TRUE(s.p_AtualizaArvore());
  EXPECT_TRUE(fabio.s.presenter.shown.empty()) << fabio.s.presenter.shown.front();
  EXPECT_EQ(s.v_TipoSelecaoAnt, T_TipoSelecao::SelecaoParaEnvio) << "the build finished";

  // Three pages (320, 320, 60): every name once, each with both rights.
  ASSERT_EQ(s.v_RegsPermissoes.size(), c_Principals);
  std::set<std::string> named;
  for (const T_RegUsrPermissoes& e : s.v_RegsPermissoes) {
    named.insert(e.v_UserRelacionado);
    EXPECT_TRUE(e.v_Enviar && e.v_Receber) << e.v_UserRelacionado;
  }
  EXPECT_EQ(named.size(), c_Principals);

  // The tree: everyone, then the groups and the users of the context.
  ASSERT_EQ(s.v_NodeInicial->v_Texto, "TODOS");
  ASSERT_NE(s.v_ArvoreGrupos, nullptr);
  ASSERT_NE(s.v_ArvoreUsuarios, nullptr);
  std::set<std::string> expectedGroups = *groups;
  expectedGroups.erase("TODOS");
  EXPECT_EQ(texts(*s.v_ArvoreGrupos), expectedGroups);
  EXPECT_EQ(texts(*s.v_ArvoreUsuarios), *users);

  // A group fetches its members (2007) the first time it is expanded.
  UserGroupNode* equipe = child(s.v_ArvoreGrupos, "EQUIPE");
  ASSERT_NE(equipe, nullptr);
  ASSERT_EQ(equipe->v_Filhos.size(), 1u);
  EXPECT_TRUE(equipe->v_Filhos[0]->v_Marcador);
  EXPECT_EQ(s.p_Expandiu(*equipe), UserGroupSelection::t_Mudanca::Filhos);
  EXPECT_EQ(texts(*equipe), (std::set<std::string>{"ANA", "BRUNO"}));
  EXPECT_EQ(s.f_Entrada(*equipe)->v_Tipo, T_TipoUser::GrupoClicado);

  // A member and a group from the last page go to the selection list.
  for (UserGroupNode* n : {child(equipe, "BRUNO"), child(s.v_ArvoreGrupos, "G0600")}) {
    ASSERT_NE(n, nullptr);
    ASSERT_TRUE(s.f_PodeSelecionar(n)) << s.f_Status();
    s.p_Selecionou(n);
    ASSERT_TRUE(s.f_AdicionarHabilitado());
    s.p_AdicionaCandidato();
  }
  EXPECT_EQ(s.f_Selecao(), (std::vector<std::string>{"BRUNO", "G0600"}));
  EXPECT_TRUE(s.f_OkHabilitado());

  // The destination mailbox is another kind: the tree is built again, and
  // the groups FABIO may receive from (more than one page of them) mark the
  // entries already there.
  s.p_FimModal();
  s.p_PreparaDestino(false);
  ASSERT_EQ(s.v_TipoSelecao, T_TipoSelecao::SelecaoDestinoReceber);
  EXPECT_TRUE(s.p_AtualizaArvore());
  EXPECT_TRUE(fabio.s.presenter.shown.empty()) << fabio.s.presenter.shown.front();
  EXPECT_EQ(s.v_TipoSelecaoAnt, T_TipoSelecao::SelecaoDestinoReceber);
  EXPECT_EQ(s.v_RegsPermissoes.size(), c_Principals);
  EXPECT_EQ(texts(*s.v_ArvoreGrupos), expectedGroups);
}

TEST_F(UserGroupServer, TheDestinationMailboxAddsTheUsersOwnGroupsThenTheGroupsItMayReceiveFrom) {
  Logged carla("CARLA");
  UserGroupSelection& s = *carla.sel;
  s.p_PreparaDestino(false);
  ASSERT_EQ(s.v_TipoSelecao, T_TipoSelecao::SelecaoDestinoReceber);
  EXPECT_TRUE(s.p_AtualizaArvore());
  EXPECT_TRUE(carla.s.presenter.shown.empty()) << carla.s.presenter.shown.front();
  EXPECT_EQ(s.v_TipoSelecaoAnt, T_TipoSelecao::SelecaoDestinoReceber);

  // name -> kind, send, receive
  std::map<std::string, std::tuple<T_TipoUser, bool, bool>> entries;
  for (const T_RegUsrPermissoes& e : s.v_RegsPermissoes)
    entries[e.v_UserRelacionado] = {e.v_Tipo, e.v_Enviar, e.v_Receber};
  using G = std::tuple<T_TipoUser, bool, bool>;
  EXPECT_EQ(entries, (std::map<std::string, G>{
                         {"BRUNO", {T_TipoUser::Usuario, true, true}},
                         {"DIRETORIA", {T_TipoUser::Grupo, false, true}},  // may receive from it
                         {"EQUIPE", {T_TipoUser::Grupo, true, false}},     // may only send to it
                         {"VENDAS", {T_TipoUser::Grupo, false, true}},     // her own group, from the first listing
                     }));

  // Only what she may receive from can be chosen as the mailbox.
  UserGroupNode* equipe = child(s.v_ArvoreGrupos, "EQUIPE");
  UserGroupNode* vendas = child(s.v_ArvoreGrupos, "VENDAS");
  ASSERT_NE(equipe, nullptr);
  ASSERT_NE(vendas, nullptr);
  EXPECT_FALSE(s.f_PodeSelecionar(equipe));
  EXPECT_NE(s.f_Status().find("EQUIPE"), std::string::npos) << s.f_Status();
  EXPECT_TRUE(s.f_PodeSelecionar(vendas));
  s.p_Selecionou(vendas);
  EXPECT_EQ(s.f_SelecionadoRecepcao(), "VENDAS");

  // Her own group's members arrive when it is expanded.
  EXPECT_EQ(s.p_Expandiu(*vendas), UserGroupSelection::t_Mudanca::Filhos);
  EXPECT_EQ(texts(*vendas), std::set<std::string>{"CARLA"});
}

TEST_F(UserGroupServer, WithoutThePermissionListTheMailboxesComeFromBothGroupListings) {
  // The permission list is refused: what the tree holds came from the group
  // listings alone, her own groups (kind 2) and then, after the server
  // ended that listing, the groups she may receive from (kind 5).
  ExchangeServer faulty({.serveArgs = {"--test-faults", "--fault-error", "2019/1=57"}, .start = false});
  fill(faulty, false);
  faulty.start();
  Logged carla("CARLA", faulty.port());
  UserGroupSelection& s = *carla.sel;
  s.p_PreparaDestino(false);
  s.p_AtualizaArvore();
  std::map<std::string, std::tuple<T_TipoUser, bool, bool>> entries;
  for (const T_RegUsrPermissoes& e : s.v_RegsPermissoes)
    entries[e.v_UserRelacionado] = {e.v_Tipo, e.v_Enviar, e.v_Receber};
  using G = std::tuple<T_TipoUser, bool, bool>;
  EXPECT_EQ(entries, (std::map<std::string, G>{{"DIRETORIA", {T_TipoUser::Grupo, false, true}},
                                               {"VENDAS", {T_TipoUser::Grupo, false, true}}}));
  EXPECT_EQ(texts(*s.v_ArvoreGrupos), (std::set<std::string>{"DIRETORIA", "VENDAS"}));
  EXPECT_NE(carla.s.errorLog().find("57 - "), std::string::npos) << carla.s.errorLog();
  // Tried again at the next showing.
  EXPECT_EQ(s.v_TipoSelecaoAnt, T_TipoSelecao::Nenhuma);
}

}  // namespace
}  // namespace velmar
