/*
 * Drives the window where the user picks users and groups to send to or receive from. It fetches
 * the user's permission entries through the engine, builds a tree of nodes over them and tracks
 * the chosen names. The p_Prepara* methods set the selection kind and caller, f_Ativa picks the
 * layout, and p_AtualizaArvore rebuilds only when the kind differs from the last complete build.
 * Nodes refer to entries by index into v_RegsPermissoes, so that vector is reordered only in
 * p_ConstroiArvore, before any node is made. While a build or member fetch runs, the t_Reentrancia
 * flag makes the tree event handlers ignore what the rebuild itself raises.
 */
#include "selection/user_group_selection.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

#include "common/message_box.h"
#include "common/utf8_text.h"
#include "common/windows1252.h"
#include "session/cliente_engine.h"
#include "session/event_logs.h"

namespace velmar {

namespace {

constexpr std::string_view c_ErroObterArvore = "Erro ao obter \u00E1rvore de usu\u00E1rios (";
constexpr std::string_view c_ErroObterMembros = "Erro ao obter usu\u00E1rios deste grupo (";
constexpr std::string_view c_ErroMontarArvore = "Erro ao montar \u00E1rvore de usu\u00E1rios grupos:";
constexpr std::string_view c_ErroAlocacao = "Erro ao montar \u00E1rvore de usu\u00E1rios grupos. Aloca\u00E7\u00E3o:";
constexpr std::string_view c_SemPermissaoEnviar = "Sem permiss\u00E3o para enviar arquivos para ";
constexpr std::string_view c_SemPermissaoReceber = "Sem permiss\u00E3o para receber os arquivos de ";

// Sets a flag for a scope and gives back what it was.
class t_Reentrancia {
 public:
  // Saves the flag's current value, so a nested guard restores the outer state instead of clearing
  // it. For example, p_MontaArvore's flag is still true after p_ConstroiArvore's guard ends.
  explicit t_Reentrancia(bool& flag) : v_Flag(flag), v_Antes(flag) { v_Flag = true; }
  ~t_Reentrancia() { v_Flag = v_Antes; }
  t_Reentrancia(const t_Reentrancia&) = delete;
  t_Reentrancia& operator=(const t_Reentrancia&) = delete;

