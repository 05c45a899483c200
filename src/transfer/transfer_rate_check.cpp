/*
 * Implements the rate watchdog declared in the header and maps its verdicts to wire error codes
 * and cancellation texts. Every time reading goes through relogio_, so the steady clock and a test
 * clock behave alike. The constructor starts both measurements; bytesTransferidos moves both the
 * data count and the silence mark, reinicia restarts both, and verifica judges silence before the
 * rate.
 */
#include "transfer/transfer_rate_check.h"

#include <chrono>

#include "wire/error_codes.h"

namespace velmar {
namespace {

constexpr std::int64_t kMinutoMs = 60000;

}  // namespace

int f_CodigoErroTaxa(T_VeredictoTaxa veredicto) {
  switch (veredicto) {
    case T_VeredictoTaxa::Silencio:
      return wireCode(ErrorCode::Communication);
    case T_VeredictoTaxa::BaixaVazao:
      return wireCode(ErrorCode::NetworkCongestion);
    case T_VeredictoTaxa::Ok:
      break;
  }
  // Ok leaves the switch and maps to Success, as does any value outside the three listed.
  return wireCode(ErrorCode::Success);
}

std::string f_TextoCancelamentoTaxa(T_VeredictoTaxa veredicto, std::int32_t tamMinVPM) {
  switch (veredicto) {
    case T_VeredictoTaxa::Silencio:
      return "Transferencia cancelada - Muito tempo sem receber dados";
    case T_VeredictoTaxa::BaixaVazao:
      return "Transferencia cancelada - Baixa vaz\u00E3o de entrada no recebimento do arquivo: menos que " +
             std::to_string(tamMinVPM) + " bytes por minuto";
    case T_VeredictoTaxa::Ok:
      break;
  }
  return {};
}

// The seconds are widened to 64 bits before the multiplication, so 30 gives 30000 ms; 0 or a
// negative value gives kMinutoMs, 60000.
VerificaTaxaTransferencia::VerificaTaxaTransferencia(std::int32_t timeOutRxSegundos, std::int32_t tamMinVPM,
                                                     Relogio relogio)
    : relogio_(std::move(relogio)),
      silencioMs_(timeOutRxSegundos > 0 ? std::int64_t{timeOutRxSegundos} * 1000 : kMinutoMs),
      tamMinVPM_(tamMinVPM) {
  if (!relogio_) {
    relogio_ = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
  }
  // The clock must be set before this call, because inicia reads the time through agora().
  inicia();
}

std::int64_t VerificaTaxaTransferencia::agora() const { return relogio_(); }

void VerificaTaxaTransferencia::inicia() {
  ultimoDadoMs_ = inicioTaxaMs_ = agora();
  bytesTaxa_ = 0;
}

void VerificaTaxaTransferencia::bytesTransferidos(std::int64_t bytes) {
  // Zero or negative counts neither add to the rate nor end the silence.
  if (bytes <= 0) return;
  bytesTaxa_ += bytes;
  ultimoDadoMs_ = agora();
}

void VerificaTaxaTransferencia::reinicia() { inicia(); }

bool VerificaTaxaTransferencia::silencioExcedido() const { return agora() - ultimoDadoMs_ >= silencioMs_; }

std::int64_t VerificaTaxaTransferencia::milissegundosDesdeInicioTaxa() const { return agora() - inicioTaxaMs_; }

T_VeredictoTaxa VerificaTaxaTransferencia::verifica() const {
  if (silencioExcedido()) return T_VeredictoTaxa::Silencio;
  if (tamMinVPM_ <= 0) return T_VeredictoTaxa::Ok;
  // Whole minutes, truncated: 150000 ms gives 2, and with 1000 bytes and a minimum of 600 the rate
  // is 500, so BaixaVazao; under 60000 ms minutos is 0, which returns Ok before the division by
  // zero below.
  const std::int64_t minutos = milissegundosDesdeInicioTaxa() / kMinutoMs;
  if (minutos < 1) return T_VeredictoTaxa::Ok;
  return bytesTaxa_ / minutos < tamMinVPM_ ? T_VeredictoTaxa::BaixaVazao : T_VeredictoTaxa::Ok;
}

}  // namespace velmar
