// The user and group selection without its window: the tree built from the
// permission list, the selection rules per selection kind and caller, the
// selection list, and the lists fetched from a scripted server when the tree
// is built, rebuilt and expanded.

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "selection/user_group_selection.h"
#include "selection_peer.h"

namespace velmar {
namespace {

using test::Logado;
using test::PedidoRecebido;
using test::RespostaRoteiro;
using test::ScriptedPeer;
using test::entrada;
using test::paginaNomes;
using test::paginaPermissoes;

// Short names for the two entry kinds the cases use.
constexpr auto G = T_TipoUser::Grupo;
constexpr auto U = T_TipoUser::Usuario;

// The tree as text: one line per node, its text and image, indented by level.
std::string desenho(const UserGroupNode& n) {
  // Two spaces per level, then the text and the image number; children follow in tree order, so
  // one string comparison checks order, nesting and images at once.
  std::string s = std::string(2 * static_cast<std::size_t>(n.f_Nivel()), ' ') + n.v_Texto + " " +
                  std::to_string(n.v_Imagem) + "\n";
  for (const auto& f : n.v_Filhos) s += desenho(*f);
  return s;
}

// The node at a "/"-separated path below the root ("" is the root).
UserGroupNode* no(UserGroupSelection& sel, const std::string& caminho) {
  // Starts at the root; an empty path returns the root because the loop never runs.
  UserGroupNode* n = sel.v_NodeInicial.get();
  std::size_t i = 0;
  while (n && i < caminho.size()) {
    const std::size_t fim = std::min(caminho.find('/', i), caminho.size());
    const std::string parte = caminho.substr(i, fim - i);
    UserGroupNode* achado = nullptr;
    // If several children share a text, the last one wins; a part with no match makes n null and
    // ends the walk.
    for (const auto& f : n->v_Filhos)
      if (f->v_Texto == parte) achado = f.get();
    n = achado;
    // fim is the slash or the end of the path; stepping one past it reaches the next part, or
    // moves beyond the end when none is left.
    i = fim + 1;
  }
  return n;
}

// A selection over an engine that never connects: trees built from entries
// put in place.
struct Desconectada {
  // Port 1 is never served, so nothing here reaches a server; the user name is set straight in the
  // logon answer instead of by logging on.
  Desconectada() : s(1) {
    s.engine->session.v_RegRespLogon.v_Usuario = "ANA";
    UserGroupSetup setup;
    setup.beep = [this] { ++beeps; };
    sel = std::make_unique<UserGroupSelection>(*s.engine, setup);
  }
  // Builds the tree directly from the given entries; the restriction flag and the kind are set
  // first, because they decide whether (QUALQUER) appears.
  void constroi(T_TipoSelecao tipo, bool haRestricoes, std::vector<T_RegUsrPermissoes> entradas) {
    s.engine->session.v_RegRespLogon.v_HaRestricoes = haRestricoes;
    sel->v_TipoSelecao = tipo;
    sel->v_RegsPermissoes = std::move(entradas);
    sel->p_ConstroiArvore();
  }
  test::Session s;
  int beeps = 0;
  std::unique_ptr<UserGroupSelection> sel;
};

TEST(UserGroupTree, BuiltFromThePermissionEntries) {
  struct Caso {
    const char* nome;
    T_TipoSelecao tipo;
    bool haRestricoes;
    std::vector<T_RegUsrPermissoes> entradas;
    const char* arvore;
    bool raizEnvia, raizRecebe;
  } casos[] = {
      {"grupos, usuários e TODOS, por nome",
       T_TipoSelecao::SelecaoParaEnvio, true,
       {entrada(U, "CARLA"), entrada(G, "VENDAS"), entrada(G, "todos", true, false), entrada(U, "ANA"),
        entrada(G, "ADM")},
       "TODOS 0\n"
       "  Lista de Grupos 1\n"
       "    ADM 1\n"
       "      ... 2\n"
       "    VENDAS 1\n"
       "      ... 2\n"
       "  Lista de Usu\u00E1rios 2\n"
       "    ANA 2\n"
       "    CARLA 2\n",
       true, false},
      {"sem usuários: sem a sua lista",
       T_TipoSelecao::SelecaoTodos, false,
       {entrada(G, "G1")},
       "TODOS 0\n"
       "  Lista de Grupos 1\n"
       "    G1 1\n"
       "      ... 2\n"
       "  (QUALQUER) 1\n",
       false, false},
      {"só o grupo TODOS: sem lista de grupos, seus direitos na raiz",
       T_TipoSelecao::SelecaoParaEnvio, true,
       {entrada(G, "TODOS", true, true)},
       "TODOS 0\n",
       true, true},
      {"nomes comparados byte a byte como viajam",
       T_TipoSelecao::SelecaoOrigemReceber, true,
       {entrada(U, "a"), entrada(U, "\u00C1"), entrada(U, "A\u00FF"), entrada(U, "B"), entrada(U, "A\u20AC")},
       "TODOS 0\n"
       "  Lista de Usu\u00E1rios 2\n"
       "    A\u20AC 2\n"
       "    A\u00FF 2\n"
       "    B 2\n"
       "    a 2\n"
       "    \u00C1 2\n"
       "  (QUALQUER) 1\n",
       false, false},
      {"lista vazia", T_TipoSelecao::SelecaoDestinoReceber, true, {}, "TODOS 0\n  (QUALQUER) 1\n", false, false},
  };
  // In the byte-order case, names sort by the Windows-1252 bytes they travel in: € is 0x80 and ÿ
  // is 0xFF, so "A€" comes before "Aÿ", and lowercase "a" and "Á" come after "B".
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Desconectada d;
    d.constroi(caso.tipo, caso.haRestricoes, caso.entradas);
    // Every build leaves the root expanded.
    ASSERT_TRUE(d.sel->v_NodeInicial);
    EXPECT_EQ(desenho(*d.sel->v_NodeInicial), caso.arvore);
    EXPECT_TRUE(d.sel->v_NodeInicial->v_Expandido);
    EXPECT_EQ(d.sel->v_PermissoesGrupoTodos.v_Enviar, caso.raizEnvia);
    EXPECT_EQ(d.sel->v_PermissoesGrupoTodos.v_Receber, caso.raizRecebe);
    // Every user and group node points at its own entry.
    for (UserGroupNode* lista : {d.sel->v_ArvoreGrupos, d.sel->v_ArvoreUsuarios}) {
      // A list node is absent when it would have no children, as in the cases without groups or
      // without users.
      if (!lista) continue;
      for (const auto& f : lista->v_Filhos) {
        const T_RegUsrPermissoes* e = d.sel->f_Entrada(*f);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->v_UserRelacionado, f->v_Texto);
      }
    }
  }
}

