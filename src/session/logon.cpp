// Logon, re-logon and password change.

#include "common/message_box.h"
#include "config/client_configuration.h"
#include "config/script_state.h"
#include "session/cliente_engine.h"
#include "session/logon_request.h"
#include "transport/socket_component.h"

namespace velmar {

// Clears the user record and both group trees, so nothing from the previous logon remains if the
// new one fails.
void TfrCliente::p_LimpaInfoUserGrupos() {
  v_RegUserFull = T_RegUserFullPas{};
  v_RegNodeGrupoPermissoes = T_RegNodeGrupo{};
  v_RegNodeGrupoProdutos = T_RegNodeGrupo{};
}

bool TfrCliente::f_LogonOk() {
  if (!v_Logado) p_Mostra("Necessário estar conectado/logado para utilizar esta função!");
  return v_Logado;
}

// Closes the synchronous socket when it is connected and the configured server, port or transport
// protocol differs from the last ones recorded.
void TfrCliente::p_FechaSeServidorMudou() {
  const T_RegCfgCliente& cfg = v_RegCfgCliente();
  if (SockSincrono().Connected() &&
      (cfg.v_Servidor != v_UltimoServidor || cfg.v_PortaTcp != v_UltimaPorta ||
       cfg.v_ProtTransp != v_UltimoProtTransp))
    p_FinalizaConexao(SockSincrono(), cfg.v_DescTrocServ);
}

// Shows and logs the server's error through the reporter, and leaves the session logged off.
void TfrCliente::p_TrataErroLogon(const T_RegTransacao& rx) {
  const ErrorValue erro = f_ErroResposta(rx);
  v_Reporter.p_TrataErroEx(erro, "", true);
  v_Logado = false;
}

void TfrCliente::p_AceitaRespostaLogon(const T_RegTransacao& rx) {
  v_Ambiente.script->p_LimpaErro();
  v_RegRespLogon = payloadAs<T_RespLogonOk>(rx);
  // A response without a user name falls back to the user code sent in the logon.
  if (v_RegRespLogon.v_Usuario.empty()) v_RegRespLogon.v_Usuario = v_RegLogonEnvia.v_CodUsr;
  // The fragment limit is passed through keptFragmentLimit before it is kept and written to the
  // configuration for the current context.
  v_RegRespLogon.v_LimiteTamArqFragmentar = keptFragmentLimit(v_RegRespLogon.v_LimiteTamArqFragmentar);
  ConfiguracaoCliente& config = *v_Ambiente.config;
  config.p_GravaLimiteFragmentar(config.v_RegCfgCliente.v_Contexto,
                                 v_RegRespLogon.v_LimiteTamArqFragmentar);
  v_Logado = true;
}

void TfrCliente::p_ExecutaLogon(const std::string& v_CodUsr, const std::string& v_Senha,
                                TBotaoCancelar* v_BotaoCancelar,
                                const std::string& v_TextoContexto) {
  ConfiguracaoCliente& config = *v_Ambiente.config;
  T_Script& script = *v_Ambiente.script;
  // Server settings for the context are read first, so p_FechaSeServidorMudou compares against
  // them and closes a socket open to another server before the request goes out.
  config.p_LerConfigServidor(v_TextoContexto);
  p_FechaSeServidorMudou();

  p_LimpaInfoUserGrupos();
  // v_RegLogonEnvia is kept so f_ReexecutaLogin can resend the same logon without asking for the
  // credentials again.
  v_RegLogonEnvia = f_MontaRegLogon(v_CodUsr, v_Senha, v_TextoContexto, v_Ambiente.nomeModulo);
  v_ServidorAt = f_LeTextoContexto(v_TextoContexto).v_ServidorAt;

  const T_RegTransacao tx = makeTransacao(c_TipoRegPedido, v_RegLogonEnvia);
  auto rx = std::make_unique<T_RegTransacao>();
  p_ExecutaTransacao(SockSincrono(), TransactionCode::LogonUsuario, v_BotaoCancelar, *rx, tx);
  if (v_Ambiente.trazerParaFrente) v_Ambiente.trazerParaFrente();

  // A failed logon clears v_ContextoConectado; a successful one records this context.
  if (rx->v_TipoReg == c_TipoRegErro) {
    v_ContextoConectado.clear();
    p_TrataErroLogon(*rx);
  } else {
    p_AceitaRespostaLogon(*rx);
    v_ContextoConectado = v_TextoContexto;
    // "Identificação Ok!" is skipped when v_IdParam is set, and v_IdParam is reset afterwards
    // whether the logon succeeded or not.
    if (config.v_RegCfgCliente.v_MostrarLogonOk && !script.v_IdParam)
      p_Mostra("Identificação Ok!");
  }
  script.v_IdParam = false;
}

// Resends the stored logon record after clearing user data and the previous response, and returns
// false once an error is reported. Unlike p_ExecutaLogon, it neither re-reads server settings nor
// touches v_ContextoConectado.
bool TfrCliente::f_ReexecutaLogin(TBotaoCancelar* v_BotaoCancelar) {
  p_LimpaInfoUserGrupos();
  v_RegRespLogon = T_RespLogonOk{};
  const T_RegTransacao tx = makeTransacao(c_TipoRegPedido, v_RegLogonEnvia);
  auto rx = std::make_unique<T_RegTransacao>();
  p_ExecutaTransacao(SockSincrono(), TransactionCode::LogonUsuario, v_BotaoCancelar, *rx, tx);
  if (rx->v_TipoReg == c_TipoRegErro) {
    p_TrataErroLogon(*rx);
    return false;
  }
  p_AceitaRespostaLogon(*rx);
  return true;
}

t_ResultadoAlteraSenha TfrCliente::f_AlteraSenha(const std::string& v_CodUsr,
                                                 const std::string& v_SenhaAtual,
                                                 const std::string& v_SenhaNova,
                                                 const std::string& v_Confirmacao,
                                                 const std::string& v_TextoContexto,
                                                 TBotaoCancelar* v_BotaoCancelar) {
  // The confirmation mismatch is checked before a user code that is empty or only blanks and tabs.
  // Either check shows a message, and nothing is sent.
  if (v_SenhaNova != v_Confirmacao) {
    p_Mostra("Confirme nova senha!");
    return t_ResultadoAlteraSenha::ConfirmacaoDifere;
  }
  if (v_CodUsr.find_first_not_of(" \t") == std::string::npos) {
    p_Mostra("Informe código do Usuário!");
    return t_ResultadoAlteraSenha::UsuarioVazio;
  }
  p_FechaSeServidorMudou();
  v_RegAltSenha = f_MontaRegAltSenha(v_CodUsr, v_SenhaAtual, v_SenhaNova, v_TextoContexto);
  // When not logged on, a logon is tried with the current password. If it fails, the change
  // request is never sent.
  if (!v_Logado) {
    p_ExecutaLogon(v_CodUsr, v_SenhaAtual, v_BotaoCancelar, v_TextoContexto);
    if (!v_Logado) return t_ResultadoAlteraSenha::LogonFalhou;
  }
  const T_RegTransacao tx = makeTransacao(c_TipoRegPedido, v_RegAltSenha);
  auto rx = std::make_unique<T_RegTransacao>();
  p_ExecutaTransacao(SockSincrono(), TransactionCode::AlteraSenha, v_BotaoCancelar, *rx, tx);
  // A server error here is reported, but v_Logado stays as it was, unlike a logon error.
  if (rx->v_TipoReg == c_TipoRegErro) {
    v_Reporter.p_TrataErroEx(f_ErroResposta(*rx), "", true);
    return t_ResultadoAlteraSenha::Erro;
  }
  p_Mostra("Alteração de Senha Ok!");
  return t_ResultadoAlteraSenha::Ok;
}

}  // namespace velmar
