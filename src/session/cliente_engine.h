#pragma once
// TfrCliente: the session engine, the one object that talks to the server.
// It lives on the thread of the Qt event loop (the main thread); socket
// events, timers and every operation run there, and its waits service that
// loop, so they may nest. Only the sender thread (TTrataFilaTx) writes to the
// sockets from elsewhere.
//
// Its edge returns errors as values: an operation that fails leaves an "E"
// record (T_RegErro) in the answer it returns, whether the server sent it or
// the engine built it.

#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>

#include "config/config_record.h"
#include "session/async_dispatch.h"
#include "wire/directory_records.h"
#include "session/error_reporting.h"
#include "wire/packet_framer.h"
#include "wire/packet_records.h"
#include "wire/pre_received_packets.h"
#include "wire/transfer_records.h"
#include "wire/received_blocks.h"
#include "wire/session_records.h"
#include "session/connection_wait.h"
#include "session/transaction_request.h"
#include "session/transfer_services.h"

namespace velmar {

class ConfiguracaoCliente;
class EventLogs;
class MessagePresenter;
class T_Script;
class TBotaoCancelar;
class TConexaoRas;
class TDialUpService;
class TSockets;
class TTrataFilaTx;
struct t_ItemFilaTx;

// What the engine needs from the program around it.
struct TfrClienteAmbiente {
  ConfiguracaoCliente* config = nullptr;
  T_Script* script = nullptr;
  EventLogs* logs = nullptr;
  // The presenter current when a message is shown.
  std::function<MessagePresenter&()> presenter;
  // The wait window's view; headless when none.
  std::unique_ptr<TfrWaitConexaoView> janelaEspera;
  std::function<void()> beep;
  // Brings the program's window to the front (after a logon).
  std::function<void()> trazerParaFrente;
  // The program file's name without folder and extension (sent at logon).
  std::string nomeModulo = "VelmarCl";
  TArrayVersion versaoPrograma{};
  // The computer name sent in the station identification; the host name
  // when empty.
  std::string nomeMaquina;
  // The workstation's dial-up service; when null the station cannot dial
  // (every dial-up connection fails at its interface step).
  TDialUpService* servicoDialUp = nullptr;
  // A dial-up progress window shows the attempts and has the cancel and
  // redial buttons. Only then may a dial stop at its last error for the
  // user's choice; headless, nobody could answer.
  bool janelaDiscagem = false;
};

// Results of TfrCliente::f_AlteraSenha, which the password dialog turns into
// its focus and closing.
enum class t_ResultadoAlteraSenha {
  Ok,                   // "Alteração de Senha Ok!" shown; the dialog closes with OK
  ConfirmacaoDifere,    // "Confirme nova senha!" shown; focus on the new password
  UsuarioVazio,         // "Informe código do Usuário!" shown; focus on the user
  LogonFalhou,          // the logon with the current password failed (reported)
  Erro,                 // the server refused the change (reported)
};

class TfrCliente;

// A transaction whose procedure goes beyond one request and one answer (the
// file transmission and reception). The layers above the session install
// them; the executor runs the one installed for a code in place of the plain
// exchange, handing it the request.
using t_ProcedimentoCompleto = std::function<void(TfrCliente&, TransactionRequest&)>;

// Where the control connection goes and who answered there.
struct ConnectionState {
  // Server, port and transport of the last connection whose station
  // identification succeeded; a logged-on session reconnects there.
  std::string v_UltimoServidor, v_UltimaPorta;
  std::uint8_t v_UltimoProtTransp = pt_Nenhum;
  std::string v_ServidorConectado;  // the server of the last connection attempt
  T_InfoMaquina v_IdServidor;       // the server's identification
  std::string v_NomeCtrlGabaritos;  // the templates' control file of this connection
};

// The logon: what was sent, what the server answered, and what other
// features fetch about the user.
struct SessionState {
  bool v_Logado = false;
  // The logon dialog is open: the keep-alive identification waits.
  bool v_Identificando = false;
  T_RegLogon v_RegLogonEnvia;  // its v_CodRestart names a transfer while one runs
  T_RespLogonOk v_RegRespLogon;
  std::string v_ContextoConectado;
  std::string v_ServidorAt;
  T_RegAltSenha v_RegAltSenha;
  // Fetched on demand; zeroed at every logon.
  T_RegUserFullPas v_RegUserFull;
  T_RegNodeGrupo v_RegNodeGrupoPermissoes;
  T_RegNodeGrupo v_RegNodeGrupoProdutos;
};

// The execution in progress and what the last one left.
struct TransactionState {
  // An execution runs; saved and restored around each, as they nest.
  // Callers from the user interface refuse a command while it is set
  // (f_PodeIniciarComando).
  bool v_ExecutandoTransacao = false;
  bool v_MostrarProgresso = true;  // progress windows and messages are shown
  int v_CodUltimoErro = 0;         // code of the last "E" answer
  int v_Passo = 0;                 // step of the running procedure, reported with an exception
  std::uint16_t v_TamElemento = 0;
  // Cancel what waits on the connections; read by the sender thread.
  std::atomic<bool> v_TcpCancela{false};
  // An upload queues its blocks: one waits at most.
  std::atomic<bool> v_FazendoUpload{false};
};

// The engine's timers; tests may shorten their intervals.
struct EngineTimers {
  QTimer tmTimeOutRx;        // no answer in time
  QTimer tmDescInatividade;  // an idle dial-up line is hung up
  QTimer tmNomeMaquina;      // the keep-alive station identification
};

// What the program around the engine is told.
struct EngineHooks {
  std::function<void()> v_P_AtualizaStatusConexao;
  // Started when a connection closes (set by the main window).
  std::function<void()> v_PtTmFechaConexao;
};

// Observers of the executor (a session controller): told when an execution
// starts and when it ends, nested executions included; the end comes with
// the answer (an "E" record on failure). Either may be empty.
struct TransactionHooks {
  std::function<void(TransactionCode code)> started;
  std::function<void(TransactionCode code, const T_RegTransacao& answer)> ended;
};

class TfrCliente {
 public:
  explicit TfrCliente(TfrClienteAmbiente ambiente);
  ~TfrCliente();
  TfrCliente(const TfrCliente&) = delete;
  TfrCliente& operator=(const TfrCliente&) = delete;