TEST(UserGroupTree, AnyUserNodeByKindAndRestrictions) {
  for (auto tipo : {T_TipoSelecao::SelecaoParaEnvio, T_TipoSelecao::SelecaoOrigemReceber,
                    T_TipoSelecao::SelecaoDestinoReceber, T_TipoSelecao::SelecaoTodos}) {
    for (bool haRestricoes : {true, false}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(tipo)) + (haRestricoes ? " restrito" : " livre"));
      Desconectada d;
      d.constroi(tipo, haRestricoes, {entrada(U, "ANA")});
      // (QUALQUER) appears for the origin and destination kinds, and for the other kinds only
      // without restrictions.
      const bool esperado = tipo == T_TipoSelecao::SelecaoOrigemReceber ||
                            tipo == T_TipoSelecao::SelecaoDestinoReceber || !haRestricoes;
      const UserGroupNode* qualquer = no(*d.sel, "(QUALQUER)");
      EXPECT_EQ(qualquer != nullptr, esperado);
      if (qualquer) {
        // (QUALQUER) maps to no permission entry.
        EXPECT_EQ(d.sel->f_Entrada(*qualquer), nullptr);
      }
    }
  }
}

// ---- The selection rules, against a server that lists the tree ----

// The permission list of every rule case: TODOS may be sent to, not
// received from; GN neither; BRUNO only received from, CARLA only sent to.
std::vector<T_RegUsrPermissoes> entradasDasRegras() {
  return {entrada(G, "TODOS", true, false), entrada(G, "GV"),        entrada(G, "GN", false, false),
          entrada(U, "ANA"),                entrada(U, "BRUNO", false), entrada(U, "CARLA", true, false)};
}

// Serves the rule cases' lists: 2019 the entries, 2010 nothing, 2007 the
// members of GV.
ScriptedPeer::Roteiro roteiroDasRegras() {
  // Any request that is neither 2019 nor 2010 gets GV's members, including users that are also in
  // the permission list.
  return [](const PedidoRecebido& p) -> std::optional<RespostaRoteiro> {
    if (p.code == 2019) return paginaPermissoes(entradasDasRegras(), false, 0, 0);
    if (p.code == 2010) return paginaNomes({}, false, 0, 0);
    return paginaNomes({"MARIA", "BRUNO", "CARLA", "ANA", "ZECA"}, false, 0, 0);
  };
}

