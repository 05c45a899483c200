/*
 * Implements TransferServices by forwarding each operation to the owning TfrCliente.
 * Control-connection operations act on SockSincrono and on the packets kept in v_PreRecebidos,
 * keyed by the wire code. Transfer-connection operations act on SockTxRx, its received-byte list
 * v_ListaRxArq and the engine's transmit queue. The only state of its own is the time of the last
 * identification made from serviceLongWork.
 */
#include "session/transfer_port.h"

#include <QCoreApplication>

#include <chrono>

#include "config/client_configuration.h"
#include "config/script_state.h"
#include "transport/socket_component.h"

namespace velmar {

// The accessors from here to results return the engine's own objects, so changes made through them
// act on the engine.
ConfiguracaoCliente& TfrCliente::TransferPort::config() { return v_Cliente.config(); }
const EventLogs& TfrCliente::TransferPort::logs() { return v_Cliente.logs(); }
const ErrorReporter& TfrCliente::TransferPort::reporter() { return v_Cliente.v_Reporter; }
void TfrCliente::TransferPort::show(const std::string& text) { v_Cliente.p_Mostra(text); }
void TfrCliente::TransferPort::beep() { v_Cliente.p_Beep(); }

void TfrCliente::TransferPort::markScriptError(const std::string& text) {
  v_Cliente.script().p_MarcaErro(text, v_Cliente.v_Erro.v_TipoErroScript);
}

const TransferSettings& TfrCliente::TransferPort::settings() { return v_Cliente.transferSettings; }
TransferResults& TfrCliente::TransferPort::results() { return v_Cliente.lastTransfer; }

TransferDisplay TfrCliente::TransferPort::display() {
  const T_Script& script = v_Cliente.script();
  const t_ScriptExecucao& run = script.Execucao();
  TransferDisplay d;
  d.showProgress = v_Cliente.transaction.v_MostrarProgresso;
  d.interact = script.Interagir();
  // A script hides progress only while it is active and runs either invisible or with progress
  // hidden; the same holds for the minimized flag with background runs.
  d.scriptHidesProgress = script.v_Ativo && (!run.v_Visivel || run.v_EscondeProgresso);
  d.scriptMinimized = script.v_Ativo && run.v_BackGround;
  return d;
}

std::int64_t TfrCliente::TransferPort::nowMs() {
  // An injected clock always wins. Otherwise the steady clock's milliseconds are used, which only
  // make sense as differences.
  if (v_Cliente.transferSettings.v_RelogioTransf) return v_Cliente.transferSettings.v_RelogioTransf();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool TfrCliente::TransferPort::controlConnected() { return v_Cliente.SockSincrono().Connected(); }
// No cancel control is passed, so the user cannot cancel this reconnection through a button.
void TfrCliente::TransferPort::ensureControlConnection() { v_Cliente.p_VerificaConexaoPrincipal(nullptr); }

void TfrCliente::TransferPort::identifyStation() {
  // Identifies only over an existing control connection and never opens one.
  if (v_Cliente.SockSincrono().Connected()) v_Cliente.f_AtualizaInformacoesEstacao(nullptr);
}

void TfrCliente::TransferPort::executeTransaction(TransactionCode code, T_RegTransacao& rx,
                                                  const T_RegTransacao& tx) {
  // Always uses the control connection without a cancel control, through the full frame, so
  // reconnection and re-logon apply here too.
  v_Cliente.p_ExecutaTransacao(v_Cliente.SockSincrono(), code, nullptr, rx, tx);
}

void TfrCliente::TransferPort::discardControlPackets(TransactionCode code) {
  v_Cliente.v_PreRecebidos.p_LimpaListaPacotesDisponiveis(wireCode(code));
}

bool TfrCliente::TransferPort::hasControlPacket(TransactionCode code) {
  return v_Cliente.v_PreRecebidos.f_HaPacoteDisponivel(wireCode(code));
}

bool TfrCliente::TransferPort::takeControlPacket(TransactionCode code, T_Pacote& packet) {
  return v_Cliente.v_PreRecebidos.f_PegaPacoteDisponivel(wireCode(code), packet);
}

bool TfrCliente::TransferPort::connectTransfer() {
  TfrCliente& c = v_Cliente;
  // Uses the control connection's last server and port. On failure it returns false without
  // touching the receive list. On success the list is emptied so the transfer starts with nothing
  // received.
  if (!c.f_IniciaConexao(c.SockTxRx(), c.connection.v_UltimoServidor, nullptr, c.connection.v_UltimaPorta))
    return false;
  c.p_LimpaListaRx(c.SockTxRx());
  return true;
}

bool TfrCliente::TransferPort::identifyTransfer(T_InfoMaquina& info) {
  return v_Cliente.f_AtualizaInformacoesSobreConexao(v_Cliente.SockTxRx(), info, nullptr);
}

bool TfrCliente::TransferPort::transferConnected() { return v_Cliente.SockTxRx().Connected(); }

void TfrCliente::TransferPort::closeTransfer() {
  TSockets& s = v_Cliente.SockTxRx();
  // p_FinalizaConexao runs only when connected, but SClose and the list clearing always run, so
  // stale bytes are dropped even from a closed connection.
  if (s.Connected()) v_Cliente.p_FinalizaConexao(s, false);
  s.SClose();
  v_Cliente.p_LimpaListaRx(s);
}

t_ListaDadosRx& TfrCliente::TransferPort::transferData() { return v_Cliente.v_ListaRxArq; }
void TfrCliente::TransferPort::resumeTransferReading() { v_Cliente.p_RetomaLeitura(v_Cliente.SockTxRx()); }

void TfrCliente::TransferPort::queueTransfer(std::span<const std::uint8_t> bytes) {
  v_Cliente.f_PoeNaFilaTransmitir(v_Cliente.SockTxRx(), bytes, 0);
}

bool TfrCliente::TransferPort::queueEmpty() { return v_Cliente.f_FilaTxVazia(); }
bool TfrCliente::TransferPort::queueIdle() { return v_Cliente.f_FilaTxOciosa(); }
void TfrCliente::TransferPort::setUploading(bool uploading) { v_Cliente.transaction.v_FazendoUpload = uploading; }

void TfrCliente::TransferPort::cancelPending() { v_Cliente.p_CancelaConexaoEmAndamento(); }
void TfrCliente::TransferPort::clearCancel() { v_Cliente.transaction.v_TcpCancela = false; }

// Events are processed on every call. The first call only starts the count. An identification
// happens once 30000 ms have passed and none is running. Example: a mark at 5000 skips a call at
// 34999 and identifies at 35000, which becomes the new mark. While an identification runs, the
// mark is not moved, so the next call tries again.
void TfrCliente::TransferPort::serviceLongWork() {
  QCoreApplication::processEvents();
  const std::int64_t agora = nowMs();
  if (v_UltimaIdentLongaMs == 0) v_UltimaIdentLongaMs = agora;
  if (agora - v_UltimaIdentLongaMs < 30000 || v_Cliente.session.v_Identificando) return;
  v_UltimaIdentLongaMs = agora;
  identifyStation();
}

// A plain swap: the caller gets the previous transfer back to restore when it finishes.
RunningTransfer* TfrCliente::TransferPort::setRunningTransfer(RunningTransfer* transfer) {
  RunningTransfer* anterior = v_Cliente.v_TransfAtual;
  v_Cliente.v_TransfAtual = transfer;
  return anterior;
}

}  // namespace velmar
