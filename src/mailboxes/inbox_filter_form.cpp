/*
 * Turns the inbox filter bar's field values into initial values, edit rights, key and leave rules,
 * layout key readings and the files query request. The window seeds an InboxFilterFields with
 * initialInboxFilters, rewrites its text fields through the key and leave rules as the user edits,
 * checks it with intervalError, and then hands it with the purge values to inboxQueryRequest,
 * which builds on f_MontaConsulta. Dates are held as whole days and times as fractions of a day,
 * and no function here keeps state.
 */
#include "mailboxes/inbox_filter_form.h"

#include <cmath>
#include <filesystem>

#include "common/utf8_text.h"
#include "config/config_record.h"
#include "mailboxes/inbox_query.h"
#include "mailboxes/list_model.h"
#include "wire/session_records.h"

namespace velmar {

namespace {

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

// Both helpers split by floor, so 45000.75 gives day 45000 and time 0.75; the time part is never
// negative, since -1.25 gives day -2 and time 0.75.
TDateTime day(TDateTime value) { return std::floor(value); }
TDateTime timeOfDay(TDateTime value) { return value - std::floor(value); }

// Codes that mean "any" go out empty.
std::string codeOrEmpty(const std::string& code) {
  // The first test matches "*" exactly, and the rfind at position 0 is a prefix test on the first
  // eight characters of "(QUALQUER)", so "(QUALQUER)" goes out empty while "ABC" goes out
  // unchanged.
  if (code == "*" || code.rfind(std::string_view(c_Qualquer).substr(0, 8), 0) == 0) return {};
  return code;
}

// Sizes go beyond 32 bits.
std::int64_t digits(const std::string& text) { return integerValueOfText(text); }

}  // namespace

InboxFieldRights inboxFieldRights(const T_RespLogonOk& logon) {
  InboxFieldRights r;
  r.senderEditable = logon.v_ArvoreUserOrigem;
  r.destinationEditable = logon.v_ArvoreUserDestino;
  r.roleEditable = logon.v_Administrador;
  r.purgeQueryAllowed = !logon.v_BloqConsultaExpurgados;
  return r;
}

InboxFilterFields initialInboxFilters(const T_RegCfgCliente& cfg, const T_RespLogonOk& logon,
                                      const std::string& user, const std::string& folder, TDateTime now) {
  InboxFilterFields f;
  // A configured comparison above 7 falls back to 6, the fields' default; for example 9 gives 6,
  // while 7 stays 7.
  f.v_FlagData = cfg.v_FlagDataAut <= 7 ? cfg.v_FlagDataAut : 6;
  // The start date is today minus v_DiasDifData days and the end date starts equal to it; now
  // 45000.75 with a difference of 2 gives date 44998 and both times 0.75.
  f.v_DataRef = day(now) - cfg.v_DiasDifData;
  f.v_DataRefFinal = f.v_DataRef;
  f.v_HoraEntrada = timeOfDay(now);
  f.v_HoraEntradaFinal = timeOfDay(now);
  const std::string defaultSender = trimmed(logon.v_UserOrigemPadrao);
  // The logon answer's default sender wins unless it is blank or starts with "*"; next comes the
  // configured automatic sender, then "(QUALQUER)". Both accepted values are stored trimmed.
  if (!defaultSender.empty() && defaultSender.front() != '*')
    f.v_Origem = defaultSender;
  else if (!trimmed(cfg.v_UsrOrigemAut).empty())
    f.v_Origem = trimmed(cfg.v_UsrOrigemAut);
  else
    f.v_Origem = c_Qualquer;
  f.v_Destino = upperText(user);
  // The configured destination replaces the logged-on user only when the logon answer lets the
  // destination field be edited.
  if (!trimmed(cfg.v_UsrDestinoAut).empty() && inboxFieldRights(logon).destinationEditable)
    f.v_Destino = upperText(trimmed(cfg.v_UsrDestinoAut));
  f.v_UsuarioLogon = user;
  f.v_Diretorio = folder;
  if (!f.v_Diretorio.empty() && f.v_Diretorio.back() != '/') f.v_Diretorio += '/';
  return f;
}

bool addresseeStateEnabled(std::string_view destination, std::string_view user) {
  return upperText(trimmed(destination)) != upperText(trimmed(user));
}

std::string senderFieldText(std::string_view typed) {
  const std::string t = trimmed(typed);
  return t.empty() ? std::string(c_Qualquer) : upperText(t);
}

std::optional<std::string> destinationKeyText(std::string_view current, char key) {
  if (key == '*' && trimmed(current).empty()) return std::string(c_Todos);
  if (key == ' ') return std::string(c_Qualquer);
  return std::nullopt;
}

std::string destinationOnLeave(std::string_view text, std::string_view user) {
  const std::string t = trimmed(text);
  return t.empty() ? upperText(user) : upperText(t);
}

std::string pickedSender(std::string_view chosen) {
  const std::string code = upperText(trimmed(chosen));
  return code == c_Todos ? std::string(c_Qualquer) : code;
}

std::optional<std::string> receptionFolderOnLeave(std::string_view typed) {
  const std::string folder = trimmed(typed);
  std::error_code ec;
  // An error from is_directory counts as not a folder and does not throw, so the caller gets
  // nothing and restores the previous value.
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return std::nullopt;
  return folder.back() == '/' ? folder : folder + '/';
}

int filterBarAlignment(std::string_view keyValue) {
  const std::string t = trimmed(keyValue);
  return t == "2" ? 2 : 1;
}

int inboxViewStyle(std::string_view keyValue) {
  const std::string t = trimmed(keyValue);
  if (t.size() == 1 && t[0] >= '0' && t[0] <= '3') return t[0] - '0';
  return 3;
}

T_RegConsultaArquivos inboxQueryRequest(const InboxFilterFields& f, const PurgeFilterValues& purge,
                                        bool naoOrdenar) {
  t_FiltrosConsulta filters;
  filters.v_Destinatario = f.v_Destino;
  filters.v_Origem = f.v_Origem;
  filters.v_StatusUsuario = f.v_Status;
  filters.v_FlagData = f.v_FlagData;
  // The start carries its time only when the time filter is on, but the end date always carries
  // its end time; with the time off and an end time of 0.5, the end still stops at midday.
  filters.v_Data = day(f.v_DataRef) + (f.v_UsaHora ? timeOfDay(f.v_HoraEntrada) : 0);
  filters.v_DataFinal = day(f.v_DataRefFinal) + timeOfDay(f.v_HoraEntradaFinal);
  filters.v_UsaHora = f.v_UsaHora;
  filters.v_UsuarioLogon = trimmed(f.v_UsuarioLogon);
  T_RegConsultaArquivos c = f_MontaConsulta(filters);
  c.v_StatusDestinatario = f.v_StatusDestinatario;
  // The reference is cut to its first 40 bytes, and an empty one becomes "*.*"; the subject below
  // is cut to 50 bytes.
  c.v_RefArquivo = trimmed(f.v_RefArquivo).substr(0, 40);
  if (c.v_RefArquivo.empty()) c.v_RefArquivo = "*.*";
  c.v_NumControle = static_cast<std::int32_t>(digits(f.v_NumControle));
  c.v_IsnArquivo = static_cast<std::int32_t>(digits(f.v_Isn));
  c.v_Assunto = trimmed(f.v_Assunto).substr(0, 50);
  c.v_TipoArqCons = f.v_TipoArqCons;
  c.v_TamMinimo = digits(f.v_TamMin);
  c.v_TamMaximo = digits(f.v_TamMax);
  c.v_NaoOrdenar = naoOrdenar;
  c.v_Historico = f.v_Historico;
  c.v_Expurgo = f.v_Expurgo;
  // The purge fields are written only when the purge query is ticked; otherwise they keep what
  // f_MontaConsulta set. Without the purge time filter, both purge dates go out as whole days.
  if (f.v_Expurgo) {
    c.v_TipoExclusao = purge.v_TipoExclusao;
    c.v_OrigemExclusao = codeOrEmpty(purge.v_OrigemExclusao);
    c.v_FlagDataExclusao = purge.v_FlagDataExclusao;
    c.v_UsaHoraExclusao = purge.v_HabConsHorExclusao;
    const TDateTime startTime = purge.v_HabConsHorExclusao ? timeOfDay(purge.v_HoraExclusao) : 0;
    const TDateTime endTime = purge.v_HabConsHorExclusao ? timeOfDay(purge.v_HoraExclusaoFinal) : 0;
    c.v_DataExclusao = day(purge.v_DataExclusao) + startTime;
    c.v_DataExclusaoFinal = day(purge.v_DataExclusaoFinal) + endTime;
  }
  return c;
}

std::optional<std::string> intervalError(const InboxFilterFields& f) {
  if (f.v_FlagData != 7) return std::nullopt;
  // Only "Entre" (7) is checked, and only whole days are compared, so a same-day interval passes
  // even when its end time comes before its start time.
  if (day(f.v_DataRefFinal) >= day(f.v_DataRef)) return std::nullopt;
  return std::string("Informe data final para o intervalo de consulta (maior que a data inicial)");
}

}  // namespace velmar