struct Servida {
  // peer is declared before l, so it is built first and its port is ready for the logon; the
  // restriction flag and the default group are set after logging on.
  Servida(ScriptedPeer::Roteiro roteiro, bool haRestricoes) : peer(std::move(roteiro)), l(peer.port()) {
    l.s.engine->session.v_RegRespLogon.v_HaRestricoes = haRestricoes;
    l.s.engine->session.v_RegRespLogon.v_GrupoPadraoPermissoes = "PADRAO";
    UserGroupSetup setup;
    setup.beep = [this] { ++beeps; };
    sel = std::make_unique<UserGroupSelection>(*l.s.engine, setup);
  }
  // Counts how many requests with this code the server has received so far.
  std::size_t pedidos(int code) const {
    std::size_t n = 0;
    for (const PedidoRecebido& p : peer.pedidos()) n += p.code == code;
    return n;
  }
  ScriptedPeer peer;
  Logado l;
  int beeps = 0;
  std::unique_ptr<UserGroupSelection> sel;
};

TEST(UserGroupSelectionRules, PerSelectionKindAndCaller) {
  // Each rule gives a node path, whether selecting it is accepted, the candidate it yields and the
  // status text.
  struct Regra {
    const char* caminho;
    bool aceita;
    const char* candidato;  // "" none
    const char* status;
  };
  // The restricted destination case shows that a node can be accepted yet yield no candidate: GV's
  // members CARLA and ZECA can be clicked, but the status refuses receiving from them.
  struct Caso {
    const char* nome;
    bool haRestricoes;
    std::function<void(UserGroupSelection&)> prepara;
    std::vector<Regra> regras;
  } casos[] = {
      {"envio com restrições", true, [](UserGroupSelection& s) { s.p_PreparaEnvio(c_tcFormTx, ""); },
       {{"", true, "TODOS", ""},
        {"Lista de Grupos", true, "", ""},
        {"Lista de Grupos/GV", true, "GV", ""},
        {"Lista de Grupos/GN", false, "", "Sem permiss\u00E3o para enviar arquivos para GN"},
        {"Lista de Usu\u00E1rios/BRUNO", false, "", "Sem permiss\u00E3o para enviar arquivos para BRUNO"},
        {"Lista de Usu\u00E1rios/CARLA", true, "CARLA", ""},
        {"Lista de Grupos/GV/ZECA", true, "ZECA", ""}}},
      {"envio sem restrições (central de mensagens)", false,
       [](UserGroupSelection& s) { s.p_PreparaEnvio(c_tcCentralMsg, ""); },
       {{"Lista de Grupos/GN", true, "GN", ""},
        {"Lista de Usu\u00E1rios/BRUNO", true, "BRUNO", ""},
        {"(QUALQUER)", true, "(QUALQUER)", ""}}},
      {"origem, só usuários", true, [](UserGroupSelection& s) { s.p_PreparaOrigem(true); },
       {{"", true, "", ""},
        {"Lista de Grupos/GV", true, "", ""},
        {"Lista de Usu\u00E1rios/ANA", true, "ANA", ""},
        {"Lista de Usu\u00E1rios/CARLA", true, "CARLA", ""},
        {"Lista de Grupos/GV/MARIA", true, "MARIA", ""},
        {"(QUALQUER)", true, "(QUALQUER)", ""}}},
      {"origem, grupos também", true, [](UserGroupSelection& s) { s.p_PreparaOrigem(false); },
       {{"Lista de Grupos/GV", true, "", ""}, {"Lista de Grupos/GV/MARIA", true, "MARIA", ""}}},
      {"destino com restrições", true, [](UserGroupSelection& s) { s.p_PreparaDestino(false); },
       {{"", false, "", "Sem permiss\u00E3o para receber os arquivos de TODOS"},
        {"Lista de Grupos/GN", false, "", "Sem permiss\u00E3o para receber os arquivos de GN"},
        {"Lista de Grupos/GV", true, "GV", ""},
        {"Lista de Usu\u00E1rios/CARLA", false, "", "Sem permiss\u00E3o para receber os arquivos de CARLA"},
        {"Lista de Usu\u00E1rios/BRUNO", true, "BRUNO", ""},
        {"Lista de Grupos/GV/BRUNO", true, "BRUNO", ""},
        {"Lista de Grupos/GV/ANA", true, "ANA", ""},
        {"Lista de Grupos/GV/CARLA", true, "", "Sem permiss\u00E3o para receber os arquivos de CARLA"},
        {"Lista de Grupos/GV/ZECA", true, "", "Sem permiss\u00E3o para receber os arquivos de ZECA"},
        {"(QUALQUER)", true, "(QUALQUER)", ""}}},
      {"destino sem restrições", false, [](UserGroupSelection& s) { s.p_PreparaDestino(false); },
       {{"Lista de Grupos/GN", true, "GN", ""}, {"Lista de Grupos/GV/ZECA", true, "ZECA", ""}}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Servida d(roteiroDasRegras(), caso.haRestricoes);
    UserGroupSelection& s = *d.sel;
    caso.prepara(s);
    ASSERT_TRUE(s.f_Ativa());
    ASSERT_TRUE(s.p_AtualizaArvore());
    UserGroupNode* gv = no(s, "Lista de Grupos/GV");
    ASSERT_NE(gv, nullptr);
    // Expanding GV first fetches its members, so paths such as GV/ZECA exist.
    EXPECT_EQ(s.p_Expandiu(*gv), UserGroupSelection::t_Mudanca::Filhos);
    // Reception callers have no selection list, so OK and the shown text follow the candidate
    // alone.
    const bool recepcao = s.v_TipoChamador == c_tcFormRx;
    for (const Regra& r : caso.regras) {
      SCOPED_TRACE(r.caminho);
      // Clearing the selection between rules keeps one rule's candidate from carrying into the
      // next.
      s.p_Selecionou(nullptr);
      UserGroupNode* n = no(s, r.caminho);
      ASSERT_NE(n, nullptr);
      const bool aceita = s.f_PodeSelecionar(n);
      EXPECT_EQ(aceita, r.aceita);
      // Only an accepted node is passed on, as a tree control would do.
      if (aceita) s.p_Selecionou(n);
      EXPECT_EQ(s.f_Candidato().value_or(""), r.candidato);
      EXPECT_EQ(s.f_Status(), r.status);
      const bool haCandidato = *r.candidato != 0;
      EXPECT_EQ(s.f_AdicionarHabilitado(), haCandidato);
      if (recepcao) {
        EXPECT_EQ(s.f_OkHabilitado(), haCandidato);
        EXPECT_EQ(s.f_TextoSelecionado(), haCandidato ? r.candidato : "Nenhum Selecionado");
      } else {
        EXPECT_FALSE(s.f_OkHabilitado());  // the selection list is empty
      }
    }
  }
}

TEST(UserGroupSelectionRules, ARefusedNodeKeepsTheSelectionAndDisablesAdding) {
  Servida d(roteiroDasRegras(), true);
  UserGroupSelection& s = *d.sel;
  s.p_PreparaEnvio(c_tcFormTx, "");
  ASSERT_TRUE(s.f_Ativa());
  s.p_AtualizaArvore();
  UserGroupNode* gv = no(s, "Lista de Grupos/GV");
  ASSERT_TRUE(s.f_PodeSelecionar(gv));
  s.p_Selecionou(gv);
  EXPECT_TRUE(s.f_AdicionarHabilitado());
  // A refused node leaves the previous node selected, but it disables adding and sets the reason
  // as status.
  EXPECT_FALSE(s.f_PodeSelecionar(no(s, "Lista de Grupos/GN")));
  EXPECT_EQ(s.f_NoSelecionado(), gv);
  EXPECT_FALSE(s.f_AdicionarHabilitado());
  EXPECT_EQ(s.f_Status(), "Sem permiss\u00E3o para enviar arquivos para GN");
  // Double-clicking the refused node adds nothing.
  EXPECT_FALSE(s.f_DuploCliqueArvore(no(s, "Lista de Grupos/GN")));
  EXPECT_TRUE(s.f_Selecao().empty());
  // An accepted change clears the status text; a double-click adds, except "TODOS".
  EXPECT_TRUE(s.f_PodeSelecionar(gv));
  s.p_Selecionou(gv);
  EXPECT_EQ(s.f_Status(), "");
  EXPECT_TRUE(s.f_DuploCliqueArvore(gv));
  UserGroupNode* raiz = no(s, "");
  ASSERT_TRUE(s.f_PodeSelecionar(raiz));
  s.p_Selecionou(raiz);
  EXPECT_TRUE(s.f_AdicionarHabilitado());
  EXPECT_FALSE(s.f_DuploCliqueArvore(raiz));
  s.p_AdicionaCandidato();  // "-->" does add it
  EXPECT_EQ(s.f_Selecao(), (std::vector<std::string>{"GV", "TODOS"}));
  EXPECT_TRUE(s.f_OkHabilitado());
}

// ---- The selection list ----

TEST(UserGroupSelectionList, AddSplitsWritesAnyAsTodosAndBeepsOncePerDuplicate) {
  Desconectada d;
  UserGroupSelection& s = *d.sel;
  s.p_PreparaEnvio(c_tcFormTx, "ANA;ANA|BRUNO,(QUALQUER)");
  EXPECT_EQ(s.f_Selecao(), (std::vector<std::string>{"ANA", "BRUNO", "TODOS"}));
  EXPECT_EQ(d.beeps, 1);
  EXPECT_TRUE(s.f_OkHabilitado());

  s.p_Adiciona("  CARLA\t,,; ANA  TODOS | DANIEL ");
  EXPECT_EQ(s.f_Selecao(), (std::vector<std::string>{"ANA", "BRUNO", "TODOS", "CARLA", "DANIEL"}));
  EXPECT_EQ(d.beeps, 3);

  // "<--" only with an item selected; a double-click removes the item clicked.
  EXPECT_FALSE(s.f_RemoverHabilitado());
  // Selecting index 1 (BRUNO) enables "<--", and removing that item clears the item selection.
  s.p_SelecionaItem(1);
  EXPECT_TRUE(s.f_RemoverHabilitado());
  s.p_RemoveItem();
  EXPECT_FALSE(s.f_RemoverHabilitado());
  // Giving index 0 removes ANA directly.
  s.p_RemoveItem(0);
  EXPECT_EQ(s.f_Selecao(), (std::vector<std::string>{"TODOS", "CARLA", "DANIEL"}));
  // An index past the end selects nothing.
  s.p_SelecionaItem(7);
  EXPECT_FALSE(s.f_RemoverHabilitado());

  // A new caller starts from its own names.
  s.p_PreparaEnvio(c_tcCentralMsg, "");
  EXPECT_TRUE(s.f_Selecao().empty());
  EXPECT_FALSE(s.f_OkHabilitado());
}

TEST(UserGroupSelectionList, MessageCentreJoinsTheNamesWithSemicolons) {
  EXPECT_EQ(UserGroupSelection::f_JuntaSelecao({"ANA", "BRUNO"}), "ANA;BRUNO");
  EXPECT_EQ(UserGroupSelection::f_JuntaSelecao({"ANA"}), "ANA");
  EXPECT_EQ(UserGroupSelection::f_JuntaSelecao({}), "");
}

TEST(UserGroupSelectionShowing, LayoutPerCallerAndAMissingCallerIsRefused) {
  Desconectada d;
  UserGroupSelection& s = *d.sel;
  // With no caller set, showing is refused and a single message box explains why.
  EXPECT_FALSE(s.f_Ativa());
  ASSERT_EQ(d.s.presenter.shown.size(), 1u);
  EXPECT_EQ(d.s.presenter.shown[0], "Erro: n\u00E3o passado o v_TipoChamador!");

  s.p_PreparaEnvio(c_tcFormTx, "");
  auto layout = s.f_Ativa();
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->v_Disposicao, t_Disposicao::DuasListas);
  EXPECT_EQ(layout->v_Largura, 405);
  EXPECT_EQ(layout->v_Guia, "Selecione usu\u00E1rio(s) e/ou grupo(s) destinat\u00E1rio(s)");
  // Ending the modal run clears the caller.
  s.p_FimModal();
  EXPECT_EQ(s.v_TipoChamador, c_tcNenhum);

  s.p_PreparaEnvio(c_tcCentralMsg, "");
  EXPECT_EQ(s.f_Ativa()->v_Disposicao, t_Disposicao::DuasListas);

  // A destination with users only shows the tree alone and narrower; without restrictions, the
  // default here, the kind becomes the all-kinds selection.
  s.p_PreparaDestino(true);
  layout = s.f_Ativa();
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->v_Disposicao, t_Disposicao::SoArvore);
  EXPECT_EQ(layout->v_Largura, 255);
  EXPECT_EQ(layout->v_Guia, "Clique no Usu\u00E1rio ou Grupo para selecion\u00E1-lo");
  EXPECT_EQ(s.v_TipoSelecao, T_TipoSelecao::SelecaoTodos);  // no restrictions
  EXPECT_TRUE(s.v_SomenteUsuarios);
}