  // ---- State ----
  ConnectionState connection;
  SessionState session;
  TransactionState transaction;
  EngineTimers timers;
  EngineHooks hooks;
  TransactionHooks transactionHooks;
  EngineErrorState v_Erro;  // v_ErroComm, v_CodErroTcp, v_MsgErroTcp, v_TipoErroScript
  TransferSettings transferSettings;
  TransferResults lastTransfer;

  // ---- Connections, configuration, messages ----
  TSockets& SockSincrono() { return *v_SockSincrono; }
  TSockets& SockTxRx() { return *v_SockTxRx; }
  T_RegCfgCliente& v_RegCfgCliente();
  ConfiguracaoCliente& config() { return *v_Ambiente.config; }
  T_Script& script() { return *v_Ambiente.script; }
  const EventLogs& logs() const { return *v_Ambiente.logs; }
  const ErrorReporter& reporter() const { return v_Reporter; }
  // The presenter current now (questions of the procedures).
  MessagePresenter& presenter() const;
  // What the file transfer uses of the engine.
  TransferServices& transferServices();

  // ---- Packets (framing, queues, dispatch) ----
  bool f_TransmitePacote(TSockets& v_Sockets, T_Pacote& v_Pacote, std::int64_t v_TamCorpoAdicional64);
  bool f_PoeNaFilaTransmitir(TSockets& v_Sockets, std::span<const std::uint8_t> v_Buffer,
                             std::int64_t v_TamCorpoAdicional64);
  bool f_FilaTxVazia() const;
  t_ListaDadosRx& f_ListaRx(const TSockets& v_Sockets);
  bool f_HaDadosDisponiveis(const TSockets& v_Sockets) { return f_ListaRx(v_Sockets).f_HaDadosDisponiveis(); }
  void p_LimpaListaRx(const TSockets& v_Sockets) { f_ListaRx(v_Sockets).p_Limpa(); }
  t_PacotesPreRecebidos& v_ListaDePacotesPreRecebidos() { return v_PreRecebidos; }
  t_DespachoAssincrono& TrataPacoteRecebidoTrAssinc() { return v_Despacho; }

