#pragma once
// The user and group selection without its window: the state behind the
// "Listas de Usuários e Grupos" dialog, one instance for the whole run.
//
// A caller sets the caller kind and the selection kind (p_PreparaEnvio,
// p_PreparaOrigem, p_PreparaDestino), the dialog shows it, and the caller
// reads the choice (f_Selecao, f_UsrConsulta, f_SelecionadoRecepcao). The
// tree of users and groups is built from the permission list (2019; for a
// destination mailbox also the groups the user may receive from, 2010) as
// plain nodes the window mirrors; a group's members are fetched (2007) the
// first time it is expanded. The tree survives between showings and is
// rebuilt only when the selection kind changes, when the collapsed root is
// expanded again, or after a new logon (p_NovoLogon).
//
// The rules the window shows live here: which node may be selected and the
// status text of a refusal, the candidate a selection gives, the selection
// list with p_Adiciona, and the enabling of "-->", "<--" and OK.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "selection/user_lists.h"
#include "wire/directory_records.h"
#include "wire/wire_enums.h"

namespace velmar {

class TBotaoCancelar;
class TfrCliente;

// Who opened the dialog.
enum t_TipoChamador : std::uint8_t { c_tcNenhum, c_tcFormTx, c_tcFormRx, c_tcCentralMsg };

// The tree's images; a selected node shows its image + c_DeslocamentoSelecionada.
inline constexpr int c_ImagemGlobo = 0;
inline constexpr int c_ImagemGrupo = 1;
inline constexpr int c_ImagemUsuario = 2;
inline constexpr int c_DeslocamentoSelecionada = 3;

// Texts of the dialog.
inline constexpr std::string_view c_LegendaUsrGrp = "Listas de Usu\u00E1rios e Grupos";
inline constexpr std::string_view c_GuiaEnvio = "Selecione usu\u00E1rio(s) e/ou grupo(s) destinat\u00E1rio(s)";
inline constexpr std::string_view c_GuiaRecepcao = "Clique no Usu\u00E1rio ou Grupo para selecion\u00E1-lo";
inline constexpr std::string_view c_TituloPermitidos = "Usu\u00E1rios/grupos permitidos";
inline constexpr std::string_view c_TituloSelecionados = "Destinat\u00E1rios selecionados";
inline constexpr std::string_view c_RotuloSelecionado = "Selecionado:";
inline constexpr std::string_view c_NenhumSelecionado = "Nenhum Selecionado";
inline constexpr std::string_view c_ErroSemChamador = "Erro: n\u00E3o passado o v_TipoChamador!";
inline constexpr std::string_view c_NoTodos = "TODOS";
inline constexpr std::string_view c_NoQualquer = "(QUALQUER)";
inline constexpr std::string_view c_NoListaGrupos = "Lista de Grupos";
inline constexpr std::string_view c_NoListaUsuarios = "Lista de Usu\u00E1rios";
inline constexpr std::string_view c_NoMarcador = "...";

// Entries are kept in steps of this many; at most c_MaxEntradasPermissoes.
inline constexpr std::size_t c_PassoEntradas = 5000;
inline constexpr std::size_t c_MaxEntradasPermissoes = 200000;

// One node of the tree. A user or group node names the permission entry it
// came from (an index into v_RegsPermissoes, or the root's entry).
struct UserGroupNode {
  static constexpr int c_SemEntrada = -1;
  static constexpr int c_EntradaTodos = -2;  // v_PermissoesGrupoTodos

  std::string v_Texto;
  int v_Imagem = c_ImagemGrupo;
  int v_Entrada = c_SemEntrada;
  bool v_Marcador = false;  // the "..." child of a group whose members were not fetched
  bool v_Expandido = false;
  UserGroupNode* v_Pai = nullptr;
  std::vector<std::unique_ptr<UserGroupNode>> v_Filhos;