TEST(UserGroupSelectionShowing, OriginIsReadTrimmedAndUpperCased) {
  Desconectada d;
  UserGroupSelection& s = *d.sel;
  s.p_PreparaOrigem(false);
  d.constroi(T_TipoSelecao::SelecaoOrigemReceber, true, {entrada(U, " j\u00F5ao ")});
  // The name has spaces around it and a lowercase õ; for origin the answer is trimmed and
  // upper-cased, for destination it is only trimmed.
  s.p_Selecionou(no(s, "Lista de Usu\u00E1rios/ j\u00F5ao "));
  EXPECT_EQ(s.f_SelecionadoRecepcao(), "J\u00D5AO");
  s.p_PreparaDestino(false);
  d.constroi(T_TipoSelecao::SelecaoDestinoReceber, true, {entrada(U, " j\u00F5ao ")});
  s.p_Selecionou(no(s, "Lista de Usu\u00E1rios/ j\u00F5ao "));
  EXPECT_EQ(s.f_SelecionadoRecepcao(), "j\u00F5ao");
}

// ---- Building, rebuilding and expanding against the server ----

TEST(UserGroupBuilding, RebuiltOnlyForAnotherKindAfterANewLogonOrAnUnfinishedBuild) {
  // Each positive count turns one permission request into a server error.
  std::atomic<int> falhas{0};
  Servida d(
      [&](const PedidoRecebido& p) -> std::optional<RespostaRoteiro> {
        if (p.code == 2019 && falhas > 0) {
          --falhas;
          return test::erro(ErrorCode::NoPermissionForFunction, "Erro - Usu\u00E1rio n\u00E3o tem permiss\u00E3o");
        }
        return roteiroDasRegras()(p);
      },
      true);
  UserGroupSelection& s = *d.sel;
  s.p_PreparaEnvio(c_tcFormTx, "");
  ASSERT_TRUE(s.f_Ativa());
  EXPECT_TRUE(s.p_AtualizaArvore());
  EXPECT_EQ(d.pedidos(2019), 1u);
  // The first request carries the logged-on user, the default permission group and the selection
  // kind.
  const auto primeiro = decodeRecord<PermissionListRequest>(d.peer.pedidos()[0].info);
  EXPECT_EQ(primeiro.v_Usuario, "ANA");
  EXPECT_EQ(primeiro.v_GrupoPadraoPermissoes, "PADRAO");
  EXPECT_EQ(primeiro.v_TipoSelecao, static_cast<std::uint8_t>(T_TipoSelecao::SelecaoParaEnvio));
  EXPECT_EQ(s.v_TipoSelecaoAnt, T_TipoSelecao::SelecaoParaEnvio);

  EXPECT_FALSE(s.p_AtualizaArvore());  // the same kind: the tree stays
  EXPECT_EQ(d.pedidos(2019), 1u);
  // After a new logon, the same kind is listed again.
  s.p_NovoLogon();
  EXPECT_TRUE(s.p_AtualizaArvore());
  EXPECT_EQ(d.pedidos(2019), 2u);
  s.p_PreparaOrigem(false);
  EXPECT_TRUE(s.p_AtualizaArvore());
  EXPECT_EQ(d.pedidos(2019), 3u);
  EXPECT_EQ(d.pedidos(2010), 0u);  // only for a destination mailbox

  // A failed list is reported and tried again at the next showing.
  falhas = 1;
  s.p_PreparaEnvio(c_tcFormTx, "");
  EXPECT_TRUE(s.p_AtualizaArvore());
  // The server's error code and text reach the error log.
  EXPECT_NE(d.l.s.errorLog().find("57 - "), std::string::npos);
  // A failed build forgets the kind, so the next showing lists again; the five requests are three
  // earlier ones, the failed one and the retry.
  EXPECT_EQ(s.v_TipoSelecaoAnt, T_TipoSelecao::Nenhuma);
  EXPECT_TRUE(s.p_AtualizaArvore());
  EXPECT_EQ(s.v_TipoSelecaoAnt, T_TipoSelecao::SelecaoParaEnvio);
  EXPECT_EQ(d.pedidos(2019), 5u);
}

