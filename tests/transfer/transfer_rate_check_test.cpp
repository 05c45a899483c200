/*
 * Tests VerificaTaxaTransferencia under an injected clock. Silence is reported when no bytes
 * arrive for v_TimeOutRx seconds (60 s when that is 0). Low throughput is reported when a whole
 * minute passes with fewer bytes than the per-minute minimum, and a minimum of 0 turns that check
 * off. Silence is checked before rate, and reinicia restarts both measurements.
 */
#include "transfer/transfer_rate_check.h"

#include <gtest/gtest.h>

namespace velmar {
namespace {

struct Passo {
  std::int64_t em;     // clock (ms) of the step
  std::int64_t bytes;  // bytes moved at that moment (0: only look)
  T_VeredictoTaxa esperado;
};

struct Caso {
  const char* nome;
  // Time-out in seconds and minimum bytes per minute.
  std::int32_t timeOutRx;
  std::int32_t tamMinVPM;
  std::vector<Passo> passos;
};

TEST(VerificaTaxaTransferencia, VerdictsAlongTheClock) {
  using V = T_VeredictoTaxa;
  // bytesTransferidos receives increments. Case one: 5000 bytes by 60000 ms is under 10240,
  // flagged exactly at 60000. Case two: each minute is judged alone, so 20000 bytes pass the first
  // and nothing in the second fails at 120000. Case three: 6000 every 30 s is 12000 per minute.
  const Caso casos[] = {
      {"5000 bytes per minute against 10240: low rate after the first full minute",
       300, 10240, {{0, 0, V::Ok}, {1000, 5000, V::Ok}, {59999, 0, V::Ok}, {60000, 0, V::BaixaVazao}}},
      {"whole minutes: 20000 bytes pass the first minute and fail the second",
       300, 10240, {{30000, 20000, V::Ok}, {60000, 0, V::Ok}, {119999, 0, V::Ok}, {120000, 0, V::BaixaVazao}}},
      {"steady rate above the minimum", 300, 10240,
       {{30000, 6000, V::Ok}, {60000, 6000, V::Ok}, {90000, 6000, V::Ok}, {120000, 6000, V::Ok}}},
      {"silence after v_TimeOutRx seconds without data", 5, 0,
       {{4999, 0, V::Ok}, {5000, 0, V::Silencio}}},
      {"data restarts the silence", 5, 0, {{4000, 10, V::Ok}, {8999, 0, V::Ok}, {9000, 0, V::Silencio}}},
      {"silence wins over a low rate", 60, 10240, {{60000, 0, V::Silencio}}},
      {"no minimum: rate never judged", 300, 0, {{61000, 1, V::Ok}, {200000, 1, V::Ok}}},
      {"no time-out configured: 60 s", 0, 0, {{59999, 0, V::Ok}, {60000, 0, V::Silencio}}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::int64_t agora = 0;
    VerificaTaxaTransferencia v(caso.timeOutRx, caso.tamMinVPM, [&] { return agora; });
    for (const Passo& p : caso.passos) {
      agora = p.em;
      v.bytesTransferidos(p.bytes);
      EXPECT_EQ(v.verifica(), p.esperado) << "at " << p.em << " ms";
    }
  }
}

// Without the restart, 100 bytes in 100 s would fail; after it, 50 s with no data is not yet a
// whole minute, and at 110000 the first minute since the restart is empty.
TEST(VerificaTaxaTransferencia, ControlPacketRestartsBothMeasurements) {
  std::int64_t agora = 0;
  VerificaTaxaTransferencia v(300, 10240, [&] { return agora; });
  v.bytesTransferidos(100);
  agora = 50000;
  v.reinicia();
  agora = 100000;  // 100 bytes in 100 s would be a low rate; the restart counts from 50 s
  EXPECT_EQ(v.verifica(), T_VeredictoTaxa::Ok);
  EXPECT_EQ(v.milissegundosDesdeInicioTaxa(), 50000);
  EXPECT_EQ(v.bytesDesdeInicioTaxa(), 0);
  agora = 110000;
  EXPECT_EQ(v.verifica(), T_VeredictoTaxa::BaixaVazao);
}

// Each failure verdict has its own transfer error code, and the low-rate text embeds the
// configured minimum; Ok gives code 0 and no text.
TEST(VerificaTaxaTransferencia, VerdictsMapToTransferErrorsAndLogLines) {
  EXPECT_EQ(f_CodigoErroTaxa(T_VeredictoTaxa::Ok), 0);
  EXPECT_EQ(f_CodigoErroTaxa(T_VeredictoTaxa::Silencio), 65);
  EXPECT_EQ(f_CodigoErroTaxa(T_VeredictoTaxa::BaixaVazao), 134);
  EXPECT_EQ(f_TextoCancelamentoTaxa(T_VeredictoTaxa::Silencio, 10240),
            "Transferencia cancelada - Muito tempo sem receber dados");
  EXPECT_EQ(f_TextoCancelamentoTaxa(T_VeredictoTaxa::BaixaVazao, 10240),
            "Transferencia cancelada - Baixa vaz\u00E3o de entrada no recebimento do arquivo: menos que 10240 bytes "
            "por minuto");
  EXPECT_EQ(f_TextoCancelamentoTaxa(T_VeredictoTaxa::Ok, 10240), "");
}

}  // namespace
}  // namespace velmar
