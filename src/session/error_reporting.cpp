/*
 * Builds error values and reports them. ErrorCodeSet holds the codes a caller tolerates.
 * ErrorReporter turns codes into ErrorValue records and sends them to a warning box, the error log
 * and the script. Display is gated by f_PodeMostrar and uses a presenter fetched at each show.
 * p_TrataErroConsulta and f_TrataErro both end in p_TrataErroEx.
 */
#include "session/error_reporting.h"

#include "common/message_box.h"
#include "config/script_state.h"
#include "wire/error_table.h"
#include "session/event_logs.h"

namespace velmar {

ErrorCodeSet::ErrorCodeSet(std::initializer_list<int> codes) {
  for (int code : codes) {
    // Codes outside 0..255 are dropped silently, so {20, 300} holds only 20.
    if (code >= 0 && code < static_cast<int>(v_Codes.size())) v_Codes.set(code);
  }
}

bool ErrorCodeSet::contains(int code) const {
  // The range test comes first because bitset::test throws std::out_of_range for an index outside
  // the set.
  return code >= 0 && code < static_cast<int>(v_Codes.size()) && v_Codes.test(code);
}

ErrorReporter::ErrorReporter(EngineErrorState& state, T_Script& script, const EventLogs& logs,
                             PresenterSource presenter)
    : v_State(state), v_Script(script), v_Logs(logs), v_Presenter(std::move(presenter)) {}

bool ErrorReporter::f_PodeMostrar() const {
  return v_Script.Interagir() && !v_State.v_ConsultandoAut;
}

void ErrorReporter::p_Mostra(const std::string& text) const {
  if (!f_PodeMostrar()) return;
  // The presenter is fetched at each show rather than kept from construction, so a replacement
  // made later is used.
  v_Presenter().show(text, MessageKind::Warning, "Atenção", 322, MessageAlignment::Centre);
}

ErrorValue ErrorReporter::p_Erro(ErrorCode v_CodErro) const {
  // While v_ErroComm is set, the requested code is ignored. The socket's text is logged but never
  // shown, because v_PodeInteragir is false here.
  if (v_State.v_ErroComm) return p_ErroAdicional(ErrorCode::Communication, false, v_State.v_MsgErroTcp);
  return makeErrorValue(v_CodErro);
}

ErrorValue ErrorReporter::p_ErroAdicional(ErrorCode v_CodErro, bool v_PodeInteragir,
                                          const std::string& Str) const {
  ErrorValue error = makeErrorValue(v_CodErro, errorText(v_CodErro) + " " + Str);
  if (v_PodeInteragir) p_Mostra(error.v_Descricao);
  v_Logs.p_LogErros(error.v_Descricao);
  return error;
}

void ErrorReporter::p_TrataErroEx(const ErrorValue& v_RegErro, const std::string& v_MsgErroExtra,
                                  bool v_MostraMsg) const {
  std::string text = v_RegErro.v_Descricao;
  if (!v_MsgErroExtra.empty()) text += " (" + v_MsgErroExtra + ")";
  const std::string line = std::to_string(v_RegErro.v_CodErro) + " - " + text;
  if (v_MostraMsg) p_Mostra(line);
  v_Logs.p_LogErros(line);
  v_Script.p_MarcaErro(line, v_State.v_TipoErroScript);
}

void ErrorReporter::p_TrataErroConsulta(ErrorValue v_RegErro,
                                        const std::string& v_MsgSemDados) const {
  // Only NoDataForQuery takes the caller's text. The record is a by-value copy, so the caller's
  // value is unchanged.
  if (v_RegErro.v_CodErro == wireCode(ErrorCode::NoDataForQuery)) v_RegErro.v_Descricao = v_MsgSemDados;
  p_TrataErroEx(v_RegErro, "", true);
}

bool ErrorReporter::f_TrataErro(const ErrorCodeSet& v_NaoErros,
                                const ErrorValue& v_RegErro) const {
  if (v_NaoErros.contains(v_RegErro.v_CodErro)) return false;
  p_TrataErroEx(v_RegErro, "", true);
  return true;
}

}  // namespace velmar