TEST(UserGroupBuilding, NoDataIsAnEmptyTreeAndAHostilePageIsShownInABox) {
  // Counts answers: the first says there is no data, and the later ones are pages that repeat the
  // same resume values.
  std::atomic<int> pagina{-1};
  Servida d(
      [&](const PedidoRecebido&) -> std::optional<RespostaRoteiro> {
        const int n = pagina++;
        if (n < 0) return test::erro(ErrorCode::NoDataForQuery, "Erro - N\u00E3o h\u00E1 dados para esta consulta");
        if (n == 0) return paginaPermissoes({entrada(G, "GV")}, true, 3, 3);
        return paginaPermissoes({entrada(U, "ANA")}, true, 3, 3);  // the same resume values again
      },
      true);
  UserGroupSelection& s = *d.sel;
  s.p_PreparaEnvio(c_tcFormTx, "");
  // No data is not an error: no box is shown, the kind is recorded, and the tree holds only the
  // root.
  s.p_AtualizaArvore();
  EXPECT_TRUE(d.l.s.presenter.shown.empty());
  EXPECT_EQ(s.v_TipoSelecaoAnt, T_TipoSelecao::SelecaoParaEnvio);
  EXPECT_EQ(desenho(*s.v_NodeInicial), "TODOS 0\n");

  s.p_NovoLogon();
  s.p_AtualizaArvore();
  // The second page repeats the resume values 3 and 3, which is taken as invalid data and shown in
  // a box.
  ASSERT_EQ(d.l.s.presenter.shown.size(), 1u);
  EXPECT_EQ(d.l.s.presenter.shown[0],
            "Erro ao obter \u00E1rvore de usu\u00E1rios (Erro - Dados Inv\u00E1lidos Recebidos (continua\u00E7\u00E3o "
            "repetida))");
  // What arrived before the fault is shown.
  EXPECT_EQ(desenho(*s.v_NodeInicial),
            "TODOS 0\n  Lista de Grupos 1\n    GV 1\n      ... 2\n  Lista de Usu\u00E1rios 2\n    ANA 2\n");
  // After the fault the kind is forgotten, so the next showing lists again.
  EXPECT_EQ(s.v_TipoSelecaoAnt, T_TipoSelecao::Nenhuma);
}