  int f_Nivel() const;  // the root is level 0
  int f_ImagemSelecionada() const { return v_Imagem + c_DeslocamentoSelecionada; }
  UserGroupNode& p_AcrescentaFilho(std::string v_Texto, int v_Imagem, int v_Entrada);
};

// The two arrangements of the window.
enum class t_Disposicao {
  DuasListas,  // tree, "-->"/"<--" and the selection list (transmission, message centre)
  SoArvore,    // the tree alone with "Selecionado:" (inbox)
};

struct t_Layout {
  t_Disposicao v_Disposicao;
  int v_Largura;  // the window's width
  std::string_view v_Guia;
};

// What the selection needs around it.
struct UserGroupSetup {
  // Runs a list step as a command of the session (the busy rule); false when
  // refused. Empty: the step runs at once.
  std::function<bool(const std::function<void()>& step)> run;
  // Cancels the transaction in progress. Empty: the engine's interruption.
  std::function<void()> cancel;
  // The window has its result: list walks stop.
  std::function<bool()> closed;
  std::function<void()> beep;
  TBotaoCancelar* cancelControl = nullptr;
};

class UserGroupSelection {
 public:
  explicit UserGroupSelection(TfrCliente& engine, UserGroupSetup setup = {});
  ~UserGroupSelection();
  UserGroupSelection(const UserGroupSelection&) = delete;
  UserGroupSelection& operator=(const UserGroupSelection&) = delete;

  void setSetup(UserGroupSetup setup) { v_Setup = std::move(setup); }

  // ---- The selection kind the callers choose ----
  // Transmission and message centre: restricted users choose among what the
  // permissions allow, the others among everyone.
  static T_TipoSelecao f_TipoSelecaoEnvio(bool v_HaRestricoes);
  // The inbox's destination mailbox.
  static T_TipoSelecao f_TipoSelecaoDestino(bool v_HaRestricoes);

  // ---- Callers, before showing ----
  // Transmission (c_tcFormTx) or message centre (c_tcCentralMsg): the
  // selection list starts as `v_Atuais` (through p_Adiciona).
  void p_PreparaEnvio(t_TipoChamador v_Chamador, const std::string& v_Atuais);
  // The inbox choosing the origin user of a query.
  void p_PreparaOrigem(bool v_SomenteUsuarios);
  // The inbox choosing the destination mailbox of a query.
  void p_PreparaDestino(bool v_SomenteUsuarios);

  // ---- Showing ----
  // The arrangement for the caller kind; none (after the message
  // c_ErroSemChamador) when no known caller set it: then the window must
  // not be shown. Clears the tree selection.
  std::optional<t_Layout> f_Ativa();
  // Rebuilds the tree when the selection kind differs from the one it was
  // built for; a failure goes to the error log. True when it rebuilt.
  bool p_AtualizaArvore();
  // The modal showing ended: the caller kind is forgotten.
  void p_FimModal() { v_TipoChamador = c_tcNenhum; }
  // A new logon: the next showing rebuilds the tree.
  void p_NovoLogon() { v_TipoSelecaoAnt = T_TipoSelecao::Nenhuma; }
  // "&Cancela": list walks stop and the transaction in progress is cancelled.
  void p_Cancela();

  // ---- The tree ----
  // Fetches the lists and builds the tree from them.
  void p_MontaArvore();
  // Builds the tree from the entries in v_RegsPermissoes (sorted first).
  void p_ConstroiArvore();
  enum class t_Mudanca { Nenhuma, Filhos, Arvore };
  // The window expanded or collapsed `v_No`. Expanding tells what the window
  // must show again: the node's children (a group's members arrived) or the
  // whole tree (the collapsed root was expanded again).
  t_Mudanca p_Expandiu(UserGroupNode& v_No);
  void p_Recolheu(UserGroupNode& v_No);
  // The permission entry a node points at, or none.
  const T_RegUsrPermissoes* f_Entrada(const UserGroupNode& v_No) const;
  bool f_Cabecalho(const UserGroupNode* v_No) const {
    return v_No && (v_No == v_ArvoreGrupos || v_No == v_ArvoreUsuarios);
  }

