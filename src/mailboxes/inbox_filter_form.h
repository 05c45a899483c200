#pragma once
// The inbox's filter bar as values, without the window: the fields of its
// four tabs with their initial values, which fields the logon answer lets
// the user edit, the rules of the sender, destination and folder fields,
// and the query request the fields make (with the purge filter's values).
// The inbox window shows these fields and calls these rules.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/date_time.h"
#include "mailboxes/purge_filter_values.h"
#include "wire/mailbox_records.h"

namespace velmar {

struct T_RegCfgCliente;
struct T_RespLogonOk;

inline constexpr const char* c_Qualquer = "(QUALQUER)";
inline constexpr const char* c_Todos = "TODOS";

struct InboxFilterFields {
  std::uint8_t v_FlagData = 6;           // cbFlagData (T_FlagData)
  TDateTime v_DataRef = 0;               // dtpDataRef (whole day)
  TDateTime v_HoraEntrada = 0;           // dtpHoraEntrada (fraction of a day)
  bool v_UsaHora = false;                // ckHoraEntrada
  TDateTime v_DataRefFinal = 0;          // dtpDataRefFinal (whole day)
  TDateTime v_HoraEntradaFinal = 0;      // dtpHoraEntradaFinal (fraction of a day)
  std::string v_Origem = c_Qualquer;     // edOrigem
  std::string v_Destino;                 // edDestino
  std::uint8_t v_Status = 2;             // cbStatus: "NÃO tenha recebido"
  std::uint8_t v_StatusDestinatario = 0; // cbStatusDestinatario
  std::string v_RefArquivo = "*.*";      // edRefArquivo
  std::string v_Isn;                     // edIsn
  std::string v_NumControle;             // edNumControlE
  std::string v_Assunto;                 // edAssunto
  std::uint8_t v_TipoArqCons = 0;        // cbTipoArqCons
  std::string v_TamMin, v_TamMax;        // edTamMin, edTamMax
  std::string v_UsuarioLogon;            // edUsuarioLogon
  bool v_Expurgo = false;                // ckPesquisaExpurgo
  bool v_Historico = false;              // ckPesquisaHistorico
  std::string v_Diretorio;               // edDiretorio ("Pasta destino:")
};

// The initial fields. `user`: the logged-on user; `folder`: the reception
// folder v_DirPadraoRx expanded; `now`: the clock.
InboxFilterFields initialInboxFilters(const T_RegCfgCliente& cfg, const T_RespLogonOk& logon,
                                      const std::string& user, const std::string& folder, TDateTime now);

// Which filter fields the logon answer lets the user change.
struct InboxFieldRights {
  bool senderEditable = false;       // edOrigem and its picker (v_ArvoreUserOrigem)
  bool destinationEditable = false;  // edDestino and its picker (v_ArvoreUserDestino)
  bool roleEditable = false;         // edUsuarioLogon (administrators)
  bool purgeQueryAllowed = true;     // ckPesquisaExpurgo (not v_BloqConsultaExpurgados)
};
InboxFieldRights inboxFieldRights(const T_RespLogonOk& logon);

// "Situação (pelo destinatário)" is enabled only when the destination is
// not the logged-on user.
bool addresseeStateEnabled(std::string_view destination, std::string_view user);

// The sender field as typed: blank becomes "(QUALQUER)".
std::string senderFieldText(std::string_view typed);
// A key typed in the destination field holding `current`: "*" on an empty
// field gives "TODOS", a blank gives "(QUALQUER)"; none for other keys
// (they are typed as they are).
std::optional<std::string> destinationKeyText(std::string_view current, char key);
// The destination field on leaving: blank becomes the logged-on user.
std::string destinationOnLeave(std::string_view text, std::string_view user);
// The sender picker's choice: upper case, "TODOS" becomes "(QUALQUER)".
std::string pickedSender(std::string_view chosen);

// "Pasta destino:" on leaving: the folder with a trailing separator when
// it exists; none (the previous value comes back, with a beep) otherwise.
std::optional<std::string> receptionFolderOnLeave(std::string_view typed);

// Key BarraFiltrosRxAlinhamento: 1 top, 2 bottom; anything else is top.
int filterBarAlignment(std::string_view keyValue);
// Key ViewStyleEntradas: 0-3, default (and anything else) 3.
int inboxViewStyle(std::string_view keyValue);

// The query request of the fields and the purge filter. `naoOrdenar`: the
// server need not sort (v_OrdenarServidor off).
T_RegConsultaArquivos inboxQueryRequest(const InboxFilterFields& f, const PurgeFilterValues& purge,
                                        bool naoOrdenar);

// "Entre" with an end before the start: the text shown (and the end date
// focused); none when the interval is fine.
std::optional<std::string> intervalError(const InboxFilterFields& f);

}  // namespace velmar