TEST(UserGroupBuilding, DestinationMailboxAddsTheGroupsTheUserMayReceiveFrom) {
  // Runs once with the permission list and once with it failing; the group lists are fetched
  // either way.
  for (bool falhaPermissoes : {false, true}) {
    SCOPED_TRACE(falhaPermissoes ? "after a failed permission list" : "after the permission list");
    Servida d(
        [&](const PedidoRecebido& p) -> std::optional<RespostaRoteiro> {
          if (p.code == 2019) {
            if (falhaPermissoes) return test::erro(ErrorCode::NoPermissionForFunction, "Erro - sem permiss\u00E3o");
            return paginaPermissoes({entrada(G, "GV", true, false), entrada(U, "ANA", true, false)}, false, 0, 0);
          }
          // Two list requests are made: type 2 is answered with GV and gv, the other with GX.
          if (decodeRecord<GroupListRequest>(p.info).v_TipoListagem == 2)
            return paginaNomes({"GV", "gv"}, false, 0, 0);
          return paginaNomes({"GX"}, false, 0, 0);
        },
        true);
    UserGroupSelection& s = *d.sel;
    s.p_PreparaDestino(false);
    ASSERT_EQ(s.v_TipoSelecao, T_TipoSelecao::SelecaoDestinoReceber);
    s.p_AtualizaArvore();
    EXPECT_EQ(d.pedidos(2010), 2u);
    std::map<std::string, std::pair<T_TipoUser, bool>> vistas;
    for (const T_RegUsrPermissoes& e : s.v_RegsPermissoes) vistas[e.v_UserRelacionado] = {e.v_Tipo, e.v_Receber};
    // GV, gv and GX each end up as groups that may be received from, gv staying apart from GV; the
    // map keeps the last entry per name.
    std::map<std::string, std::pair<T_TipoUser, bool>> esperadas = {
        {"GV", {G, true}}, {"gv", {G, true}}, {"GX", {G, true}}};
    if (!falhaPermissoes) esperadas["ANA"] = {U, false};
    EXPECT_EQ(vistas, esperadas);
    ASSERT_NE(no(s, "Lista de Grupos/GX"), nullptr);
    // GV can then be selected although its permission entry forbade receiving.
    EXPECT_TRUE(s.f_PodeSelecionar(no(s, "Lista de Grupos/GV")));
  }
}

