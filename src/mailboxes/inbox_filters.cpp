/*
 * Computes the inbox filters' initial values, field rights, field rules and the files query
 * request from InboxFilters and PurgeFilterValues. The window seeds both structs with
 * f_FiltrosIniciais and f_ValoresExpurgoIniciais and applies the key and leave rules during edits.
 * It checks the interval with f_VerificaIntervalo, then builds the request with
 * f_MontaConsultaArquivos and records the query's kind with f_TipoConsulta. Dates travel as whole
 * days plus fractions of a day, and dayPlusTime joins them again.
 */
#include "mailboxes/inbox_filters.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "common/path_names.h"
#include "common/text_routines.h"
#include "common/utf8_text.h"
#include "mailboxes/query_date.h"

namespace velmar {

namespace {

TDateTime wholeDay(TDateTime v) { return std::trunc(v); }
// trunc and fabs give the stored form's parts, so -1.25 splits into day -1 and time 0.25, and
// 45000.75 into 45000 and 0.75.
TDateTime timeOfDay(TDateTime v) { return std::fabs(v - std::trunc(v)); }

// A whole day plus a time of day, the time counting forwards from the day
// (also before the base date, where the stored form counts days backwards).
TDateTime dayPlusTime(TDateTime day, TDateTime time) {
  // For example, day 45000.9 with time 0.5 gives 45000.5, and day -1.5 with time 0.25 gives -1 -
  // 0.25 = -1.25.
  return day >= 0 ? wholeDay(day) + timeOfDay(time) : wholeDay(day) - timeOfDay(time);
}

template <typename T>
T numberOrZero(std::string_view text) {
  const std::string t = f_Texto(text);
  T value = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
  // The whole text, as f_Texto returns it, must parse. An empty text, "12a" or a value out of T's
  // range all give 0, while "-5" gives -5 for a signed T.
  return r.ec == std::errc() && r.ptr == t.data() + t.size() ? value : T{0};
}

bool blank(std::string_view text) { return f_Texto(text).empty(); }

}  // namespace

PurgeFilterValues f_ValoresExpurgoIniciais(TDateTime now) {
  PurgeFilterValues v;
  v.v_DataExclusao = wholeDay(now);
  v.v_DataExclusaoFinal = wholeDay(now);
  // This is 86399 seconds as a fraction of a day, about 0.99998843, so both purge times start at
  // 23:59:59; the other fields keep their struct defaults.
  const TDateTime lastSecond = (23 * 3600 + 59 * 60 + 59) / 86400.0;
  v.v_HoraExclusao = lastSecond;
  v.v_HoraExclusaoFinal = lastSecond;
  return v;
}

InboxFieldAccess f_AcessoFiltros(const T_RespLogonOk& logon) {
  InboxFieldAccess a;
  a.v_Origem = logon.v_ArvoreUserOrigem;
  a.v_Destino = logon.v_ArvoreUserDestino;
  a.v_UsuarioLogon = logon.v_Administrador;
  a.v_Expurgo = !logon.v_BloqConsultaExpurgados;
  return a;
}

InboxFilters f_FiltrosIniciais(const T_RegCfgCliente& cfg, const T_RespLogonOk& logon,
                               const std::string& expandedReceptionFolder, TDateTime now) {
  InboxFilters f;
  // The configured comparison is taken as it is, with no range check.
  f.v_FlagData = cfg.v_FlagDataAut;
  f.v_DataRef = wholeDay(now) - cfg.v_DiasDifData;
  f.v_HoraEntrada = timeOfDay(now);
  f.v_DataRefFinal = f.v_DataRef;
  f.v_HoraEntradaFinal = timeOfDay(now);
  const std::string origemPadrao = f_Texto(logon.v_UserOrigemPadrao);
  // An accepted default sender is stored as the logon answer sends it, while the configured
  // automatic sender is stored as f_Texto returns it.
  if (!origemPadrao.empty() && origemPadrao.front() != '*')
    f.v_Origem = logon.v_UserOrigemPadrao;
  else if (!f_Texto(cfg.v_UsrOrigemAut).empty())
    f.v_Origem = f_Texto(cfg.v_UsrOrigemAut);
  else
    f.v_Origem = c_Qualquer;
  const std::string destinoAut = f_Texto(cfg.v_UsrDestinoAut);
  // The configured destination is used as f_Texto returns it, without upper-casing, and only when
  // the destination field is editable; otherwise the logged-on user is used in upper case.
  f.v_Destino = !destinoAut.empty() && f_AcessoFiltros(logon).v_Destino ? destinoAut : upperText(logon.v_Usuario);
  f.v_UsuarioLogon = logon.v_Usuario;
  f.v_Diretorio = expandedReceptionFolder;
  return f;
}

std::optional<std::string> f_TeclaOrigem(char32_t key) {
  if (key == U' ') return std::string(c_Qualquer);
  return std::nullopt;
}

std::optional<std::string> f_TeclaDestino(std::string_view text, char32_t key) {
  // The "*" rule tests the raw text, so a field holding only spaces does not count as empty here.
  if (key == U'*' && text.empty()) return std::string(c_Todos);
  if (key == U' ') return std::string(c_Qualquer);
  return std::nullopt;
}

std::string f_DestinoAoSair(std::string_view text, const std::string& loggedOnUser) {
  // A non-blank text comes back untrimmed, and a blank one gives the logged-on user as passed,
  // without upper-casing.
  return blank(text) ? loggedOnUser : std::string(text);
}

std::string f_OrigemEscolhida(std::string_view code) {
  std::string upper = upperText(f_Texto(code));
  return upper == c_Todos ? std::string(c_Qualquer) : upper;
}

bool f_StatusDestinatarioHabilitado(std::string_view destination, const std::string& loggedOnUser) {
  return upperText(f_Texto(destination)) != upperText(f_Texto(loggedOnUser));
}

FolderFieldLeave f_PastaAoSair(std::string_view text, const std::string& previous,
                               const std::string& currentDefault) {
  FolderFieldLeave r;
  const std::string folder = f_Texto(text);
  std::error_code ec;
  // An empty text, or any error from is_directory, restores `previous` with a beep and leaves
  // v_NovoPadrao false.
  if (folder.empty() || !std::filesystem::is_directory(localPath(folder), ec)) {
    r.v_Texto = previous;
    r.v_Beep = true;
    return r;
  }
  r.v_Texto = f_ComSeparador(folder);
  // Both sides go through f_ComSeparador, so a stored default without its trailing separator still
  // matches the same folder typed with one.
  r.v_NovoPadrao = r.v_Texto != f_ComSeparador(currentDefault);
  return r;
}

TDateTime f_DataInicial(const InboxFilters& f) {
  return f.v_UsaHora ? dayPlusTime(f.v_DataRef, f.v_HoraEntrada) : wholeDay(f.v_DataRef);
}

TDateTime f_DataFinal(const InboxFilters& f) { return dayPlusTime(f.v_DataRefFinal, f.v_HoraEntradaFinal); }

std::optional<std::string> f_VerificaIntervalo(const InboxFilters& f) {
  // Full date-times are compared here, so with the time filter on, a same-day interval from 10:00
  // to 09:00 is refused.
  if (f.v_FlagData == fdEntre && f_DataFinal(f) < f_DataInicial(f))
    return std::string(c_MsgIntervaloInvalido);
  return std::nullopt;
}

std::string f_CodigoOuVazio(std::string_view code) {
  if (code == "*" || code.starts_with(std::string_view(c_Qualquer).substr(0, 8))) return {};
  return std::string(code);
}

T_RegConsultaArquivos f_MontaConsultaArquivos(const InboxFilters& f, const PurgeFilterValues& purge,
                                              bool sortOnServer) {
  T_RegConsultaArquivos c;
  c.v_Destinatario = f_CodigoOuVazio(f.v_Destino);
  c.v_Origem = f_CodigoOuVazio(f.v_Origem);
  c.v_StatusUsuario = f.v_Status;
  // With "Qualquer" (fdAsterisco) the start given to f_AjustaData is 0, while the end date below
  // is always sent.
  c.v_DataEnvio = f_AjustaData(f.v_FlagData == fdAsterisco ? 0 : f_DataInicial(f));
  c.v_FlagData = f.v_FlagData;
  c.v_UsuarioLogon = f.v_UsuarioLogon;
  c.v_StatusDestinatario = f.v_StatusDestinatario;
  c.v_RefArquivo = f.v_RefArquivo;
  c.v_UsaHora = f.v_UsaHora;
  c.v_NumControle = numberOrZero<std::int32_t>(f.v_NumControle);
  c.v_Expurgo = f.v_PesquisaExpurgo;
  // The purge fields are filled whether or not "Em expurgo" is ticked.
  c.v_TipoExclusao = purge.v_TipoExclusao;
  c.v_OrigemExclusao = f_CodigoOuVazio(purge.v_OrigemExclusao);
  // Whole days first, then the times when they count.
  const TDateTime horaInicial = purge.v_HabConsHorExclusao ? purge.v_HoraExclusao : 0;
  const TDateTime horaFinal = purge.v_HabConsHorExclusao ? purge.v_HoraExclusaoFinal : 0;
  c.v_DataExclusao = dayPlusTime(purge.v_DataExclusao, horaInicial);
  c.v_FlagDataExclusao = purge.v_FlagDataExclusao;
  c.v_UsaHoraExclusao = purge.v_HabConsHorExclusao;
  c.v_TipoArqCons = f.v_TipoArqCons;
  c.v_IsnArquivo = numberOrZero<std::int32_t>(f.v_Isn);
  c.v_DataEnvioFinal = f_AjustaData(f_DataFinal(f));
  c.v_DataExclusaoFinal = dayPlusTime(purge.v_DataExclusaoFinal, horaFinal);
  c.v_NaoOrdenar = !sortOnServer;
  c.v_Assunto = f.v_Assunto;
  c.v_Historico = f.v_PesquisaHistorico;
  c.v_TamMinimo = numberOrZero<std::int64_t>(f.v_TamMin);
  c.v_TamMaximo = numberOrZero<std::int64_t>(f.v_TamMax);
  return c;
}

std::uint8_t f_TipoConsulta(const InboxFilters& f) {
  // Purge wins over old files: with both "Em expurgo" and "Antigos" ticked, the kind is 2.
  if (f.v_PesquisaExpurgo) return 2;
  return f.v_PesquisaHistorico ? 1 : 0;
}

}  // namespace velmar
