#pragma once
// The inbox's query side without its window (TfrListaRx's state and
// p_ConsultaArq): the filters and purge values, the query into the rows of
// an InboxModel through a work file, the texts of an empty or failed query
// and when each is shown, the caption, the initial sort, the automatic
// marks, the first query with automatic reception, and the calls a script's
// reception drives.
//
// What the window shows goes through InboxListingHost; the headless client,
// scripts and tests use HeadlessInboxListingHost. The reception itself and
// the other operations on the rows belong to the inbox's operations, which
// the listing calls back for automatic reception (v_ReceberMarcados).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/date_time.h"
#include "mailboxes/inbox_filters.h"
#include "wire/error_value.h"

namespace velmar {

class InboxModel;
class SessionController;
class TBotaoCancelar;

inline constexpr const char* c_VelmarIdLogEntradas = "Velmarion:Entradas";
inline constexpr const char* c_NomeRelatListaArq = "Arquivos disponíveis para o usuário corrente";
inline constexpr const char* c_CaptionInbox = "Arquivos disponíveis para o usuário corrente";
inline constexpr const char* c_MsgConsultaVazia =
    "Nenhum arquivo disponível na caixa de entrada que atenda aos parâmetros de consulta";
inline constexpr const char* c_MsgErroPastaConsultas = "Erro ao tentar criar pasta de trabalho para consultas";
inline constexpr const char* c_MsgErroArquivoConsultas =
    "Erro ao tentar criar arquivo de trabalho para consultas";
// Followed by the I/O code.
inline constexpr const char* c_MsgErroGravacaoConsulta = "Erro de gravação do arquivo de trabalho da consulta, I/O=";
inline constexpr const char* c_MsgErroLeituraConsulta = "Erro na leitura do arquivo de trabalho da consulta, I/O=";
// The work folder of queries, inside the temporary reception folder.
inline constexpr const char* c_PastaConsultas = "Consultas";

// "Arquivos disponíveis para '<user>'".
std::string f_CaptionConsulta(const std::string& user);
// "<n> arquivos..." (status panel 3 while pages arrive).
std::string f_TextoContagem(std::size_t n);

// The initial sort of a query's rows: the configured (column, descending)
// levels from the third to the first, each a stable sort of the list, so the
// first level ends as the main key. Levels with no column (-1) or a column
// past 21 are left out.
std::vector<std::pair<std::size_t, bool>> f_ClassificacaoInicial(const T_RegCfgCliente& cfg);
// The rows of `model` in that order.
std::vector<std::size_t> f_OrdemInicial(const class InboxModel& model, const T_RegCfgCliente& cfg);

// The window parts of the query.
class InboxListingHost {
 public:
  virtual ~InboxListingHost() = default;
  // On before the query runs: the automatic query timer stopped, the main
  // window flagged busy with the inbox, the filter bar, the folder panel and
  // the main window's controls disabled (p_EnableControles(false, 2)). Off
  // at its end: all re-enabled (p_EnableControles(true, 2)), the automatic
  // query timer started again by its rule.
  virtual void setQuerying(bool on) = 0;
  // The wait panel "Por favor, aguarde...", centred on the window.
  virtual void showWaitPanel(bool on) = 0;
  // Status panel 3.
  virtual void showStatus(const std::string& text) = 0;
  virtual void setCaption(const std::string& text) = 0;
  // The interval's end date is before its start: focus the end date.
  virtual void focusEndDate() = 0;
  // Brings the "Fazer o papel do usuário" tab forward (role confirmation).
  virtual void showRoleTab() = 0;
  // The rows were loaded: the view sorts them by `sortLevels` in this order
  // (each a stable sort), enables the list when it has rows, focuses the
  // first row and refreshes the toolbar and status.
  virtual void rowsLoaded(const std::vector<std::pair<std::size_t, bool>>& sortLevels) = 0;
  // The cancel control of the query's exchange (the wait panel's button).
  virtual TBotaoCancelar* cancelControl() { return nullptr; }
  // A refused command (a transaction runs).
  virtual void beep() = 0;
};

// What the headless client, scripts and tests use: records what a window
// would show.
class HeadlessInboxListingHost : public InboxListingHost {
 public:
  void setQuerying(bool on) override { v_Querying = on; }
  void showWaitPanel(bool) override {}
  void showStatus(const std::string& text) override { v_Status = text; }
  void setCaption(const std::string& text) override { v_Caption = text; }
  void focusEndDate() override { ++v_EndDateFocused; }
  void showRoleTab() override { ++v_RoleTabShown; }
  void rowsLoaded(const std::vector<std::pair<std::size_t, bool>>& sortLevels) override {
    v_SortLevels = sortLevels;
  }
  void beep() override { ++v_Beeps; }