  // ---- Selecting in the tree ----
  // Before the selection moves to `v_No`: false refuses it (with the status
  // text); an accepted change clears the status text.
  bool f_PodeSelecionar(const UserGroupNode* v_No);
  // After the selection moved: the candidate, the status text, the enabling.
  void p_Selecionou(const UserGroupNode* v_No);
  // A double-click on a tree node: adds it (true) when "-->" is enabled and
  // it is not "TODOS".
  bool f_DuploCliqueArvore(const UserGroupNode* v_No);

  // ---- The selection list ----
  // Adds the names of `v_Usr` (',' '|' ';' and blanks separate them;
  // "(QUALQUER)" is written "TODOS"); a name already there is not added
  // again and beeps.
  void p_Adiciona(const std::string& v_Usr);
  // "-->": adds the candidate.
  void p_AdicionaCandidato();
  void p_SelecionaItem(int v_Indice);  // -1: none
  // "<--", or a double-click on item `v_Indice`.
  void p_RemoveItem();
  void p_RemoveItem(int v_Indice);

  // ---- What the window shows ----
  const std::optional<std::string>& f_Candidato() const { return v_Candidato; }
  const std::string& f_Status() const { return v_Status; }
  // The text next to "Selecionado:".
  std::string f_TextoSelecionado() const;
  bool f_AdicionarHabilitado() const { return v_AdicionarHabilitado; }
  bool f_RemoverHabilitado() const { return v_ItemSelecionado >= 0; }
  bool f_OkHabilitado() const;
  const std::vector<std::string>& f_Selecao() const { return v_Selecionados; }
  int f_ItemSelecionado() const { return v_ItemSelecionado; }
  const UserGroupNode* f_NoSelecionado() const { return v_NoSelecionado; }

  // ---- Results ----
  // The message centre's: the names joined by ";".
  static std::string f_JuntaSelecao(const std::vector<std::string>& v_Nomes);
  // The inbox's: the name next to "Selecionado:", trimmed; upper-cased for
  // the origin.
  std::string f_SelecionadoRecepcao() const;

  // ---- State (named as the dialog names it) ----
  t_TipoChamador v_TipoChamador = c_tcNenhum;
  T_TipoSelecao v_TipoSelecao = T_TipoSelecao::Nenhuma;
  T_TipoSelecao v_TipoSelecaoAnt = T_TipoSelecao::Nenhuma;
  bool v_SomenteUsuarios = false;
  T_TipoUser v_TipoRelSelecionado = T_TipoUser::Usuario;
  std::vector<T_RegUsrPermissoes> v_RegsPermissoes;
  T_RegUsrPermissoes v_PermissoesGrupoTodos;
  std::unique_ptr<UserGroupNode> v_NodeInicial;
  UserGroupNode* v_ArvoreGrupos = nullptr;
  UserGroupNode* v_ArvoreUsuarios = nullptr;
  bool v_FechouArvore = false;
  bool v_TVReentrancia = false;
  bool v_Cancelou = false;

 private:
  // Appends a received entry, growing the array in steps; false (logged)
  // when it cannot grow.
  bool f_AcrescentaEntrada(const T_RegUsrPermissoes& v_Reg);
  // Runs `step` through the setup's runner; false when refused.
  bool f_Executa(const std::function<void()>& step);
  bool f_Prossegue() const;
  // Reports a list's failure: a server error through the engine, anything
  // else in a box as `v_Prefixo` + message + ")". False when it failed.
  bool f_TrataResultado(const t_ResultadoLista& r, std::string_view v_Prefixo);
  void p_CarregaMembros(UserGroupNode& v_Grupo, int v_Indice);
  void p_LimpaArvore();
  bool f_UsuarioRecebe(const std::string& v_Nome) const;
  void p_Mostra(const std::string& v_Texto) const;
  void p_Beep() const;

  TfrCliente& v_Engine;
  UserGroupSetup v_Setup;
  bool v_FalhaAlocacao = false;
  const UserGroupNode* v_NoSelecionado = nullptr;
  std::optional<std::string> v_Candidato;
  std::string v_Status;
  bool v_AdicionarHabilitado = false;
  std::vector<std::string> v_Selecionados;
  int v_ItemSelecionado = -1;
};

}  // namespace velmar