  // ---- Connection establishment ----
  bool f_LoopConectar(TSockets& v_Sockets, const std::string& v_Servidores,
                      TBotaoCancelar* v_BotaoCancelar, const std::string& v_Portas);
  bool f_IniciaConexao(TSockets& v_Sockets, const std::string& v_EndServidor,
                       TBotaoCancelar* v_BotaoCancelar, const std::string& v_Porta);
  void p_VerificaConexaoPrincipal(TBotaoCancelar* v_BotaoCancelar);
  void p_FinalizaConexao(TSockets& v_Sockets, bool v_Desconecta);
  void p_CancelaConexaoEmAndamento();
  bool f_AtualizaInformacoesEstacao(TBotaoCancelar* v_BotaoCancelar);
  bool f_AtualizaInformacoesSobreConexao(TSockets& v_Sockets, T_InfoMaquina& v_InfoMaquina,
                                         TBotaoCancelar* v_BotaoCancelar);
  TfrWaitConexao& frWaitConexao() { return v_WaitConexao; }
  // The dial-up line this engine brings up and hangs up.
  TConexaoRas& ConexaoRas() { return *v_ConexaoRas; }

  // ---- Logon ----
  // The logon with what the user typed; `v_TextoContexto` is the context
  // text as typed ("ctx", "ctx@server", "ctx:..."). session.v_Logado tells
  // the outcome.
  void p_ExecutaLogon(const std::string& v_CodUsr, const std::string& v_Senha,
                      TBotaoCancelar* v_BotaoCancelar, const std::string& v_TextoContexto);
  bool f_ReexecutaLogin(TBotaoCancelar* v_BotaoCancelar);
  // session.v_Logado; when false shows "Necessário estar conectado/logado
  // para utilizar esta função!".
  bool f_LogonOk();
  void p_LimpaInfoUserGrupos();
  // The password change of the password dialog's OK button.
  t_ResultadoAlteraSenha f_AlteraSenha(const std::string& v_CodUsr, const std::string& v_SenhaAtual,
                                       const std::string& v_SenhaNova,
                                       const std::string& v_Confirmacao,
                                       const std::string& v_TextoContexto,
                                       TBotaoCancelar* v_BotaoCancelar);

  // ---- Transactions ----
  // The executor: makes sure the control connection is up, runs the
  // procedure installed for the request's code or else one exchange, and
  // leaves the answer (or an "E" record) in v_Pedido.v_RegRx. Executions
  // nest.
  void p_ExecutaTransacaoCompletaEx(TransactionRequest& v_Pedido);
  // An ordinary transaction: one request and one answer on `v_Sockets`.
  void p_ExecutaTransacao(TSockets& v_Sockets, TransactionCode v_CodTransacao, TBotaoCancelar* v_BotaoCancelar,
                          T_RegTransacao& v_RegRx, const T_RegTransacao& v_RegTx);
  // Installs the procedure the executor runs for `v_CodTransacao`.
  void p_InstalaProcedimento(TransactionCode v_CodTransacao, t_ProcedimentoCompleto v_Procedimento);
  // One step of a procedure: the request with the record type `tipoReg`
  // and its answer, with the automatic reconnection and re-logon (at most
  // one resend).
  void p_Troca(TSockets& sock, TransactionCode code, char tipoReg, std::int64_t extra, TBotaoCancelar* botao,
               T_RegTransacao& rx, const T_RegTransacao& tx);
  // Cancels the running file transfer (its "Cancelar" button), or else what
  // waits on the connections.
  void p_InterrompeTransacao();
  // False, with a beep, while a transaction runs.
  bool f_PodeIniciarComando();

