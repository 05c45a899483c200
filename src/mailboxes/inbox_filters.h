#pragma once
// The inbox's filters without their window: the values of the filter tabs
// ("Mostrar Arquivo(s) filtrado(s) pelos seguintes critérios" and the three
// "Mais filtros" tabs) with their initial values, the rules of the sender,
// destination and folder fields, which fields the logon answer lets the user
// edit, and the one builder of the 445-byte query request
// (T_RegConsultaArquivos) with its purge part. The headless client builds
// its request through the same builder (f_MontaConsulta in inbox_query.h).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/date_time.h"
#include "config/config_record.h"
#include "wire/mailbox_records.h"
#include "wire/session_records.h"

namespace velmar {

// "Any user" in the sender, destination and purge-origin fields; the request
// sends such a field empty (and "*" too).
inline constexpr const char* c_Qualquer = "(QUALQUER)";
// Every destination the user may read.
inline constexpr const char* c_Todos = "TODOS";

// The items of the choices, in the order of their indices.
inline constexpr std::array<const char*, 8> c_ItensFlagData = {
    "= Igual", "< Menor", "  <= ", "  >=", "> Maior", "Diferente", "Qualquer", "Entre"};
inline constexpr std::array<const char*, 4> c_ItensStatusUsuario = {
    "Qualquer situação", "JÁ tenha RECEBIDO ", "NÃO tenha recebido", "Liberou sem receber"};
inline constexpr std::array<const char*, 3> c_ItensStatusDestinatario = {"Qualquer", "Já Recebidos",
                                                                         "Não Recebidos"};
inline constexpr std::array<const char*, 3> c_ItensTipoArqCons = {"Qualquer", "Somente Recibos ",
                                                                  "Exceto Recibos"};

// Longest texts of the free fields.
inline constexpr std::size_t c_MaxRefArquivo = 40;
inline constexpr std::size_t c_MaxAssunto = 50;
inline constexpr std::size_t c_MaxCodigoUsuario = 25;

// The filter values, as the fields hold them. Dates are whole days and times
// fractions of a day, as the separate date and time pickers hold them.
struct InboxFilters {
  std::uint8_t v_FlagData = fdAsterisco;  // cbFlagData: T_FlagData
  TDateTime v_DataRef = 0;                // dtpDataRef
  TDateTime v_HoraEntrada = 0;            // dtpHoraEntrada
  bool v_UsaHora = false;                 // ckHoraEntrada "Usar horário no filtro"
  TDateTime v_DataRefFinal = 0;           // dtpDataRefFinal
  TDateTime v_HoraEntradaFinal = 0;       // dtpHoraEntradaFinal
  std::string v_Origem = c_Qualquer;      // edOrigem
  std::string v_Destino;                  // edDestino
  std::uint8_t v_Status = rxNaoRecebido;  // cbStatus: t_StatusRx, or c_StatusRxLiberado
  std::uint8_t v_StatusDestinatario = rxQualquer;  // cbStatusDestinatario
  std::string v_RefArquivo = "*.*";       // edRefArquivo
  std::string v_Isn;                      // edIsn (digits; empty = none)
  std::string v_NumControle;              // edNumControlE (digits; empty = none)
  std::string v_Assunto;                  // edAssunto
  std::uint8_t v_TipoArqCons = 0;         // cbTipoArqCons
  std::string v_TamMin;                   // edTamMin (digits; empty = none)
  std::string v_TamMax;                   // edTamMax
  std::string v_UsuarioLogon;             // edUsuarioLogon "Fazer o papel do usuário"
  bool v_PesquisaExpurgo = false;         // ckPesquisaExpurgo "Em expurgo"
  bool v_PesquisaHistorico = false;       // ckPesquisaHistorico "Antigos"
  std::string v_Diretorio;                // edDiretorio "Pasta destino:"

  bool operator==(const InboxFilters&) const = default;
};

// The purge-filter values the inbox keeps for its "Filtros de expurgo..."
// dialog (purge_filter.h edits them). Dates are whole days, times fractions.
struct PurgeFilterValues {
  std::uint8_t v_FlagDataExclusao = fdAsterisco;
  TDateTime v_DataExclusao = 0;
  TDateTime v_DataExclusaoFinal = 0;
  TDateTime v_HoraExclusao = 0;
  TDateTime v_HoraExclusaoFinal = 0;
  std::uint8_t v_TipoExclusao = 0;  // 0 any, 1 removed by a user, 2 automatic purge
  std::string v_OrigemExclusao = c_Qualquer;
  bool v_HabConsHorExclusao = false;  // "Filtrar com horário"

