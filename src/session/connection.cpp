// Opening, checking and closing the connections to the server.

#include <QCoreApplication>

#include <arpa/inet.h>

#include <array>
#include <exception>

#include "common/file_routines.h"
#include "common/program_launch.h"
#include "common/text_routines.h"
#include "config/client_configuration.h"
#include "config/script_state.h"
#include "session/cliente_engine.h"
#include "session/event_logs.h"
#include "session/server_list.h"
#include "common/event_wait.h"
#include "transport/auto_config_fetch.h"
#include "transport/host_lookup.h"
#include "transport/socket_component.h"
#include "transport/socks4_protocol.h"
#include "transport/system_proxy.h"
#include "transport/tcp_port.h"

namespace velmar {

// Builds the server and port pairs from the two texts and tries them in order, stopping at the
// first that connects. While an active script walks all servers or is retrying, only the pair at
// script.v_IdxServer is tried, once per run; an index at or past the list's end returns false
// without any attempt.
bool TfrCliente::f_TentaServidores(TSockets& sock, const std::string& servidores,
                                   TBotaoCancelar* botao, const std::string& portas) {
  const std::vector<t_ServidorPorta> lista = f_ListaServidores(servidores, portas);
  T_Script& script = *v_Ambiente.script;
  if (script.v_Ativo && (script.Execucao().v_TodosServidores || script.v_Retentativa)) {
    // The script walks the servers itself, one per run.
    const auto i = static_cast<std::size_t>(script.v_IdxServer);
    return i < lista.size() && f_IniciaConexao(sock, lista[i].v_Servidor, botao, lista[i].v_Porta);
  }
  for (const t_ServidorPorta& s : lista) {
    // f_IniciaConexao clears v_TcpCancela when it starts, but a cancelled wait sets it again
    // through p_CancelaConexaoEmAndamento, so a cancel during one server stops the remaining ones
    // here.
    if (transaction.v_TcpCancela) break;
    if (f_IniciaConexao(sock, s.v_Servidor, botao, s.v_Porta)) return true;
  }
  return false;
}

// The guard refuses a nested call while a loop runs; waits service the event loop, so another
// connect could otherwise start inside this one. The guard is cleared after the catch, so it is
// cleared on every return.
bool TfrCliente::f_LoopConectar(TSockets& v_Sockets, const std::string& v_Servidores,
                                TBotaoCancelar* v_BotaoCancelar, const std::string& v_Portas) {
  if (v_DentroLoopConexao) return false;
  v_DentroLoopConexao = true;
  bool conectado = false;
  try {
    const T_RegCfgCliente& cfg = v_RegCfgCliente();
    T_Script& script = *v_Ambiente.script;
    bool interfaceOk = false;
    // One mode: a direct connection, or dial-up entries each followed by the
    // servers, until a server answers or no entry is left.
    auto tenta = [&](bool discada, bool pararEmErros) {
      if (!discada) {
        interfaceOk = true;
        return f_TentaServidores(v_Sockets, v_Servidores, v_BotaoCancelar, v_Portas);
      }
      if (cfg.v_NomeRasDial.empty()) {
        v_Erro.v_CodErroTcp = 1;
        v_Erro.v_MsgErroTcp = "Nenhuma conexão dial-up configurada";
        return false;
      }
      const std::size_t qtdEntradas = static_cast<std::size_t>(f_QtdCampos(cfg.v_NomeRasDial, '|'));
      std::size_t entrada = 0;
      while (!transaction.v_TcpCancela && entrada < qtdEntradas && f_FazConexaoInterface(entrada, pararEmErros)) {
        interfaceOk = true;
        if (f_TentaServidores(v_Sockets, v_Servidores, v_BotaoCancelar, v_Portas)) return true;
      }
      return false;
    };
    const bool discada = cfg.v_TipoConexao == ConexaoDialUp;
    const bool interagir = script.Interagir() && v_Ambiente.janelaDiscagem;
    // The first mode may stop at a dial error for the user's choice only when someone can answer
    // and no alternative mode follows; with an alternative, stopping would deny it its turn. The
    // alternative runs only if the first failed and nothing was cancelled.
    conectado = tenta(discada, interagir && !cfg.v_ConexaoAlternativa);
    if (!conectado && cfg.v_ConexaoAlternativa && !transaction.v_TcpCancela) conectado = tenta(!discada, interagir);

    if (conectado) {
      v_Erro.v_TipoErroScript = c_ErroScriptTransacao;
      script.p_LimpaErro();
    } else {
      // If a line or direct path came up but no server answered, this is a connection error; if no
      // interface came up, it is a dialling error.
      v_Erro.v_TipoErroScript = interfaceOk ? c_ErroScriptConexao : c_ErroScriptDiscagem;
      if (interfaceOk && cfg.v_FinalizarRasDial) p_DesligaDialUp();
      if (cfg.v_AtivaCmdExecConexao && !f_Texto(cfg.v_CmdExecConexao).empty()) {
        // Run as an argument vector: the first word is the program, the
        // others its arguments; no shell sees the text.
        std::vector<std::string> argv;
        // The macro-expanded command is split into its space-separated words, the first being the
        // program. A nonzero result is marked as a script error when a script runs, and otherwise
        // shown.
        const std::string comando = v_Ambiente.config->f_ExpandeMacros(cfg.v_CmdExecConexao);
        for (int i = 1; i <= f_QtdCampos(comando, ' '); ++i) argv.push_back(f_Palavra(comando, i));
        const int erro = f_ExecutaPrograma(argv);
        if (erro != 0) {
          const std::string msg =
              std::to_string(erro) + " - Não conseguiu executar comando após conexão não ok ";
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

// The re-entry guard works as in f_LoopConectar. The control connection is told apart by address.
// Before logon its last server is forgotten, so a failed attempt leaves no reconnection target.
// Any open connection is then closed, its received bytes are dropped, and a recorded packet
// failure is cleared.
bool TfrCliente::f_IniciaConexao(TSockets& v_Sockets, const std::string& v_EndServidor,
                                 TBotaoCancelar* v_BotaoCancelar, const std::string& v_Porta) {
  if (v_DentroAbreConexao) return false;
  v_DentroAbreConexao = true;
  const bool principal = &v_Sockets == v_SockSincrono.get();
  T_RegCfgCliente& cfg = v_RegCfgCliente();
  T_Script& script = *v_Ambiente.script;
  bool conectado = false;
  try {
    if (principal && !session.v_Logado) {
      connection.v_UltimoServidor.clear();
      connection.v_UltimaPorta.clear();
      connection.v_UltimoProtTransp = pt_Nenhum;
    }
    timers.tmNomeMaquina.stop();
    if (v_Sockets.Connected()) p_FinalizaConexao(v_Sockets, false);
    v_Sockets.SClose();
    f_ListaRx(v_Sockets).p_Limpa();
    if (principal) v_FalhaPacote.reset();

    std::string servidor = v_EndServidor;
    std::string porta = v_Porta;
    // An automatic-configuration document may replace the given server and port, fetched through
    // its own proxy if one is found. When the configuration has no server yet, the obtained one is
    // stored, and the port too when that is also empty.
    if (v_Ambiente.config->f_UsaConfigAutomatica()) {
      // The document names the server; failures fall back to the given one.
      const auto log = [this](const std::string& l) { p_LogErros(l); };
      std::optional<ProxyServer> proxy;
      try {
        proxy = f_ProxyDaBuscaConfigAutomatica(cfg, cfg.v_Url, ProxyEnvironment::fromProcess());
      } catch (const ErroProxySistema& e) {
        log(e.what());
      }
      OpcoesBuscaDocumento opcoes;
      opcoes.cancelado = [this] { return transaction.v_TcpCancela.load(); };
      const ServidorConfigurado doc =
          f_ServidorConfigAutomatica(cfg.v_Url, proxy, {servidor, porta}, log, opcoes);
      servidor = doc.endereco;
      porta = doc.porta;
      if (cfg.v_Servidor.empty()) {
        cfg.v_Servidor = servidor;
        if (cfg.v_PortaTcp.empty()) cfg.v_PortaTcp = porta;
      }
    }

    // Error state and the cancel flag start clear for this attempt; every later failure below sets
    // them again.
    v_Erro.v_CodErroTcp = 0;
    v_Erro.v_MsgErroTcp.clear();
    v_Erro.v_ErroComm = false;
    transaction.v_TcpCancela = false;
    v_Erro.v_TipoErroScript = c_ErroScriptTransacao;
    script.p_LimpaErro();
    v_Sockets.setMaximumReceiveLength(static_cast<int>(kTamMaxBlocoRx));
    // Name resolution and the connect together take at most the reception
    // time-out.
    v_Sockets.setTimeout(f_TimeOutRxMs() / 1000);

    // HTTP transport is refused with code 1 and no socket is opened, so the attempt ends
    // unconnected.
    if (cfg.v_ProtTransp == pt_HTTP) {
      v_Erro.v_CodErroTcp = 1;
      v_Erro.v_MsgErroTcp = "Transporte HTTP ainda não disponível: configure a conexão direta ou por proxy socks4";
      p_LogErros(v_Erro.v_MsgErroTcp);
    } else {
      // Where the socket goes: the configured proxy, the system's SOCKS4
      // proxy for this server, or the server itself.
      std::optional<ProxyServer> socks;
      std::string endereco = servidor, portaSocket = porta;
      // Mode 1 sends the socket to the configured proxy and negotiates only when its type is
      // SOCKS4. Mode 2 asks the system for a "socks" proxy for this server. A non-SOCKS4 answer,
      // or a lookup error, is logged and the connection goes direct.
      if (cfg.v_UsarProxy == 1) {
        endereco = cfg.v_ServProxy;
        portaSocket = cfg.v_PortaProxy;
        if (cfg.v_TipoProxy == t_ProxySocks4) socks = ProxyServer{ProxyKind::Socks4, endereco, 0, {}, {}};
      } else if (cfg.v_UsarProxy == 2) {
        try {
          const auto sistema = f_ProxyDoSistema(ProxyEnvironment::fromProcess(), "socks", servidor,
                                                tcpPortFromText(porta));
          if (sistema && sistema->socks4()) {
            socks = sistema;
            endereco = sistema->host;
            portaSocket = std::to_string(sistema->port);
          } else if (sistema) {
            p_LogErros("Proxy do sistema não é socks4 (" + sistema->describe() + "): conexão direta");
          }
        } catch (const ErroProxySistema& e) {
          p_LogErros(e.what());
        }
      }
      v_Sockets.setIPAddr(endereco);
      v_Sockets.setPort(portaSocket);
      const bool segundoPlano = script.v_Ativo && script.Execucao().v_BackGround;
      const int r = v_WaitConexao.f_FazConexao(
          v_Sockets, v_BotaoCancelar, segundoPlano, transaction.v_TcpCancela, {v_Erro.v_CodErroTcp, v_Erro.v_MsgErroTcp},
          [this](const std::string& l) { p_LogEventos(l); }, f_TimeOutRxMs() + 5000);
      // A cancelled wait re-raises the cancel flag so the server loop stops. A proxy failure that
      // was not a cancel is prefixed with its code and "Proxy:" and shown. The socket is closed on
      // any failure, and also when the SOCKS4 proxy refuses to reach the real server.
      if (r != c_EsperaOk) {
        if (r == c_EsperaCancelada) p_CancelaConexaoEmAndamento();
        if (socks && r != c_EsperaCancelada) {
          v_Erro.v_MsgErroTcp = std::to_string(v_Erro.v_CodErroTcp) + " - Proxy: " + v_Erro.v_MsgErroTcp;
          p_Mostra(v_Erro.v_MsgErroTcp);
        }
        v_Sockets.SClose();
      } else if (socks && !f_NegociaSocks4(v_Sockets, servidor, porta, socks->user)) {
        v_Sockets.SClose();
      }
    }

    // Recorded even when the attempt failed.
    connection.v_ServidorConectado = servidor;
    p_AtualizaStatus();

    // On the control connection, the station identification must succeed or the connection is
    // closed, without logging off. Only then is the keep-alive interval set, from v_TempoPolling
    // or else 300000 ms, and the server, port and transport remembered for reconnection.
    if (principal && v_Sockets.Connected()) {
      if (f_AtualizaInformacoesEstacao(v_BotaoCancelar)) {
        timers.tmNomeMaquina.setInterval(cfg.v_TempoPolling > 0 ? cfg.v_TempoPolling : 300000);
        connection.v_UltimoServidor = servidor;
        connection.v_UltimaPorta = porta;
        connection.v_UltimoProtTransp = cfg.v_ProtTransp;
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
  // A failure still typed as a transaction error becomes a connection error; any other type
  // already set is kept.
  if (conectado) {
    v_Erro.v_TipoErroScript = c_ErroScriptTransacao;
    script.p_LimpaErro();
  } else if (v_Erro.v_TipoErroScript == c_ErroScriptTransacao) {
    v_Erro.v_TipoErroScript = c_ErroScriptConexao;
  }
  v_DentroAbreConexao = false;
  return conectado;
}

// An empty server goes out as "nenhum". A name that f_EnderecoIPv4 cannot read is resolved in the
// background for at most the reception time-out, or until cancelled. If it stays unresolved, the
// request becomes SOCKS4a carrying the name. The configured proxy user takes precedence over the
// system's.
bool TfrCliente::f_NegociaSocks4(TSockets& sock, const std::string& servidor, const std::string& porta,
                                 const std::string& usuarioSistema) {
  const T_RegCfgCliente& cfg = v_RegCfgCliente();
  const std::string destino = servidor.empty() ? "nenhum" : servidor;
  std::optional<std::uint32_t> ip = f_EnderecoIPv4(destino);
  if (!ip) {
    // Resolved in the background; a name this side cannot resolve goes to
    // the proxy as SOCKS4a.
    HostLookup lookup;
    bool pronto = false;
    lookup.start(destino, [&](int erro, in_addr endereco) {
      pronto = true;
      if (erro == 0) ip = ntohl(endereco.s_addr);
    });
    waitUntil([&] { return pronto || transaction.v_TcpCancela.load(); }, f_TimeOutRxMs());
  }
  const std::string usuario =
      f_UsuarioSocks4(cfg.v_UsuarioProxy.empty() ? usuarioSistema : cfg.v_UsuarioProxy);
  std::vector<std::uint8_t> pedido;
  try {
    const std::uint16_t portaDestino = f_PortaDestinoSocks4(porta);
    pedido = f_BytesPedidoSocks4(ip ? f_MontaPedidoSocks4(portaDestino, *ip, usuario)
                                    : f_MontaPedidoSocks4a(portaDestino, destino, usuario));
  } catch (const ErroPedidoSocks4& e) {
    // A request that cannot be built, for example from its port, fails with code 1 and is shown.
    v_Erro.v_CodErroTcp = 1;
    v_Erro.v_MsgErroTcp = e.what();
    p_Mostra(v_Erro.v_MsgErroTcp);
    return false;
  }

  t_ListaDadosRx& lista = f_ListaRx(sock);
  // While set, received bytes on this connection are kept raw instead of being framed as packets.
  // SSend reports the bytes sent through `enviado`; a short send raises the cancel flag, so the
  // wait below ends at once.
  v_NegociandoProxy = true;
  int enviado = static_cast<int>(pedido.size());
  sock.SSend(sock.SocketNumber(), reinterpret_cast<const char*>(pedido.data()), enviado);
  if (enviado != static_cast<int>(pedido.size())) transaction.v_TcpCancela = true;
  // The wait ends at a full reply, a cancel, a dropped connection, or the time-out. Fewer bytes
  // than a reply are still taken and judged by f_LeRespostaSocks4.
  waitUntil([&] { return lista.bytesWaiting() >= kSocks4TamResposta || transaction.v_TcpCancela || !sock.Connected(); },
            f_TimeOutRxMs());
  std::array<std::uint8_t, kSocks4TamResposta> bytes{};
  const std::size_t recebidos = std::min(lista.bytesWaiting(), bytes.size());
  lista.f_TiraExato(std::span(bytes.data(), recebidos));
  v_NegociandoProxy = false;
  const T_RespostaSocks4 resposta = f_LeRespostaSocks4(std::span(bytes.data(), recebidos));
  if (resposta.concedido()) {
    // Bytes after the reply belong to the server. On the control connection they are scheduled for
    // pre-reception, because no new data event will announce them.
    if (lista.f_HaDadosDisponiveis() && &sock == v_SockSincrono.get()) p_AgendaPreRecepcao();
    return true;
  }
  std::string msg = resposta.texto;
  // When nothing arrived because of a cancel that carries a connection error, that error replaces
  // the reply's text.
  if (recebidos == 0 && transaction.v_TcpCancela && v_Erro.v_CodErroTcp != 0)
    msg = std::to_string(v_Erro.v_CodErroTcp) + " - " + v_Erro.v_MsgErroTcp;
  v_Erro.v_CodErroTcp = 1;
  v_Erro.v_MsgErroTcp = msg;
  p_LogErros(msg);
  p_Mostra(msg);
  return false;
}

// With v_Desconecta the logon also ends, whether or not the socket was open. The inactivity timer
// stops and the dial-up line is hung up if configured. Closing the control connection also closes
// the transfer connection, stops the reception time-out and deletes the templates' control file.
// Marking the wait as failed ends any wait still pending on this socket.
void TfrCliente::p_FinalizaConexao(TSockets& v_Sockets, bool v_Desconecta) {
  try {
    const bool principal = &v_Sockets == v_SockSincrono.get();
    if (v_Sockets.Connected()) {
      v_Sockets.SClose();
      if (v_Desconecta) session.v_Logado = false;
    } else if (v_Desconecta) {
      session.v_Logado = false;
    }
    if (principal) {
      timers.tmTimeOutRx.stop();
      if (v_SockTxRx->Connected()) v_SockTxRx->SClose();
      if (!connection.v_NomeCtrlGabaritos.empty()) {
        std::error_code ec;
        std::filesystem::remove(connection.v_NomeCtrlGabaritos, ec);
      }
    }
    timers.tmNomeMaquina.stop();
    if (v_Desconecta) timers.tmDescInatividade.stop();
    if (v_Desconecta && v_RegCfgCliente().v_FinalizarRasDial) p_DesligaDialUp();
    p_AtualizaStatus();
    v_WaitConexao.p_DefineResultado(&v_Sockets, c_EsperaFalhou);
  } catch (const std::exception& e) {
    p_LogErros(std::string("p_FinalizaConexao:") + e.what());
    p_Beep();
  }
}

// Read by the connection waits and by the sender thread.
void TfrCliente::p_CancelaConexaoEmAndamento() { transaction.v_TcpCancela = true; }

void TfrCliente::p_VerificaConexaoPrincipal(TBotaoCancelar* v_BotaoCancelar) {
  // Pending socket events, such as a close, are handled first so Connected() below is current.
  QCoreApplication::processEvents();
  TSockets& sock = SockSincrono();
  const T_RegCfgCliente& cfg = v_RegCfgCliente();
  // A transport changed since the last identified connection forces a full disconnect and logoff.
  if (sock.Connected() && connection.v_UltimoProtTransp != pt_Nenhum && cfg.v_ProtTransp != connection.v_UltimoProtTransp) {
    connection.v_UltimoServidor.clear();
    session.v_Logado = false;
    p_FinalizaConexao(sock, true);
  }
  if (!sock.Connected()) {
    std::string servidores, portas;
    // A logged-on session goes back to the server that last identified. Otherwise, or when none is
    // remembered, it uses the logon's server or else the configured one.
    if (session.v_Logado) {
      servidores = connection.v_UltimoServidor;
      portas = connection.v_UltimaPorta;
    }
    if (servidores.empty()) {
      servidores = session.v_ServidorAt.empty() ? cfg.v_Servidor : session.v_ServidorAt;
      portas = cfg.v_PortaTcp;
    }
    if (f_LoopConectar(sock, servidores, v_BotaoCancelar, portas)) {
      // A re-logon is tried only when an earlier logon left a user, a context and the server's
      // answer. If it fails, the connection is closed but v_Logado is left as it was.
      const bool houveLogon = !session.v_RegLogonEnvia.v_CodUsr.empty() &&
                              !session.v_RegLogonEnvia.v_Contexto.empty() &&
                              !session.v_RegRespLogon.v_Usuario.empty();
      if (houveLogon && !f_ReexecutaLogin(v_BotaoCancelar)) p_FinalizaConexao(sock, false);
    }
  }
  p_AtualizaStatus();
}

}  // namespace velmar