  bool v_Querying = false;
  std::string v_Status;
  std::string v_Caption;
  int v_EndDateFocused = 0;
  int v_RoleTabShown = 0;
  int v_Beeps = 0;
  std::vector<std::pair<std::size_t, bool>> v_SortLevels;
};

// How a query ended.
enum class QueryOutcome {
  Rows,       // rows were loaded
  Empty,      // no file matched
  Failed,     // an "E" answer, a hostile page, a work-file failure
  Refused,    // a transaction runs, or the session is busy with another command
  Cancelled,  // the interval check or the role confirmation stopped it
};

// One message of a query (the empty text, an error, a work-file failure) and
// whether it was shown to the user or only recorded.
struct QueryMessage {
  std::string v_Texto;
  bool v_Mostrada = false;
};

class InboxListing {
 public:
  InboxListing(SessionController& controller, InboxModel& model, InboxListingHost& host);

  // ---- The window's state ----
  InboxFilters v_Filtros;
  PurgeFilterValues v_Expurgo;
  bool v_Recebendo = false;          // a query or reception runs
  std::size_t v_QtdArquivos = 0;     // rows loaded by the last query
  bool v_JahAbriu = false;           // the window completed its first activation
  std::uint8_t v_UltimoTipoConsArqs = 0;  // 0 current, 1 old, 2 in purge
  bool v_ErroConsultaVazia = false;  // an empty query is an error (scripts)
  bool v_PrimeiraVez = true;
  // Automatic reception after the first query: receives the marked rows
  // (filled by the inbox's operations; nothing when empty).
  std::function<void()> v_ReceberMarcados;

  // ---- Operations ----
  // The initial state from the configuration and the logon answer
  // (f_FiltrosIniciais, f_ValoresExpurgoIniciais), the list cleared.
  void p_InicializaFormRx();
  // Runs the query and fills the model.
  QueryOutcome p_ConsultaArq();
  // The first query after opening: comparison v_FlagDataAut, state
  // `status`, query; then, with automatic reception (v_RxAut) configured,
  // outside an automatic query run and with rows marked, v_ReceberMarcados.
  QueryOutcome p_ExecutaPrimeiraConsulta(std::uint8_t status, bool automaticQueryRunning = false);

  // ---- What a script's reception entry sets before its query ----
  struct ScriptFilters {
    std::uint8_t v_StatusRx = rxNaoRecebido;
    std::uint8_t v_StatusDestinatario = rxQualquer;
    std::string v_RefArquivo = "*.*";
    std::uint8_t v_TipoArqCons = 0;
    std::string v_Origem;   // empty: "(QUALQUER)"
    std::string v_Destino;  // empty: the logged-on user
    // The date filter: nothing means any date.
    std::optional<std::uint8_t> v_FlagData;
    TDateTime v_Data = 0;
    std::optional<TDateTime> v_Hora;
    // The folder: when given also made the reception folder.
    std::string v_DiretDnload;
  };
  // Resets the fields to their initial values and sets the entry's.
  void p_AplicaFiltrosScript(const ScriptFilters& entry);
  // Marks every row but removed ones ("select all").
  void p_MarcaTodos();

  // ---- What the last query left ----
  const std::vector<QueryMessage>& messages() const { return v_Mensagens; }
  const std::optional<ErrorValue>& lastError() const { return v_UltimoErro; }

  // The logged-on user (the logon answer's code).
  std::string loggedOnUser() const;

 private:
  QueryOutcome runQuery();
  void say(const std::string& text, bool show);

  SessionController& v_Controller;
  InboxModel& v_Model;
  InboxListingHost& v_Host;
  std::vector<QueryMessage> v_Mensagens;
  std::optional<ErrorValue> v_UltimoErro;
};

}  // namespace velmar
