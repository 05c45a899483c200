#pragma once
// The two watchdogs of a transfer: silence (no data for v_TimeOutRx seconds)
// and low rate (after a whole minute, fewer than v_TamMinVPM bytes per whole
// minute). Both run on an injectable millisecond clock, so the minute-long
// intervals cost nothing in tests.

#include <cstdint>
#include <functional>
#include <string>

namespace velmar {

enum class T_VeredictoTaxa {
  Ok,
  Silencio,    // v_TimeOutRx: transfer error 65
  BaixaVazao,  // v_TamMinVPM: transfer error 134
};

// The transfer error code of a verdict (0 for Ok).
int f_CodigoErroTaxa(T_VeredictoTaxa veredicto);
// The log line of the cancellation a verdict causes ("" for Ok):
// "Transferencia cancelada - Muito tempo sem receber dados" or
// "Transferencia cancelada - Baixa vazão de entrada no recebimento do
// arquivo: menos que <v_TamMinVPM> bytes por minuto".
std::string f_TextoCancelamentoTaxa(T_VeredictoTaxa veredicto, std::int32_t tamMinVPM);

class VerificaTaxaTransferencia {
 public:
  using Relogio = std::function<std::int64_t()>;  // milliseconds, monotonic

  // `timeOutRxSegundos` ≤ 0 takes 60 s (the window's initial interval);
  // `tamMinVPM` ≤ 0 switches the low-rate check off. Default clock: steady.
  VerificaTaxaTransferencia(std::int32_t timeOutRxSegundos, std::int32_t tamMinVPM, Relogio relogio = {});

  // Starts both measurements now (the transfer begins).
  void inicia();
  // Bytes moved: counted for the rate and, with data, the silence restarts.
  void bytesTransferidos(std::int64_t bytes);
  // A sign of life that carries no data (the server's control packet):
  // restarts the silence and the rate measurement.
  void reinicia();

  // Silence first (it means no data at all), then the rate. The rate is
  // judged only once 60000 ms passed since its start: bytes ÷ whole minutes.
  T_VeredictoTaxa verifica() const;
  // Only the silence, for callers that do not watch the rate.
  bool silencioExcedido() const;

  std::int64_t milissegundosDesdeInicioTaxa() const;
  std::int64_t bytesDesdeInicioTaxa() const { return bytesTaxa_; }

 private:
  std::int64_t agora() const;

  Relogio relogio_;
  std::int64_t silencioMs_;
  std::int32_t tamMinVPM_;
  std::int64_t ultimoDadoMs_ = 0;
  std::int64_t inicioTaxaMs_ = 0;
  std::int64_t bytesTaxa_ = 0;
};

}  // namespace velmar