 private:
  bool& v_Flag;
  bool v_Antes;
};

// Case-insensitive only on nome's side: each byte of nome is uppercased and compared with
// c_NoTodos as stored.
bool f_EhTodos(std::string_view nome) {
  if (nome.size() != c_NoTodos.size()) return false;
  for (std::size_t i = 0; i < nome.size(); ++i)
    if (static_cast<char>(std::toupper(static_cast<unsigned char>(nome[i]))) != c_NoTodos[i]) return false;
  return true;
}

bool f_Branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Trims spaces, tabs, CR and LF from both ends; an all-blank string gives an empty one.
std::string f_Apara(std::string_view s) {
  while (!s.empty() && f_Branco(s.front())) s.remove_prefix(1);
  while (!s.empty() && f_Branco(s.back())) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

// ---- Nodes ----

int UserGroupNode::f_Nivel() const {
  // Counts ancestors. The root is level 0, the headers are level 1, groups and listed users are
  // level 2, and a group's members and marker are level 3.
  int n = 0;
  for (const UserGroupNode* p = v_Pai; p; p = p->v_Pai) ++n;
  return n;
}

// The parent's v_Filhos owns the child. The returned reference stays valid while the child is
// kept, because only the unique_ptr moves when the vector grows.
UserGroupNode& UserGroupNode::p_AcrescentaFilho(std::string texto, int imagem, int entrada) {
  auto filho = std::make_unique<UserGroupNode>();
  filho->v_Texto = std::move(texto);
  filho->v_Imagem = imagem;
  filho->v_Entrada = entrada;
  filho->v_Pai = this;
  v_Filhos.push_back(std::move(filho));
  return *v_Filhos.back();
}

// ---- The selection ----

UserGroupSelection::UserGroupSelection(TfrCliente& engine, UserGroupSetup setup)
    : v_Engine(engine), v_Setup(std::move(setup)) {}

UserGroupSelection::~UserGroupSelection() = default;

// An unrestricted logon uses SelecaoTodos instead of the send-permission selection.
T_TipoSelecao UserGroupSelection::f_TipoSelecaoEnvio(bool v_HaRestricoes) {
  return v_HaRestricoes ? T_TipoSelecao::SelecaoParaEnvio : T_TipoSelecao::SelecaoTodos;
}

T_TipoSelecao UserGroupSelection::f_TipoSelecaoDestino(bool v_HaRestricoes) {
  return v_HaRestricoes ? T_TipoSelecao::SelecaoDestinoReceber : T_TipoSelecao::SelecaoTodos;
}

// Starts a new send selection from the names already chosen; p_Adiciona splits v_Atuais, so
// "ana;bob" gives two items.
void UserGroupSelection::p_PreparaEnvio(t_TipoChamador v_Chamador, const std::string& v_Atuais) {
  v_TipoSelecao = f_TipoSelecaoEnvio(v_Engine.session.v_RegRespLogon.v_HaRestricoes);
  v_TipoChamador = v_Chamador;
  v_SomenteUsuarios = false;
  v_Selecionados.clear();
  v_ItemSelecionado = -1;
  p_Adiciona(v_Atuais);
}

void UserGroupSelection::p_PreparaOrigem(bool v_Somente) {
  v_TipoChamador = c_tcFormRx;
  v_TipoSelecao = T_TipoSelecao::SelecaoOrigemReceber;
  v_SomenteUsuarios = v_Somente;
}

void UserGroupSelection::p_PreparaDestino(bool v_Somente) {
  v_TipoChamador = c_tcFormRx;
  v_TipoSelecao = f_TipoSelecaoDestino(v_Engine.session.v_RegRespLogon.v_HaRestricoes);
  v_SomenteUsuarios = v_Somente;
}

std::optional<t_Layout> UserGroupSelection::f_Ativa() {
  t_Layout layout{};
  switch (v_TipoChamador) {
    case c_tcFormTx:
    case c_tcCentralMsg: layout = {t_Disposicao::DuasListas, 405, c_GuiaEnvio}; break;
    case c_tcFormRx: layout = {t_Disposicao::SoArvore, 255, c_GuiaRecepcao}; break;
    default: p_Mostra(std::string(c_ErroSemChamador)); return std::nullopt;
  }
  v_Cancelou = false;
  v_Status.clear();
  // Passing null clears the selected node and the candidate and disables adding, even while the
  // reentrancy flag is set.
  p_Selecionou(nullptr);
  return layout;
}

bool UserGroupSelection::p_AtualizaArvore() {
  // No fetch happens while the last complete build was for this selection kind. p_MontaArvore
  // stores Nenhuma after an unfinished build, so the next call rebuilds.
  if (v_TipoSelecao == v_TipoSelecaoAnt) return false;
  try {
    // Errors thrown while building are only logged, and true is still returned so the caller
    // redraws whatever tree is left.
    p_MontaArvore();
  } catch (const std::exception& e) {
    v_Engine.logs().p_LogErros(std::string(c_ErroMontarArvore) + " " + e.what());
  }
  return true;
}

void UserGroupSelection::p_Cancela() {
  v_Cancelou = true;
  // A setup cancel hook takes the place of interrupting the engine's transaction.
  if (v_Setup.cancel) v_Setup.cancel();
  else v_Engine.p_InterrompeTransacao();
}

bool UserGroupSelection::f_Executa(const std::function<void()>& step) {
  // The setup's run hook decides how the step runs and may return false, which callers treat as
  // not executed. Without the hook, the step runs inline and always counts as executed.
  if (v_Setup.run) return v_Setup.run(step);
  step();
  return true;
}

// Fetch loops go on only while the user has not cancelled and the window's closed hook, when set,
// returns false.
bool UserGroupSelection::f_Prossegue() const { return !v_Cancelou && !(v_Setup.closed && v_Setup.closed()); }

// True when the listing can be used. A local error is shown as the prefix followed by the
// description and ")".
bool UserGroupSelection::f_TrataResultado(const t_ResultadoLista& r, std::string_view v_Prefixo) {
  if (r.ok()) return true;
  if (!r.v_ErroServidor) {
    p_Mostra(std::string(v_Prefixo) + r.v_Erro->v_Descricao + ")");
    return false;
  }
  // "No data" is an empty list, not a failure; the user's own cancel is no
  // news to the user.
  if (v_Cancelou) return false;
  return !v_Engine.reporter().f_TrataErro({wireCode(ErrorCode::NoDataForQuery)}, *r.v_Erro);
}

// Grows the capacity itself, c_PassoEntradas at a time, so going past c_MaxEntradasPermissoes is
// caught before reserving. After one failure, v_FalhaAlocacao makes every later call refuse until
// p_MontaArvore resets it.
bool UserGroupSelection::f_AcrescentaEntrada(const T_RegUsrPermissoes& v_Reg) {
  if (v_FalhaAlocacao) return false;
  if (v_RegsPermissoes.size() == v_RegsPermissoes.capacity()) {
    try {
      const std::size_t capacidade = v_RegsPermissoes.capacity() + c_PassoEntradas;
      if (capacidade > c_MaxEntradasPermissoes)
        throw std::length_error("mais de " + std::to_string(c_MaxEntradasPermissoes) + " entradas");
      v_RegsPermissoes.reserve(capacidade);
    } catch (const std::exception& e) {
      v_Engine.logs().p_LogErros(std::string(c_ErroAlocacao) + e.what());
      v_FalhaAlocacao = true;
      return false;
    }
  }
  v_RegsPermissoes.push_back(v_Reg);
  return true;
}

void UserGroupSelection::p_MontaArvore() {
  t_Reentrancia guard(v_TVReentrancia);
  p_LimpaArvore();
  v_RegsPermissoes = {};
  v_FalhaAlocacao = false;
  v_Cancelou = false;
  bool completa = false;
  // Both listings run inside one step. If the run hook reports that the step did not run, executou
  // is false and the build counts as unfinished.
  const bool executou = f_Executa([&] {
    const T_RespLogonOk& logon = v_Engine.session.v_RegRespLogon;
    const t_ResultadoLista r = f_ListaPermissoes(
        v_Engine, logon.v_Usuario, v_TipoSelecao, logon.v_GrupoPadraoPermissoes, v_Setup.cancelControl,
        [this] { return f_Prossegue(); },
        [this](std::span<const T_RegUsrPermissoes> pagina) {
          // Stops at the first entry that cannot be stored and returns false for that page.
          return std::all_of(pagina.begin(), pagina.end(),
                             [this](const T_RegUsrPermissoes& e) { return f_AcrescentaEntrada(e); });
        });
    // completa holds only when the listing succeeded and was not interrupted; the later steps can
    // only clear it.
    completa = f_TrataResultado(r, c_ErroObterArvore) && !r.v_Interrompida;
    if (v_TipoSelecao != T_TipoSelecao::SelecaoDestinoReceber) return;
    // The groups the user may receive from: marked on their entries, or
    // added as groups only to receive from.
    std::unordered_map<std::string, std::size_t> porNome;
    // Walking backwards lets the first entry of each name win in porNome when names repeat.
    for (std::size_t i = v_RegsPermissoes.size(); i-- > 0;) porNome[v_RegsPermissoes[i].v_UserRelacionado] = i;
    const t_ResultadoLista g = f_ListaGruposRecepcao(
        v_Engine, logon.v_Usuario, v_Setup.cancelControl, [this] { return f_Prossegue(); },
        [&](const std::string& nome) {
          if (const auto it = porNome.find(nome); it != porNome.end()) {
            v_RegsPermissoes[it->second].v_Receber = true;
            return;
          }
          T_RegUsrPermissoes novo;
          novo.v_Tipo = T_TipoUser::Grupo;
          novo.v_UserRelacionado = nome;
          novo.v_Receber = true;
          // The new group is indexed only when it was stored, so porNome never points past the
          // vector.
          if (f_AcrescentaEntrada(novo)) porNome.emplace(nome, v_RegsPermissoes.size() - 1);
        });
    // The build counts as complete only when both listings finished.
    completa = f_TrataResultado(g, c_ErroObterArvore) && !g.v_Interrompida && completa;
  });
  // The tree is built even after a failure, from whatever entries arrived.
  p_ConstroiArvore();
  // A build that did not finish is tried again at the next showing.
  v_TipoSelecaoAnt = executou && completa && !v_FalhaAlocacao ? v_TipoSelecao : T_TipoSelecao::Nenhuma;
}

void UserGroupSelection::p_ConstroiArvore() {
  t_Reentrancia guard(v_TVReentrancia);
  p_LimpaArvore();

  // By name, compared byte by byte as the names travel.
  {
    std::vector<std::string> chaves;
    chaves.reserve(v_RegsPermissoes.size());
    for (const T_RegUsrPermissoes& e : v_RegsPermissoes) chaves.push_back(toWindows1252(e.v_UserRelacionado));
    std::vector<std::size_t> ordem(v_RegsPermissoes.size());
    std::iota(ordem.begin(), ordem.end(), std::size_t{0});
    // Sorting an index array keeps chaves aligned with the entries. The sort is stable, so entries
    // with equal byte keys keep the order they arrived in.
    std::stable_sort(ordem.begin(), ordem.end(), [&](std::size_t a, std::size_t b) { return chaves[a] < chaves[b]; });
    std::vector<T_RegUsrPermissoes> ordenadas;
    // Keeps the old capacity, so f_AcrescentaEntrada's size-equals-capacity check goes on growing
    // in the same steps.
    ordenadas.reserve(v_RegsPermissoes.capacity());
    for (std::size_t i : ordem) ordenadas.push_back(std::move(v_RegsPermissoes[i]));
    v_RegsPermissoes = std::move(ordenadas);
  }

  // The "all" entry is kept outside the vector and reached through c_EntradaTodos. Its send and
  // receive flags come from a listed entry matching c_NoTodos, if one exists.
  v_PermissoesGrupoTodos = T_RegUsrPermissoes{};
  v_PermissoesGrupoTodos.v_Tipo = T_TipoUser::GrupoClicado;
  v_PermissoesGrupoTodos.v_UserRelacionado = std::string(c_NoTodos);
  v_NodeInicial = std::make_unique<UserGroupNode>();
  UserGroupNode& raiz = *v_NodeInicial;
  raiz.v_Texto = std::string(c_NoTodos);
  raiz.v_Imagem = c_ImagemGlobo;
  raiz.v_Entrada = UserGroupNode::c_EntradaTodos;

  bool haGrupos = false, haUsuarios = false;
  for (const T_RegUsrPermissoes& e : v_RegsPermissoes) {
    if (e.v_Tipo == T_TipoUser::Usuario) haUsuarios = true;
    else if (!f_EhTodos(e.v_UserRelacionado)) haGrupos = true;
  }
  // A header is created only when it will get children, so v_ArvoreGrupos and v_ArvoreUsuarios
  // stay null otherwise. The loop below uses each header only for entries of the kind that made it
  // exist.
  if (haGrupos) v_ArvoreGrupos = &raiz.p_AcrescentaFilho(std::string(c_NoListaGrupos), c_ImagemGrupo,
                                                          UserGroupNode::c_SemEntrada);
  if (haUsuarios) v_ArvoreUsuarios = &raiz.p_AcrescentaFilho(std::string(c_NoListaUsuarios), c_ImagemUsuario,
                                                              UserGroupNode::c_SemEntrada);
  // The "any" node is offered for both receiving selections and for any selection of an
  // unrestricted logon.
  if (v_TipoSelecao == T_TipoSelecao::SelecaoOrigemReceber || v_TipoSelecao == T_TipoSelecao::SelecaoDestinoReceber ||
      !v_Engine.session.v_RegRespLogon.v_HaRestricoes)
    raiz.p_AcrescentaFilho(std::string(c_NoQualquer), c_ImagemGrupo, UserGroupNode::c_SemEntrada);

  for (std::size_t i = 0; i < v_RegsPermissoes.size(); ++i) {
    const T_RegUsrPermissoes& e = v_RegsPermissoes[i];
    const int indice = static_cast<int>(i);
    if (e.v_Tipo == T_TipoUser::Usuario) {
      v_ArvoreUsuarios->p_AcrescentaFilho(e.v_UserRelacionado, c_ImagemUsuario, indice);
    } else if (f_EhTodos(e.v_UserRelacionado)) {
      v_PermissoesGrupoTodos.v_Enviar = e.v_Enviar;
      v_PermissoesGrupoTodos.v_Receber = e.v_Receber;
    } else {
      UserGroupNode& grupo = v_ArvoreGrupos->p_AcrescentaFilho(e.v_UserRelacionado, c_ImagemGrupo, indice);
      // Each group gets a marker child so it can be expanded; expanding it loads the members
      // through p_CarregaMembros.
      grupo.p_AcrescentaFilho(std::string(c_NoMarcador), c_ImagemUsuario, UserGroupNode::c_SemEntrada).v_Marcador =
          true;
    }
  }
  raiz.v_Expandido = true;
  // Cleared so that expanding the root does not rebuild again until the user has collapsed it.
  v_FechouArvore = false;
}

// Dropping the root frees every node, so the raw pointers into the tree are cleared with it.
void UserGroupSelection::p_LimpaArvore() {
  v_NodeInicial.reset();
  v_ArvoreGrupos = nullptr;
  v_ArvoreUsuarios = nullptr;
  v_NoSelecionado = nullptr;
  v_Candidato.reset();
  v_AdicionarHabilitado = false;
}

// Maps a node to its entry. c_EntradaTodos gives the separate "all" record, and any index outside
// the vector gives null.
const T_RegUsrPermissoes* UserGroupSelection::f_Entrada(const UserGroupNode& v_No) const {
  if (v_No.v_Entrada == UserGroupNode::c_EntradaTodos) return &v_PermissoesGrupoTodos;
  if (v_No.v_Entrada < 0 || static_cast<std::size_t>(v_No.v_Entrada) >= v_RegsPermissoes.size()) return nullptr;
  return &v_RegsPermissoes[static_cast<std::size_t>(v_No.v_Entrada)];
}

// Expanding the root rebuilds the whole tree only if the user collapsed it before. Expanding a
// group that is not fully loaded fetches its members. The result tells the window what to redraw.
UserGroupSelection::t_Mudanca UserGroupSelection::p_Expandiu(UserGroupNode& v_No) {
  if (v_TVReentrancia) return t_Mudanca::Nenhuma;
  v_No.v_Expandido = true;
  if (&v_No == v_NodeInicial.get()) {
    if (!v_FechouArvore) return t_Mudanca::Nenhuma;
    p_MontaArvore();
    return t_Mudanca::Arvore;
  }
  // Only a direct child of the groups header whose entry is still Grupo loads members. A fully
  // loaded group becomes GrupoClicado, so it is not fetched again.
  if (v_ArvoreGrupos && v_No.v_Pai == v_ArvoreGrupos && v_No.v_Entrada >= 0 &&
      v_RegsPermissoes[static_cast<std::size_t>(v_No.v_Entrada)].v_Tipo == T_TipoUser::Grupo) {
    p_CarregaMembros(v_No, v_No.v_Entrada);
    return t_Mudanca::Filhos;
  }
  return t_Mudanca::Nenhuma;
}

void UserGroupSelection::p_Recolheu(UserGroupNode& v_No) {
  if (v_TVReentrancia) return;
  v_No.v_Expandido = false;
  if (&v_No == v_NodeInicial.get()) v_FechouArvore = true;
}

void UserGroupSelection::p_CarregaMembros(UserGroupNode& v_Grupo, int v_Indice) {
  t_Reentrancia guard(v_TVReentrancia);
  v_Cancelou = false;
  // A selected member of this group may be removed below, so the selection is cleared first.
  if (v_NoSelecionado && v_NoSelecionado->v_Pai == &v_Grupo) p_Selecionou(nullptr);
  std::vector<std::string> nomes;
  t_ResultadoLista r;
  // When the run hook reports that the step did not run, the group is left as it was.
  if (!f_Executa([&] {
        r = f_ListaMembrosGrupo(v_Engine, v_Grupo.v_Texto, v_Setup.cancelControl, [this] { return f_Prossegue(); },
                                [&](const std::string& nome) { nomes.push_back(nome); });
      }))
    return;
  const auto semMarcador = [&v_Grupo] {
    std::erase_if(v_Grupo.v_Filhos, [](const std::unique_ptr<UserGroupNode>& f) { return f->v_Marcador; });
  };
  // On a server error the marker is removed, so the group shows no members, and v_Cancelou is set.
  if (r.v_ErroServidor) {
    if (!v_Cancelou) v_Engine.reporter().f_TrataErro({wireCode(ErrorCode::NoDataForQuery)}, *r.v_Erro);
    semMarcador();
    v_Cancelou = true;
    return;
  }
  // A local error is shown, but the names received so far are still added.
  if (!r.ok()) p_Mostra(std::string(c_ErroObterMembros) + r.v_Erro->v_Descricao + ")");
  // The members replace any an earlier, unfinished fetch left.
  std::erase_if(v_Grupo.v_Filhos, [](const std::unique_ptr<UserGroupNode>& f) { return !f->v_Marcador; });
  // For receiving destinations, members get no entry, so p_Selecionou checks them by level and
  // against the users list instead.
  const int entrada = v_TipoSelecao == T_TipoSelecao::SelecaoDestinoReceber ? UserGroupNode::c_SemEntrada : v_Indice;
  for (std::string& nome : nomes) v_Grupo.p_AcrescentaFilho(std::move(nome), c_ImagemUsuario, entrada);
  // Only a complete listing removes the marker and marks the group GrupoClicado. Otherwise the
  // marker stays, and the next expand fetches the members again.
  if (r.completa()) {
    semMarcador();
    v_RegsPermissoes[static_cast<std::size_t>(v_Indice)].v_Tipo = T_TipoUser::GrupoClicado;
  }
}

// True when a node under the users header has exactly this text and its entry may receive.
bool UserGroupSelection::f_UsuarioRecebe(const std::string& v_Nome) const {
  if (!v_ArvoreUsuarios) return false;
  return std::any_of(v_ArvoreUsuarios->v_Filhos.begin(), v_ArvoreUsuarios->v_Filhos.end(),
                     [&](const std::unique_ptr<UserGroupNode>& u) {
                       const T_RegUsrPermissoes* e = f_Entrada(*u);
                       return u->v_Texto == v_Nome && e && e->v_Receber;
                     });
}

// ---- Selecting in the tree ----

bool UserGroupSelection::f_PodeSelecionar(const UserGroupNode* v_No) {
  // Null nodes, headers and events during a rebuild are always allowed. Only a node whose entry
  // lacks the permission this selection needs is refused, and a status message is set.
  if (v_TVReentrancia || !v_No || f_Cabecalho(v_No)) return true;
  if (const T_RegUsrPermissoes* e = f_Entrada(*v_No)) {
    if (v_TipoSelecao == T_TipoSelecao::SelecaoParaEnvio && !e->v_Enviar) {
      v_Status = std::string(c_SemPermissaoEnviar) + v_No->v_Texto;
      v_AdicionarHabilitado = false;
      return false;
    }
    if (v_TipoSelecao == T_TipoSelecao::SelecaoDestinoReceber && !e->v_Receber) {
      v_Status = std::string(c_SemPermissaoReceber) + v_No->v_Texto;
      return false;
    }
  }
  v_Status.clear();
  return true;
}

void UserGroupSelection::p_Selecionou(const UserGroupNode* v_No) {
  // A non-null selection raised during a rebuild is ignored, but a null one always clears.
  if (v_TVReentrancia && v_No) return;
  v_NoSelecionado = v_No;
  v_Candidato.reset();
  if (v_No && !f_Cabecalho(v_No) && !v_No->v_Marcador) {
    if (const T_RegUsrPermissoes* e = f_Entrada(*v_No)) {
      // A node is a group unless it shows a user (the members of a group
      // point at the group's entry).
      const bool grupo = v_No->v_Imagem != c_ImagemUsuario;
      v_TipoRelSelecionado = grupo ? T_TipoUser::Grupo : T_TipoUser::Usuario;
      // A level-3 leaf is a member shown under a group, as in root > groups header > group >
      // member. Markers are excluded above.
      const bool membro = v_No->f_Nivel() == 3 && v_No->v_Filhos.empty();
      bool aceito = !(grupo && v_SomenteUsuarios);
      // When choosing a sender, only users are accepted: a member node, or a node whose entry is a
      // Usuario. Group nodes are refused here.
      if (aceito && v_TipoSelecao == T_TipoSelecao::SelecaoOrigemReceber)
        aceito = !grupo && (membro || e->v_Tipo == T_TipoUser::Usuario);
      if (aceito) v_Candidato = v_No->v_Texto;
    } else {
      // Nodes without an entry are offered by their text. A level-3 node chosen as a receiving
      // destination must be the logged-on user or a listed user allowed to receive.
      v_TipoRelSelecionado = T_TipoUser::Grupo;
      if (v_TipoSelecao == T_TipoSelecao::SelecaoDestinoReceber && v_No->f_Nivel() == 3 &&
          v_No->v_Texto != v_Engine.session.v_RegRespLogon.v_Usuario && !f_UsuarioRecebe(v_No->v_Texto))
        v_Status = std::string(c_SemPermissaoReceber) + v_No->v_Texto;
      else
        v_Candidato = v_No->v_Texto;
    }
  }
  // Adding is enabled exactly when a candidate was accepted above.
  v_AdicionarHabilitado = v_Candidato.has_value();
}

bool UserGroupSelection::f_DuploCliqueArvore(const UserGroupNode* v_No) {
  // The "all" node is never added by double click.
  if (!v_No || !v_AdicionarHabilitado || v_No->v_Texto == c_NoTodos) return false;
  p_AdicionaCandidato();
  return true;
}

// ---- The selection list ----

void UserGroupSelection::p_Adiciona(const std::string& v_Usr) {
  std::string texto = v_Usr;
  // Commas, pipes and semicolons separate names just as spaces do, so a name cannot hold a space.
  // For example, "ana, bob|ana" adds ana and bob, then beeps for the second ana.
  std::replace_if(texto.begin(), texto.end(), [](char c) { return c == ',' || c == '|' || c == ';'; }, ' ');
  std::size_t i = 0;
  while (i < texto.size()) {
    const std::size_t fim = std::min(texto.find(' ', i), texto.size());
    std::string nome = f_Apara(std::string_view(texto).substr(i, fim - i));
    i = fim + 1;
    if (nome.empty()) continue;
    // The "any" node's text is stored under the "all" name.
    if (nome == c_NoQualquer) nome = std::string(c_NoTodos);
    // Duplicates are found by exact, case-sensitive comparison and only beep.
    if (std::find(v_Selecionados.begin(), v_Selecionados.end(), nome) != v_Selecionados.end()) p_Beep();
    else v_Selecionados.push_back(std::move(nome));
  }
}

void UserGroupSelection::p_AdicionaCandidato() {
  if (v_AdicionarHabilitado && v_Candidato) p_Adiciona(*v_Candidato);
}

void UserGroupSelection::p_SelecionaItem(int v_Indice) {
  // An index out of range selects nothing, which is stored as -1.
  v_ItemSelecionado = v_Indice >= 0 && static_cast<std::size_t>(v_Indice) < v_Selecionados.size() ? v_Indice : -1;
}

void UserGroupSelection::p_RemoveItem() { p_RemoveItem(v_ItemSelecionado); }

void UserGroupSelection::p_RemoveItem(int v_Indice) {
  if (v_Indice < 0 || static_cast<std::size_t>(v_Indice) >= v_Selecionados.size()) return;
  v_Selecionados.erase(v_Selecionados.begin() + v_Indice);
  // The selection index is cleared because the items after the removed one shift down.
  v_ItemSelecionado = -1;
}

// ---- What the window shows ----

std::string UserGroupSelection::f_TextoSelecionado() const {
  return v_Candidato ? *v_Candidato : std::string(c_NenhumSelecionado);
}

bool UserGroupSelection::f_OkHabilitado() const {
  // Receiving needs one tree candidate; sending needs at least one listed name.
  return v_TipoChamador == c_tcFormRx ? v_Candidato.has_value() : !v_Selecionados.empty();
}

std::string UserGroupSelection::f_JuntaSelecao(const std::vector<std::string>& v_Nomes) {
  std::string s;
  for (const std::string& n : v_Nomes) {
    if (!s.empty()) s += ';';
    s += n;
  }
  return s;
}

std::string UserGroupSelection::f_SelecionadoRecepcao() const {
  const std::string nome = f_Apara(f_TextoSelecionado());
  // A sender name is uppercased; other selections keep the trimmed text. With no candidate, the
  // result is the trimmed c_NenhumSelecionado text.
  return v_TipoSelecao == T_TipoSelecao::SelecaoOrigemReceber ? upperText(nome) : nome;
}

void UserGroupSelection::p_Mostra(const std::string& v_Texto) const {
  v_Engine.presenter().show(v_Texto, MessageKind::Warning, "Aten\u00E7\u00E3o", 322, MessageAlignment::Centre);
}

void UserGroupSelection::p_Beep() const {
  if (v_Setup.beep) v_Setup.beep();
}

}  // namespace velmar
