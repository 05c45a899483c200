/*
 * Declares the engine's TransferServices implementation as a class nested in TfrCliente. It holds
 * a reference to the engine and the time of the last identification made during long local work.
 */
#pragma once
// The engine's side of TransferServices: each operation maps onto the
// engine's connections, queue and state.

#include <cstdint>

#include "session/cliente_engine.h"

namespace velmar {

class TfrCliente::TransferPort final : public TransferServices {
 public:
  // Stores only a reference, so the port must not outlive the engine it was made for.
  explicit TransferPort(TfrCliente& cliente) : v_Cliente(cliente) {}

  ConfiguracaoCliente& config() override;
  const EventLogs& logs() override;
  const ErrorReporter& reporter() override;
  void show(const std::string& text) override;
  void beep() override;
  void markScriptError(const std::string& text) override;
  const TransferSettings& settings() override;
  TransferResults& results() override;
  std::int64_t nowMs() override;
  TransferDisplay display() override;

  bool controlConnected() override;
  void ensureControlConnection() override;
  void identifyStation() override;
  void executeTransaction(TransactionCode code, T_RegTransacao& rx, const T_RegTransacao& tx) override;
  void discardControlPackets(TransactionCode code) override;
  bool hasControlPacket(TransactionCode code) override;
  bool takeControlPacket(TransactionCode code, T_Pacote& packet) override;

  bool connectTransfer() override;
  bool identifyTransfer(T_InfoMaquina& info) override;
  bool transferConnected() override;
  void closeTransfer() override;
  t_ListaDadosRx& transferData() override;
  void resumeTransferReading() override;
  void queueTransfer(std::span<const std::uint8_t> bytes) override;
  bool queueEmpty() override;
  bool queueIdle() override;
  void setUploading(bool uploading) override;

  void cancelPending() override;
  void clearCancel() override;
  void serviceLongWork() override;
  RunningTransfer* setRunningTransfer(RunningTransfer* transfer) override;

 private:
  TfrCliente& v_Cliente;
  // 0 means serviceLongWork has not run yet; its first call sets this mark, and every
  // identification it makes moves it.
  std::int64_t v_UltimaIdentLongaMs = 0;  // the last identification during long local work
};

}  // namespace velmar
