/*
 * Dispatches packets of asynchronously answered transactions. Handlers sit in a fixed array
 * indexed by code minus kPrimeiraTransacao and are reached only through the range-checked getter
 * and setter. A non-error packet goes to its handler as an XML packet. An error packet goes to
 * FOnErroTransacaoAssincrona when one is set; otherwise it is written to the error log.
 */
#include "session/async_dispatch.h"

#include "session/event_logs.h"
#include "wire/error_codes.h"

namespace velmar {

TTrataPacoteRecebidoTrAssinc t_DespachoAssincrono::f_GetTrataPacoteRecebidoTrAssinc(int code) const {
  if (!transacaoValida(code)) return {};
  return FOnTrataPacoteRecebidoTrAssinc[static_cast<std::size_t>(code - kPrimeiraTransacao)];
}

void t_DespachoAssincrono::p_SetTrataPacoteRecebidoTrAssinc(int code,
                                                            TTrataPacoteRecebidoTrAssinc handler) {
  if (!transacaoValida(code)) return;
  FOnTrataPacoteRecebidoTrAssinc[static_cast<std::size_t>(code - kPrimeiraTransacao)] =
      std::move(handler);
}

void t_DespachoAssincrono::p_Despacha(const T_Pacote& v_Pacote, const EventLogs& logs) const {
  const int code = v_Pacote.v_CodTransacao;
  if (v_Pacote.v_TipoReg != c_TipoRegErro) {
    if (auto handler = f_GetTrataPacoteRecebidoTrAssinc(code)) handler(TXmlPacote::f_DoPacote(v_Pacote));
    return;
  }
  if (FOnErroTransacaoAssincrona) {
    FOnErroTransacaoAssincrona(v_Pacote);
    return;
  }
  // The packet's fields are copied into a transaction record so that payloadAs can decode the
  // error record from it.
  T_RegTransacao answer;
  answer.v_TipoReg = v_Pacote.v_TipoReg;
  answer.v_TamInfo = v_Pacote.v_TamInfo;
  answer.v_Informacao = v_Pacote.v_InfoPacote;
  const T_RegErro erro = payloadAs<T_RegErro>(answer);
  // An error meaning no data for the query is dropped without a log line.
  if (erro.v_CodErro == wireCode(ErrorCode::NoDataForQuery)) return;
  const auto info = infoTransacao(code);
  logs.p_LogErros(std::to_string(erro.v_CodErro) + "-" + erro.v_Descricao + ", Transacao " +
                  std::to_string(code) + "-" + std::string(info ? info->v_NomeTransacao : ""));
}

}  // namespace velmar
