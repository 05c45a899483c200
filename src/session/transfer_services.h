#pragma once
// What the file transfer (the transfer layer's TfrTrArq and its drivers and
// steps) uses of the session engine, and nothing more: configuration, logs
// and messages, the clock, the control connection's packets and keep-alive,
// the transfer connection with its received bytes and the transmit queue.
// The engine provides it (TfrCliente::transferServices()); the transfer
// never reaches into the engine otherwise.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "wire/packet_records.h"
#include "wire/session_records.h"
#include "wire/transaction_codes.h"

namespace velmar {

class ConfiguracaoCliente;
class ErrorReporter;
class EventLogs;
class T_Script;
class VistaProgresso;
class t_ListaDadosRx;

// What the reception folder dialog ("Velmarion - Recepção de Arquivo") is
// given; it answers the folder chosen, or nothing when left without OK.
struct t_DialogoPastaRecepcao {
  std::string v_NomeOriginal;
  std::string v_Pasta;       // the suggested folder, expanded
  std::string v_Rotulo;      // "Pasta para gravação sugerida/exigida pelo remetente (...)"
  bool v_Forcada = false;    // read-only folder, no browse button
};

// How transfers run on this engine; set by the program (and by tests).
struct TransferSettings {
  // Clock, in milliseconds, of the silence and low-rate checks; a steady
  // clock when empty (tests make minutes pass in milliseconds).
  std::function<std::int64_t()> v_RelogioTransf;
  int v_PausaRetentativaMs = 4000;
  // Where transfers show their progress; a headless view when null.
  VistaProgresso* v_VistaProgresso = nullptr;
  // Bytes read and queued per upload block: the block size is invisible to
  // the server, and large blocks keep the wire busy.
  std::size_t v_TamBlocoUpload = 256 * 1024;
  // The reception folder dialog; none in headless runs (then the suggested
  // folder is taken as when the dialog is not shown).
  std::function<std::optional<std::string>(const t_DialogoPastaRecepcao&)> v_DialogoPastaRecepcao;
};

// What the last transmission or reception left.
struct TransferResults {
  bool v_ProcedeuRecepcao = false;  // the last reception really transferred a file
  bool v_JanRecibos = false;        // its folder was the receipts folder
  bool v_HouveDirRecibos = false;
  std::uint8_t v_TipoCript = 0;     // cipher kind of the last reception answer
  std::int64_t v_BytesUltimaTransf = 0;
  // Milliseconds from the first data byte of the last transfer to its final
  // acknowledgement (0 when it did not complete): what benchmarks and
  // diagnostics report as the wire phase.
  std::int64_t v_MsFaseDadosUltimaTransf = 0;
  // Where the last attempt of the last transfer started (its resume point).
  std::int64_t v_InicioUltimaTransf = 0;
  std::uint32_t v_DataUltimaTransf = 0;
};

// What decides how a transfer shows its window.
struct TransferDisplay {
  bool showProgress = true;          // progress windows and messages are shown
  bool interact = true;              // the user may act (the cancel button works)
  bool scriptHidesProgress = false;  // a script runs invisible or hides progress
  bool scriptMinimized = false;      // a script runs in the background
};

// A transfer in progress, which the engine's p_InterrompeTransacao cancels.
class RunningTransfer {
 public:
  // The current attempt ends with error 4 (134 or 65 for the time-outs) and
  // no retry follows.
  virtual void p_InterrompeTransacao() = 0;

 protected:
  ~RunningTransfer() = default;
};

class TransferServices {
 public:
  // ---- Configuration, logs, messages ----
  virtual ConfiguracaoCliente& config() = 0;
  virtual const EventLogs& logs() = 0;
  virtual const ErrorReporter& reporter() = 0;
  // Information box "Atenção", when the user may be told.
  virtual void show(const std::string& text) = 0;
  virtual void beep() = 0;
  // Marks the automation script's run as failed with the engine's current
  // kind of failure.
  virtual void markScriptError(const std::string& text) = 0;
  virtual const TransferSettings& settings() = 0;
  virtual TransferResults& results() = 0;
  // Milliseconds of the transfer clock (TransferSettings::v_RelogioTransf).
  virtual std::int64_t nowMs() = 0;
  virtual TransferDisplay display() = 0;

  // ---- Control connection ----
  virtual bool controlConnected() = 0;
  // Reconnects, logging on again, when the control connection is down.
  virtual void ensureControlConnection() = 0;
  // The station identification on the control connection (keep-alive).
  virtual void identifyStation() = 0;
  // One ordinary transaction on the control connection.
  virtual void executeTransaction(TransactionCode code, T_RegTransacao& rx, const T_RegTransacao& tx) = 0;
  // Packets of `code` the server sent on its own (acknowledgements and
  // download control packets).
  virtual void discardControlPackets(TransactionCode code) = 0;
  virtual bool hasControlPacket(TransactionCode code) = 0;
  virtual bool takeControlPacket(TransactionCode code, T_Pacote& packet) = 0;

  // ---- Transfer connection ----
  // Opens it to the server of the control connection, nothing received yet.
  virtual bool connectTransfer() = 0;
  // Its station identification; `info` gets the server's answer.
  virtual bool identifyTransfer(T_InfoMaquina& info) = 0;
  virtual bool transferConnected() = 0;
  // Closes it and drops what it received.
  virtual void closeTransfer() = 0;
  // The raw bytes received on it; reading resumes once they are taken.
  virtual t_ListaDadosRx& transferData() = 0;
  virtual void resumeTransferReading() = 0;
  // Queues bytes for it on the sender thread; while uploading one block
  // waits at most.
  virtual void queueTransfer(std::span<const std::uint8_t> bytes) = 0;
  virtual bool queueEmpty() = 0;
  // Empty and nothing being written.
  virtual bool queueIdle() = 0;
  virtual void setUploading(bool uploading) = 0;

  // ---- Cancel, long local work, the running transfer ----
  // Cancels what waits on the connections (p_CancelaConexaoEmAndamento).
  virtual void cancelPending() = 0;
  // A new attempt starts without the cancel of the one before.
  virtual void clearCancel() = 0;
  // Services the event loop during long local work and identifies the
  // control connection every 30 s meanwhile.
  virtual void serviceLongWork() = 0;
  // The transfer p_InterrompeTransacao reaches; returns the one before.
  virtual RunningTransfer* setRunningTransfer(RunningTransfer* transfer) = 0;

 protected:
  ~TransferServices() = default;
};

}  // namespace velmar