  bool operator==(const PurgeFilterValues&) const = default;
};

// The inbox's purge values on creation: comparison "Qualquer", both dates
// the day of `now`, both times 23:59:59, kind "Qualquer", origin
// "(QUALQUER)", time unused.
PurgeFilterValues f_ValoresExpurgoIniciais(TDateTime now);

// Which filter fields the logon answer opens to the user.
struct InboxFieldAccess {
  bool v_Origem = false;        // sender field and its picker (v_ArvoreUserOrigem)
  bool v_Destino = false;       // destination field and its picker (v_ArvoreUserDestino)
  bool v_UsuarioLogon = false;  // role field (administrators)
  bool v_Expurgo = false;       // "Em expurgo" (unless purge queries are blocked)
};
InboxFieldAccess f_AcessoFiltros(const T_RespLogonOk& logon);

// The filters on creation of the inbox:
// - comparison v_FlagDataAut; date today minus v_DiasDifData days; end date
//   the start date; times now; time unused;
// - sender: the logon answer's v_UserOrigemPadrao when not blank and not
//   starting with "*", else v_UsrOrigemAut, else "(QUALQUER)";
// - destination: the logged-on user in upper case, or v_UsrDestinoAut when
//   set and the destination field is editable;
// - state "NÃO tenha recebido", destination state "Qualquer", pattern
//   "*.*", type "Qualquer", role user the logged-on user, neither purge nor
//   old files, folder `expandedReceptionFolder` (v_DirPadraoRx expanded).
InboxFilters f_FiltrosIniciais(const T_RegCfgCliente& cfg, const T_RespLogonOk& logon,
                               const std::string& expandedReceptionFolder, TDateTime now);

// ---- Field rules (the window applies what these return) ----

// A key typed in the sender field: a space writes "(QUALQUER)" and is
// swallowed (the new text is returned); any other key is left to the field.
std::optional<std::string> f_TeclaOrigem(char32_t key);
// A key typed in the destination field holding `text`: "*" on an empty
// field writes "TODOS", a space "(QUALQUER)"; both are swallowed.
std::optional<std::string> f_TeclaDestino(std::string_view text, char32_t key);
// Leaving the destination field: a blank field becomes the logged-on user.
std::string f_DestinoAoSair(std::string_view text, const std::string& loggedOnUser);
// A code chosen in the sender picker: upper case, "TODOS" becomes
// "(QUALQUER)".
std::string f_OrigemEscolhida(std::string_view code);
// The destination state choice is enabled only while the destination differs
// from the logged-on user.
bool f_StatusDestinatarioHabilitado(std::string_view destination, const std::string& loggedOnUser);

// Leaving the folder field ("Pasta destino:").
struct FolderFieldLeave {
  std::string v_Texto;        // what the field shows afterwards
  bool v_Beep = false;        // the folder does not exist: previous value restored
  bool v_NovoPadrao = false;  // v_Texto replaces v_DirPadraoRx for the rest of the run
};
// A folder that does not exist restores `previous` with a beep; an existing
// one gets a trailing separator and becomes the new default when it differs
// from `currentDefault`.
FolderFieldLeave f_PastaAoSair(std::string_view text, const std::string& previous,
                               const std::string& currentDefault);

// ---- The request ----

// The start of the sending-date filter (date plus time when used).
TDateTime f_DataInicial(const InboxFilters& f);
// The end of the interval (end date plus end time).
TDateTime f_DataFinal(const InboxFilters& f);
// With "Entre", an end before the start is refused with
// c_MsgIntervaloInvalido; nothing when the filters may be sent.
inline constexpr const char* c_MsgIntervaloInvalido =
    "Informe data final para o intervalo de consulta (maior que a data inicial)";
std::optional<std::string> f_VerificaIntervalo(const InboxFilters& f);

// A code field as sent: empty for "*" or a text beginning with the first
// eight characters of "(QUALQUER)", else the text.
std::string f_CodigoOuVazio(std::string_view code);

// The query request of the filters and purge values: dates normalised by
// f_AjustaData (zero for "Qualquer"), number fields 0 when empty or not a
// number, purge dates reduced to whole days before their times are added
// (when "Filtrar com horário" is ticked), byte 374 set when the server need
// not sort (`sortOnServer` false). Continuation fields empty.
T_RegConsultaArquivos f_MontaConsultaArquivos(const InboxFilters& f, const PurgeFilterValues& purge,
                                              bool sortOnServer);

// The kind of a query (v_UltimoTipoConsArqs): 0 current files, 1 old files,
// 2 files in purge.
std::uint8_t f_TipoConsulta(const InboxFilters& f);

}  // namespace velmar