  // Bytes that may wait unconsumed on one connection before reading from it
  // pauses; reading resumes below half of it.
  static constexpr std::size_t kLimiteBytesEsperando = 256 * 1024;

 private:
  class TransferPort;

  void p_Beep() const;
  void p_AtualizaStatus() const;
  void p_LogEventos(const std::string& text) const;
  void p_LogErros(const std::string& text) const;
  void p_Mostra(const std::string& text) const;  // information box, when the user may be told
  int f_TimeOutRxMs() const;
  void p_ArmaTimeOutRx();
  void p_ReiniciaInatividade();
  ErrorValue f_ErroPacote() const;

  // Socket events (both connections).
  void SockDataAvailable(TSockets& sender, std::string_view bytes);
  void SockSessionConnected(TSockets& sender, int socket);
  void SockSessionClosed(TSockets& sender, int socket);
  void SockErrorOccurred(TSockets& sender, int socket, int error, const std::string& msg);
  void p_AgendaPreRecepcao();
  void tmPreRecebePacoteTimer();
  void p_RetomaLeitura(TSockets& sock);
  void p_FalhaEnquadramento(TSockets& sock, const t_Corte& corte);
  bool f_TransmiteBufferAgora(const t_ItemFilaTx& item);
  bool f_FilaTxOciosa() const;

  // Connection steps.
  // Brings up the dial-up entries from `v_Entrada` on, in order, until one
  // is up; `v_Entrada` then names the entry after it (the next attempt of
  // the same loop continues there).
  bool f_FazConexaoInterface(std::size_t& v_Entrada, bool v_PararEmErros);
  void p_DesligaDialUp();
  bool f_TentaServidores(TSockets& sock, const std::string& servidores, TBotaoCancelar* botao,
                         const std::string& portas);
  // On a connection open to a SOCKS4 proxy: asks it for servidor:porta.
  // `usuarioSistema`: the user the system's proxy setting names, if any.
  bool f_NegociaSocks4(TSockets& sock, const std::string& servidor, const std::string& porta,
                       const std::string& usuarioSistema);

  // Logon steps.
  void p_AceitaRespostaLogon(const T_RegTransacao& rx);
  void p_TrataErroLogon(const T_RegTransacao& rx);
  void p_FechaSeServidorMudou();

  // Transaction steps.
  void p_TrocaUmaVez(TSockets& sock, TransactionCode code, char tipoReg, std::int64_t extra,
                     T_RegTransacao& rx, const T_RegTransacao& tx);

  TfrClienteAmbiente v_Ambiente;
  ErrorReporter v_Reporter;
  std::unique_ptr<TSockets> v_SockSincrono;
  std::unique_ptr<TSockets> v_SockTxRx;
  t_ListaDadosRx v_ListaRxPrinc;
  t_ListaDadosRx v_ListaRxArq;
  t_PacotesPreRecebidos v_PreRecebidos;
  t_DespachoAssincrono v_Despacho;
  TfrWaitConexao v_WaitConexao;
  std::unique_ptr<TDialUpService> v_DialUpIndisponivel;  // when the program gives no service
  std::unique_ptr<TConexaoRas> v_ConexaoRas;
  std::unique_ptr<QObject> v_Contexto;  // receives work posted by the sender thread

  bool v_PreRecebendoPacote = false;
  bool v_PreRecepcaoAgendada = false;
  bool v_NegociandoProxy = false;  // the proxy's reply is read raw, not as packets
  bool v_DentroLoopConexao = false;
  bool v_DentroAbreConexao = false;
  bool v_TratandoErro = false;
  RunningTransfer* v_TransfAtual = nullptr;
  // A packet that could not be read closed the control connection.
  std::optional<t_Corte> v_FalhaPacote;
  std::map<TransactionCode, t_ProcedimentoCompleto> v_Procedimentos;
  std::unique_ptr<TransferPort> v_PortaTransferencia;

  // Last: the thread ends before anything it uses goes away.
  std::unique_ptr<TTrataFilaTx> v_TrataFilaTx;
};

}  // namespace velmar