TEST(UserGroupBuilding, ClosingTheWindowStopsTheListAtTheNextPage) {
  std::atomic<bool> fechada{false};
  Servida d(
      [&](const PedidoRecebido& p) -> std::optional<RespostaRoteiro> {
        const auto a = decodeRecord<PermissionListRequest>(p.info).v_ContinuacaoA;
        fechada = true;  // the user closes the window while the first page travels
        // Each page holds 320 users numbered from the requested resume value and says that more
        // follow.
        return paginaPermissoes(test::usuarios("U", a, 320), true, a + 320, 1);
      },
      true);
  UserGroupSetup setup;
  setup.closed = [&] { return fechada.load(); };
  d.sel->setSetup(setup);
  d.sel->p_PreparaEnvio(c_tcFormTx, "");
  d.sel->p_AtualizaArvore();
  // The closed check stops the list after the first page: one request, whose 320 users are in the
  // tree.
  EXPECT_EQ(d.pedidos(2019), 1u);
  EXPECT_EQ(d.sel->v_ArvoreUsuarios->v_Filhos.size(), 320u);
  // The unfinished build forgets the kind so the next showing lists again, and closing is not
  // reported in a box.
  EXPECT_EQ(d.sel->v_TipoSelecaoAnt, T_TipoSelecao::Nenhuma);
  EXPECT_TRUE(d.l.s.presenter.shown.empty());
}

