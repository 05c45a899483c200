/*
 * Runs one connection attempt on a socket and waits for its outcome. Socket events deliver the
 * outcome through p_DefineResultado and the operator's "Parar" through p_Parar, and both write
 * v_Resultado only while v_Sockets names a socket. f_FazConexao saves the previous socket and
 * result, installs its own, and puts the saved ones back on return, so a wait started during
 * another wait hands the outer one its state back.
 */
#include "session/connection_wait.h"

#include <exception>

#include "common/cancel_control.h"
#include "common/event_wait.h"
#include "transport/socket_component.h"

namespace velmar {

// A null view is replaced by the headless one, so v_View is never null and view() can dereference
// it.
TfrWaitConexao::TfrWaitConexao(std::unique_ptr<TfrWaitConexaoView> view)
    : v_View(view ? std::move(view) : std::make_unique<TfrWaitConexaoHeadless>()) {}

void TfrWaitConexao::p_DefineResultado(const TSockets* sock, int resultado) {
  // A result for any socket other than the one being waited on is dropped, and with no wait
  // running f_EsperandoPor is false.
  if (f_EsperandoPor(sock)) v_Resultado = resultado;
}

void TfrWaitConexao::p_Parar() {
  if (v_Sockets) v_Resultado = c_EsperaCancelada;
}

int TfrWaitConexao::f_FazConexao(TSockets& sock, TBotaoCancelar* botao, bool segundoPlano,
                                 const std::atomic<bool>& cancela, t_Erro erro,
                                 const std::function<void(const std::string&)>& logEventos,
                                 int limiteMs) {
  const TSockets* anterior = v_Sockets;
  const int resultadoAnterior = v_Resultado;
  v_Sockets = &sock;
  // 0 means no outcome yet; the wait below ends only when this becomes non-zero or cancela is set.
  v_Resultado = 0;
  t_HabilitaBotao habilita(botao);
  const bool janela = !botao && !segundoPlano;
  if (janela) v_View->p_Mostra([this] { p_Parar(); });
  try {
    sock.SConnect();
  } catch (const std::exception& e) {
    // When the caller's error already holds a code, the exception text is appended in parentheses.
    // Otherwise code 999 is set and the text goes to the event log.
    if (erro.v_CodErroTcp != 0) {
      erro.v_MsgErroTcp += std::string(" (") + e.what() + ")";
    } else {
      erro.v_CodErroTcp = 999;
      erro.v_MsgErroTcp = e.what();
      if (logEventos) logEventos(std::string("f_FazConexao, exception: ") + e.what());
    }
  }
  int resultado;
  if (sock.Connected()) {
    resultado = c_EsperaOk;
  } else if (erro.v_CodErroTcp != 0) {
    resultado = c_EsperaFalhou;
  } else {
    // The wait is bounded by limiteMs. If cancela and a result arrive together, cancela wins; on
    // timeout the socket's own state decides.
    waitUntil([&] { return v_Resultado != 0 || cancela.load(); }, limiteMs);
    if (cancela.load()) resultado = c_EsperaCancelada;
    else if (v_Resultado != 0) resultado = v_Resultado;
    else resultado = sock.Connected() ? c_EsperaOk : c_EsperaFalhou;
  }
  if (janela) v_View->p_Esconde();
  v_Sockets = anterior;
  v_Resultado = resultadoAnterior;
  return resultado;
}

}  // namespace velmar
