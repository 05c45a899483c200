// Station identification (2053 on the control connection, 2083 on the
// transfer connection): tells the server who this workstation is, keeps the
// session alive, and learns the server's identification.

#include <unistd.h>

#include <climits>

#include "session/cliente_engine.h"
#include "transport/socket_component.h"

namespace velmar {
namespace {

std::string nomeDaMaquina() {
  char nome[HOST_NAME_MAX + 1] = {};
  // Passing one byte less than the buffer leaves its last zero byte in place, so the name stays
  // terminated even when cut. A failing call gives an empty name.
  if (::gethostname(nome, sizeof nome - 1) != 0) return {};
  return nome;
}

}  // namespace

bool TfrCliente::f_AtualizaInformacoesSobreConexao(TSockets& v_Sockets, T_InfoMaquina& v_InfoMaquina,
                                                   TBotaoCancelar* v_BotaoCancelar) {
  T_InfoMaquina info;
  info.v_NomeMaquina = v_Ambiente.nomeMaquina.empty() ? nomeDaMaquina() : v_Ambiente.nomeMaquina;
  info.v_CodUser = v_RegRespLogon.v_Usuario;
  info.v_Login = v_RegRespLogon.v_LoginAlternativo;
  // The server socket id from the last identification is sent back; f_AtualizaInformacoesEstacao
  // keeps it across its reset for this reason.
  info.v_SocketConexaoServidor = v_IdServidor.v_SocketConexaoServidor;
  info.v_VersaoProgRemoto = v_Ambiente.versaoPrograma;
  info.v_Apontador = 255;
  info.v_SessaoCript = true;
  const T_RegTransacao tx = makeTransacao(c_TipoRegPedido, info);
  auto rx = std::make_unique<T_RegTransacao>();
  // The code follows the socket: SockSincrono identifies the machine, and any other socket
  // initialises the secondary connection.
  const TransactionCode code = &v_Sockets == &SockSincrono() ? TransactionCode::IdentificaMaquina
                                                             : TransactionCode::InicializaConexaoSecundaria;
  p_ExecutaTransacao(v_Sockets, code, v_BotaoCancelar, *rx, tx);
  // An error answer fills v_Erro and leaves v_InfoMaquina untouched.
  if (rx->v_TipoReg == c_TipoRegErro) {
    const T_RegErro erro = payloadAs<T_RegErro>(*rx);
    v_Erro.v_CodErroTcp = erro.v_CodErro;
    v_Erro.v_MsgErroTcp = erro.v_Descricao;
    return false;
  }
  v_InfoMaquina = payloadAs<T_InfoMaquina>(*rx);
  return true;
}

bool TfrCliente::f_AtualizaInformacoesEstacao(TBotaoCancelar* v_BotaoCancelar) {
  // The timer stays stopped during the exchange and is started again below only while the control
  // connection is up.
  v_tmNomeMaquina.stop();
  const std::int32_t anterior = v_IdServidor.v_SocketConexaoServidor;
  v_IdServidor = T_InfoMaquina{};
  v_IdServidor.v_SocketConexaoServidor = anterior;
  T_InfoMaquina resposta;
  const bool ok = f_AtualizaInformacoesSobreConexao(SockSincrono(), resposta, v_BotaoCancelar);
  // A failure clears the server identification entirely, including the kept socket id.
  v_IdServidor = ok ? resposta : T_InfoMaquina{};
  const int polling = v_RegCfgCliente().v_TempoPolling;
  // Only a success changes the interval: to the configured polling time, or to 300000 when that is
  // zero or negative. After a failure, a connection that is still open restarts the timer with its
  // old interval.
  if (ok) v_tmNomeMaquina.setInterval(polling > 0 ? polling : 300000);
  if (SockSincrono().Connected()) v_tmNomeMaquina.start();
  p_AtualizaStatus();
  return ok;
}

}  // namespace velmar