TEST(UserGroupExpanding, AGroupFetchesItsMembersOnceAndTheRootRebuildsAfterCollapsing) {
  Servida d(roteiroDasRegras(), true);
  UserGroupSelection& s = *d.sel;
  s.p_PreparaEnvio(c_tcFormTx, "");
  s.p_AtualizaArvore();
  UserGroupNode* gv = no(s, "Lista de Grupos/GV");
  // Before expanding, GV holds only its placeholder.
  ASSERT_EQ(desenho(*gv), "    GV 1\n      ... 2\n");
  ASSERT_EQ(s.p_Expandiu(*gv), UserGroupSelection::t_Mudanca::Filhos);
  // Members keep the server's order; they are not sorted.
  EXPECT_EQ(desenho(*gv), "    GV 1\n      MARIA 2\n      BRUNO 2\n      CARLA 2\n      ANA 2\n      ZECA 2\n");
  // The group's entry is marked as clicked, and each member maps to that same entry.
  EXPECT_EQ(s.f_Entrada(*gv)->v_Tipo, T_TipoUser::GrupoClicado);
  for (const auto& m : gv->v_Filhos) EXPECT_EQ(s.f_Entrada(*m), s.f_Entrada(*gv));
  const auto membros = d.peer.pedidos().back();
  EXPECT_EQ(membros.code, 2007);
  EXPECT_EQ(decodeRecord<GroupMembersRequest>(membros.info).v_Grupo, "GV");

  s.p_Recolheu(*gv);
  // Collapsing and expanding again fetches nothing.
  EXPECT_EQ(s.p_Expandiu(*gv), UserGroupSelection::t_Mudanca::Nenhuma);  // already fetched
  EXPECT_EQ(d.pedidos(2007), 1u);

  UserGroupNode& raiz = *s.v_NodeInicial;
  // Expanding the already open root changes nothing; collapsing it marks the tree closed, and the
  // next expansion rebuilds it with a new permission request.
  EXPECT_EQ(s.p_Expandiu(raiz), UserGroupSelection::t_Mudanca::Nenhuma);
  EXPECT_EQ(d.pedidos(2019), 1u);
  s.p_Recolheu(raiz);
  EXPECT_TRUE(s.v_FechouArvore);
  EXPECT_EQ(s.p_Expandiu(raiz), UserGroupSelection::t_Mudanca::Arvore);
  EXPECT_EQ(d.pedidos(2019), 2u);
  EXPECT_FALSE(s.v_FechouArvore);
  EXPECT_EQ(desenho(*no(s, "Lista de Grupos/GV")), "    GV 1\n      ... 2\n");  // the members go with it
}

TEST(UserGroupExpanding, AServerErrorDropsThePlaceholderAndABadPageKeepsIt) {
  // Chooses how group member requests are answered: an error, a page that restarts, or a good
  // page.
  std::atomic<int> caso{0};
  Servida d(
      [&](const PedidoRecebido& p) -> std::optional<RespostaRoteiro> {
        if (p.code != 2007) return roteiroDasRegras()(p);
        if (caso == 0) return test::erro(ErrorCode::GroupNotFound, "Erro - Grupo n\u00E3o existe");
        if (caso == 1) return paginaNomes({"MARIA"}, true, 0, 0);  // back to the start
        return paginaNomes({"MARIA", "ZECA"}, false, 0, 0);
      },
      true);
  UserGroupSelection& s = *d.sel;
  s.p_PreparaEnvio(c_tcFormTx, "");
  s.p_AtualizaArvore();

  UserGroupNode* gn = no(s, "Lista de Grupos/GN");
  // A server error for GN drops GN's placeholder, marks the expansion cancelled and logs the
  // error.
  s.p_Expandiu(*gn);
  EXPECT_TRUE(gn->v_Filhos.empty());
  EXPECT_TRUE(s.v_Cancelou);
  EXPECT_NE(d.l.s.errorLog().find("32 - "), std::string::npos);

  caso = 1;
  UserGroupNode* gv = no(s, "Lista de Grupos/GV");
  // A page that says more follow, with resume values back at the start, is invalid: a box shows
  // it, MARIA is added after the kept placeholder, and the group stays unfetched.
  s.p_Expandiu(*gv);
  ASSERT_FALSE(d.l.s.presenter.shown.empty());
  EXPECT_EQ(d.l.s.presenter.shown.back().rfind("Erro ao obter usu\u00E1rios deste grupo (Erro - Dados Inv\u00E1lidos", 0), 0u)
      << d.l.s.presenter.shown.back();
  EXPECT_EQ(desenho(*gv), "    GV 1\n      ... 2\n      MARIA 2\n");
  EXPECT_EQ(s.f_Entrada(*gv)->v_Tipo, T_TipoUser::Grupo);  // fetched again next time

  caso = 2;
  s.p_Expandiu(*gv);
  // A good page replaces the placeholder and marks the group as fetched.
  EXPECT_EQ(desenho(*gv), "    GV 1\n      MARIA 2\n      ZECA 2\n");
  EXPECT_EQ(s.f_Entrada(*gv)->v_Tipo, T_TipoUser::GrupoClicado);
}

TEST(UserGroupExpanding, MembersOfADestinationMailboxPointAtNoEntry) {
  Servida d(roteiroDasRegras(), true);
  UserGroupSelection& s = *d.sel;
  s.p_PreparaDestino(false);
  s.p_AtualizaArvore();
  UserGroupNode* gv = no(s, "Lista de Grupos/GV");
  s.p_Expandiu(*gv);
  ASSERT_EQ(gv->v_Filhos.size(), 5u);
  // In a destination mailbox the members map to no entry, unlike the sending tree, where they
  // share the group's entry.
  for (const auto& m : gv->v_Filhos) EXPECT_EQ(s.f_Entrada(*m), nullptr);
}

}  // namespace
}  // namespace velmar
