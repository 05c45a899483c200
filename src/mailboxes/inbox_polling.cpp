/*
 * Builds and sends the query that asks whether files not yet received are waiting for the
 * addressee. f_MontaPergunta fills the request from the configuration, the logon answer and the
 * last query date. f_PerguntaArquivos sends it and returns either the waiting flag with the next
 * query date or the error.
 */
#include "mailboxes/inbox_polling.h"

#include <memory>

#include "config/config_record.h"
#include "session/cliente_engine.h"
#include "wire/error_table.h"

namespace velmar {

T_RegPerguntaArquivos f_MontaPergunta(const T_RegCfgCliente& v_Cfg, const T_RespLogonOk& v_Logon,
                                      TDateTime v_UltimaDataConsulta) {
  T_RegPerguntaArquivos p;
  // An empty configured addressee falls back to the logged-on user.
  p.v_Destinatario = v_Cfg.v_UsrDestinoAut.empty() ? v_Logon.v_Usuario : v_Cfg.v_UsrDestinoAut;
  p.v_StatusRx = rxNaoRecebido;
  p.v_UltimaDataConsulta = v_UltimaDataConsulta;
  p.v_FlagData = fdMaiorIgual;
  p.v_Origem = v_Cfg.v_UsrOrigemAut;
  return p;
}

t_ResultadoPergunta f_PerguntaArquivos(TfrCliente& v_Cliente, const T_RegPerguntaArquivos& v_Pedido,
                                       TBotaoCancelar* v_BotaoCancelar) {
  t_ResultadoPergunta resultado;
  const auto tx = std::make_unique<T_RegTransacao>(makeTransacao(c_TipoRegPedido, v_Pedido));
  const auto rx = std::make_unique<T_RegTransacao>();
  v_Cliente.p_ExecutaTransacao(v_Cliente.SockSincrono(), TransactionCode::PerguntaArquivosDisponiveis,
                               v_BotaoCancelar, *rx, *tx);
  ErrorValue erro;
  if (rx->v_TipoReg == c_TipoRegErro) {
    const T_RegErro e = payloadAs<T_RegErro>(*rx);
    erro = {e.v_CodErro, e.v_Descricao};
  } else if (validInformacao(*rx).size() < wireSize<T_RespPerguntaArquivos>) {
    erro = makeErrorValue(ErrorCode::InvalidDataReceived,
                          errorText(ErrorCode::InvalidDataReceived) + " (resposta de " +
                              std::to_string(rx->v_TamInfo) + " bytes)");
  } else {
    const auto resposta = payloadAs<T_RespPerguntaArquivos>(*rx);
    resultado.v_HaArquivos = resposta.v_HaArquivos;
    resultado.v_DataProximaConsulta = resposta.v_DataProximaConsulta;
    return resultado;
  }
  // Only failures reach the handler, since success returns early with no error set.
  v_Cliente.reporter().p_TrataErroEx(erro, {}, true);
  resultado.v_Erro = std::move(erro);
  return resultado;
}

}  // namespace velmar
