// Opening, checking and closing the connections to the server.

#include <QCoreApplication>

#include <exception>

#include "codecs/file_routines.h"
#include "codecs/program_launch.h"
#include "codecs/text_routines.h"
#include "config/client_configuration.h"
#include "config/script_state.h"
#include "engine/cliente_engine.h"
#include "engine/event_logs.h"
#include "engine/server_list.h"
#include "transport/socket_component.h"

namespace velmar {

bool TfrCliente::f_TentaServidores(TSockets& sock, const std::string& servidores,
                                   TBotaoCancelar* botao, const std::string& portas) {
  const std::vector<t_ServidorPorta> lista = f_ListaServidores(servidores, portas);
  T_Script& script = *v_Ambiente.script;
  // There, only the entry at v_IdxServer is tried, and an index past the end of the list gives
  // false. Otherwise entries are tried in list order until one connects or a cancel is seen.
  if (script.v_Ativo && (script.Execucao().v_TodosServidores || script.v_Retentativa)) {
    // The script walks the servers itself, one per run.
    const auto i = static_cast<std::size_t>(script.v_IdxServer);
    return i < lista.size() && f_IniciaConexao(sock, lista[i].v_Servidor, botao, lista[i].v_Porta);
  }
  for (const t_ServidorPorta& s : lista) {
    // f_IniciaConexao clears v_TcpCancela when it starts and sets it again when its wait is
    // cancelled. So only a cancel of the attempt just made stops this loop.
    if (v_TcpCancela) break;
    if (f_IniciaConexao(sock, s.v_Servidor, botao, s.v_Porta)) return true;
  }
  return false;
}

bool TfrCliente::f_LoopConectar(TSockets& v_Sockets, const std::string& v_Servidores,
                                TBotaoCancelar* v_BotaoCancelar, const std::string& v_Portas) {
  // A nested call returns false at once. The flag is reset after the catch, so an exception does
  // not leave the loop locked.
  if (v_DentroLoopConexao) return false;
  v_DentroLoopConexao = true;
  bool conectado = false;
  try {
    const T_RegCfgCliente& cfg = v_RegCfgCliente();
    bool interfaceOk = false;
    // Dial-up lines cannot be brought up on this workstation: that kind of
    // connection fails at its interface step, and the alternative mode (a
    // direct connection) is tried when configured.
    auto tenta = [&](bool discada) {
      if (discada) return false;
      interfaceOk = true;
      return f_TentaServidores(v_Sockets, v_Servidores, v_BotaoCancelar, v_Portas);
    };
    const bool discada = cfg.v_TipoConexao == ConexaoDialUp;
    conectado = tenta(discada);
    if (!conectado && cfg.v_ConexaoAlternativa && !v_TcpCancela) conectado = tenta(!discada);

    T_Script& script = *v_Ambiente.script;
    if (conectado) {
      v_Erro.v_TipoErroScript = c_ErroScriptTransacao;
      script.p_LimpaErro();
    } else {
      // A dial-up attempt fails before the interface step and leaves interfaceOk false. Example:
      // dial-up configured with the alternative on, and the direct try fails, gives
      // c_ErroScriptConexao; without the alternative, the kind is c_ErroScriptDiscagem.
      v_Erro.v_TipoErroScript = interfaceOk ? c_ErroScriptConexao : c_ErroScriptDiscagem;
      if (cfg.v_AtivaCmdExecConexao && !f_Texto(cfg.v_CmdExecConexao).empty()) {
        // Run as an argument vector: the first word is the program, the
        // others its arguments; no shell sees the text.
        std::vector<std::string> argv;
        // The command is macro-expanded first, then split at spaces, taking words 1 through the
        // field count.
        const std::string comando = v_Ambiente.config->f_ExpandeMacros(cfg.v_CmdExecConexao);
        for (int i = 1; i <= f_QtdCampos(comando, ' '); ++i) argv.push_back(f_Palavra(comando, i));
        const int erro = f_ExecutaPrograma(argv);
        if (erro != 0) {
          const std::string msg =
              std::to_string(erro) + " - Não conseguiu executar comando após conexão não ok ";
          // In a script run the failure is recorded silently with the current kind; otherwise it
          // is shown.
          if (script.v_Ativo) script.p_MarcaErro(msg, v_Erro.v_TipoErroScript);
          else p_Mostra(msg);
        }
      }
    }
  } catch (const std::exception& e) {
    p_LogErros(std::string("f_LoopAbreConexao:") + e.what());
    p_Beep();
    conectado = false;
  }
  v_DentroLoopConexao = false;
  return conectado;
}

bool TfrCliente::f_IniciaConexao(TSockets& v_Sockets, const std::string& v_EndServidor,
                                 TBotaoCancelar* v_BotaoCancelar, const std::string& v_Porta) {
  if (v_DentroAbreConexao) return false;
  v_DentroAbreConexao = true;
  // Only the synchronous socket is principal. It alone clears the remembered server, resets the
  // packet-failure state and updates the station information.
  const bool principal = &v_Sockets == v_SockSincrono.get();
  T_RegCfgCliente& cfg = v_RegCfgCliente();
  T_Script& script = *v_Ambiente.script;
  bool conectado = false;
  try {
    if (principal && !v_Logado) {
      v_UltimoServidor.clear();
      v_UltimaPorta.clear();
      v_UltimoProtTransp = pt_Nenhum;
    }
    v_tmNomeMaquina.stop();
    // Any open connection on this socket is finished first, keeping the logon, and its reception
    // list is emptied.
    if (v_Sockets.Connected()) p_FinalizaConexao(v_Sockets, false);
    v_Sockets.SClose();
    f_ListaRx(v_Sockets).p_Limpa();
    if (principal) v_FalhaPacote.reset();

    const std::string servidor = v_EndServidor;
    const std::string porta = v_Porta;

    v_Erro.v_CodErroTcp = 0;
    v_Erro.v_MsgErroTcp.clear();
    v_Erro.v_ErroComm = false;
    v_TcpCancela = false;
    v_Erro.v_TipoErroScript = c_ErroScriptTransacao;
    script.p_LimpaErro();
    v_Sockets.setMaximumReceiveLength(static_cast<int>(kTamMaxBlocoRx));
    // Name resolution and the connect together take at most the reception
    // time-out.
    v_Sockets.setTimeout(f_TimeOutRxMs() / 1000);

    // HTTP fails with code 1 without opening a socket; the end of the method then marks the
    // failure as a connection error.
    if (cfg.v_ProtTransp == pt_HTTP) {
      v_Erro.v_CodErroTcp = 1;
      v_Erro.v_MsgErroTcp = "Transporte HTTP ainda não disponível: configure a conexão direta ou por proxy socks4";
      p_LogErros(v_Erro.v_MsgErroTcp);
    } else {
      // With a proxy configured, the socket goes to the proxy's address and port, but the
      // requested server still becomes v_ServidorConectado.
      v_Sockets.setIPAddr(cfg.v_UsarProxy != 0 ? cfg.v_ServProxy : servidor);
      v_Sockets.setPort(cfg.v_UsarProxy != 0 ? cfg.v_PortaProxy : porta);
      // The wait allows 5000 ms more than the socket's own limit. With a reception time-out of
      // 30000 ms, the socket gets 30 s and the wait 35000 ms.
      const int r = v_WaitConexao.f_FazConexao(
          v_Sockets, v_BotaoCancelar, v_TcpCancela, {v_Erro.v_CodErroTcp, v_Erro.v_MsgErroTcp},
          [this](const std::string& l) { p_LogEventos(l); }, f_TimeOutRxMs() + 5000);
      if (r != c_EsperaOk) {
        if (r == c_EsperaCancelada) p_CancelaConexaoEmAndamento();
        v_Sockets.SClose();
      }
    }

    v_ServidorConectado = servidor;
    p_AtualizaStatus();

    if (principal && v_Sockets.Connected()) {
      if (f_AtualizaInformacoesEstacao(v_BotaoCancelar)) {
        // The polling interval is v_TempoPolling when positive, else 300000 ms. Server, port and
        // protocol are remembered only after the station update succeeds.
        v_tmNomeMaquina.setInterval(cfg.v_TempoPolling > 0 ? cfg.v_TempoPolling : 300000);
        v_UltimoServidor = servidor;
        v_UltimaPorta = porta;
        v_UltimoProtTransp = cfg.v_ProtTransp;
      } else {
        p_LogErros("Erro ao atualizar informacoes estação:" + std::to_string(v_Erro.v_CodErroTcp) +
                   " - " + v_Erro.v_MsgErroTcp);
        p_FinalizaConexao(v_Sockets, false);
      }
    }
    conectado = v_Sockets.Connected();
  } catch (const std::exception& e) {
    p_LogErros(std::string("f_IniciaConexao:") + e.what());
    conectado = false;
  }
  if (conectado) {
    v_Erro.v_TipoErroScript = c_ErroScriptTransacao;
    script.p_LimpaErro();
  } else if (v_Erro.v_TipoErroScript == c_ErroScriptTransacao) {
    v_Erro.v_TipoErroScript = c_ErroScriptConexao;
  }
  v_DentroAbreConexao = false;
  return conectado;
}

// With v_Desconecta false the socket closes but v_Logado stays, so p_VerificaConexaoPrincipal
// reconnects to the remembered server. With true, the logon is dropped and the inactivity timer
// stops.
void TfrCliente::p_FinalizaConexao(TSockets& v_Sockets, bool v_Desconecta) {
  try {
    const bool principal = &v_Sockets == v_SockSincrono.get();
    if (v_Sockets.Connected()) {
      v_Sockets.SClose();
      if (v_Desconecta) v_Logado = false;
    } else if (v_Desconecta) {
      v_Logado = false;
    }
    // Finishing the principal socket also stops the reception time-out, closes v_SockTxRx and
    // deletes the file named in v_NomeCtrlGabaritos, ignoring removal errors.
    if (principal) {
      v_tmTimeOutRx.stop();
      if (v_SockTxRx->Connected()) v_SockTxRx->SClose();
      if (!v_NomeCtrlGabaritos.empty()) {
        std::error_code ec;
        std::filesystem::remove(v_NomeCtrlGabaritos, ec);
      }
    }
    v_tmNomeMaquina.stop();
    if (v_Desconecta) v_tmDescInatividade.stop();
    p_AtualizaStatus();
    v_WaitConexao.p_DefineResultado(&v_Sockets, c_EsperaFalhou);
  } catch (const std::exception& e) {
    p_LogErros(std::string("p_FinalizaConexao:") + e.what());
    p_Beep();
  }
}

void TfrCliente::p_CancelaConexaoEmAndamento() { v_TcpCancela = true; }

void TfrCliente::p_VerificaConexaoPrincipal(TBotaoCancelar* v_BotaoCancelar) {
  QCoreApplication::processEvents();
  TSockets& sock = SockSincrono();
  const T_RegCfgCliente& cfg = v_RegCfgCliente();
  // A connection opened with a transport protocol other than the one now configured is dropped
  // with its logon, so it reopens with the new protocol.
  if (sock.Connected() && v_UltimoProtTransp != pt_Nenhum && cfg.v_ProtTransp != v_UltimoProtTransp) {
    v_UltimoServidor.clear();
    v_Logado = false;
    p_FinalizaConexao(sock, true);
  }
  if (!sock.Connected()) {
    std::string servidores, portas;
    // A logged-on session reconnects to the last server and port. Otherwise, or when none is
    // remembered, it uses v_ServidorAt or the configured servers with the configured ports.
    if (v_Logado) {
      servidores = v_UltimoServidor;
      portas = v_UltimaPorta;
    }
    if (servidores.empty()) {
      servidores = v_ServidorAt.empty() ? cfg.v_Servidor : v_ServidorAt;
      portas = cfg.v_PortaTcp;
    }
    if (f_LoopConectar(sock, servidores, v_BotaoCancelar, portas)) {
      // Logon is redone only when earlier logon data were sent and answered. If it fails, the new
      // connection is closed but v_Logado is kept.
      const bool houveLogon = !v_RegLogonEnvia.v_CodUsr.empty() &&
                              !v_RegLogonEnvia.v_Contexto.empty() &&
                              !v_RegRespLogon.v_Usuario.empty();
      if (houveLogon && !f_ReexecutaLogin(v_BotaoCancelar)) p_FinalizaConexao(sock, false);
    }
  }
  p_AtualizaStatus();
}

}  // namespace velmar
