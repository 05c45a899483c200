/*
 * Tests for the progress texts and logic. They cover duration formatting, the remaining-time
 * estimate, rate text in KB/s (1024 bytes) with a comma decimal, and which window mode each
 * transfer kind gets. ProgressoTransferencia is driven by an injected millisecond clock and a
 * headless view that records each frame it is asked to show.
 */
#include "transfer/transfer_progress.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/picture_format.h"

namespace velmar {
namespace {

// Hours, minutes and seconds are written without padding, with zero hours and minutes left out;
// under a minute the long texts say "segundos", and zero remaining is "Nenhum". 3725 is 1 h, 2
// min, 5 s, and 90061 shows 25 h because hours never roll into days.
TEST(TransferProgressTexts, DurationsElapsedAndRemaining) {
  const struct {
    std::int64_t segundos;
    const char* duracao;
    const char* decorrido;
    const char* restante;
  } casos[] = {
      {0, "0seg.", "Tempo decorrido: 0 segundos", "Tempo Restante: Nenhum"},
      {59, "59seg.", "Tempo decorrido: 59 segundos", "Tempo Restante: 59 segundos"},
      {60, "1min.0seg.", "Tempo decorrido: 1min.0seg.", "Tempo Restante: 1min.0seg."},
      {3600, "1hs.0seg.", "Tempo decorrido: 1hs.0seg.", "Tempo Restante: 1hs.0seg."},
      {3725, "1hs.2min.5seg.", "Tempo decorrido: 1hs.2min.5seg.", "Tempo Restante: 1hs.2min.5seg."},
      {90061, "25hs.1min.1seg.", "Tempo decorrido: 25hs.1min.1seg.", "Tempo Restante: 25hs.1min.1seg."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.segundos);
    EXPECT_EQ(f_TextoDuracao(c.segundos), c.duracao);
    EXPECT_EQ(f_TextoTempoDecorrido(c.segundos), c.decorrido);
    EXPECT_EQ(f_TextoTempoRestante(c.segundos), c.restante);
  }
}

TEST(TransferProgressTexts, RemainingSecondsAndRate) {
  // Arguments read as elapsed ms, total, start and current bytes: 500 bytes in 10 s is 50 B/s, and
  // the 500 left take 10 s.
  EXPECT_EQ(f_SegundosRestantes(10000, 1000, 0, 500), 10);
  EXPECT_EQ(f_SegundosRestantes(10000, 1000, 500, 750), 10) << "a resumed part does not count as speed";
  EXPECT_EQ(f_SegundosRestantes(10000, 1000, 0, 300), 24) << "23.33 s rounds up";
  EXPECT_EQ(f_SegundosRestantes(10000, 1000, 500, 500), 0) << "nothing moved yet: no estimate";
  EXPECT_EQ(f_SegundosRestantes(10000, 1000, 0, 1000), 0);
  // 4 TiB at 1 byte per ms for 100 days: no overflow.
  const std::int64_t dias100 = 100LL * 86400 * 1000;
  // Remaining bytes times elapsed ms would be about 7.5e19, above the int64 limit of about 9.2e18,
  // yet the result is exact: 1 byte per ms gives dias100 ms left.
  EXPECT_EQ(f_SegundosRestantes(dias100, 2 * dias100, 0, dias100), dias100 / 1000);

  // 10240 bytes in 2 s is 5120 B/s, which is 5.0 KB/s; a zero duration gives 0,0 rather than a
  // division by zero.
  EXPECT_EQ(f_TextoTaxa(10240, 2000), "5,0 KB/s");
  EXPECT_EQ(f_TextoTaxa(1536, 1000), "1,5 KB/s");
  EXPECT_EQ(f_TextoTaxa(1000, 0), "0,0 KB/s");
}

TEST(ProgressoTransferencia, RefreshesAtMostOnceASecondAndCountsInOriginalBytes) {
  std::int64_t agora = 5000;
  std::ostringstream impresso;
  VistaProgressoHeadless vista(&impresso);
  // inicia takes the work-file size, the resume offset and the original size; progress is scaled
  // to original bytes when that size is known.
  ProgressoTransferencia progresso(vista, [&] { return agora; });
  // A 100000-byte work file standing for 1000000 original bytes.
  progresso.inicia(100000, 0, 1000000);
  EXPECT_TRUE(progresso.atualiza(0));
  // A frame shows only when at least 1000 ms have passed since the last one shown: 999 ms is
  // skipped and exactly 1000 is shown.
  const std::pair<std::int64_t, bool> passos[] = {{500, false}, {999, false}, {1000, true}, {1999, false},
                                                  {2000, true}};
  for (const auto& [em, atualiza] : passos) {
    agora = 5000 + em;
    EXPECT_EQ(progresso.atualiza(50000), atualiza) << em;
  }
  agora = 5100;
  EXPECT_TRUE(progresso.atualiza(100000, true)) << "the end always shows";
  // The four frames are the start, the 1000 ms and 2000 ms steps, and the forced final one.
  ASSERT_EQ(vista.quadros.size(), 4u);

  agora = 9000;
  const T_QuadroProgresso q = progresso.calcula(50000);
  EXPECT_EQ(q.percentual, 50);
  EXPECT_EQ(q.transferindo, "Transferindo... 50%");
  EXPECT_EQ(q.decorrido, "Tempo decorrido: 4 segundos");
  EXPECT_EQ(q.restante, "Tempo Restante: 4 segundos");
  EXPECT_EQ(q.transferidos, "Transferidos: " + f_TamanhoExtenso(500000));
  // 50000 of 100000 work bytes is 50% and stands for 500000 original bytes; 4 s since the start at
  // 5000 gives 125000 B/s, 122.07 KB/s, and the same 4 s for the other half.
  EXPECT_EQ(q.taxa, "122,1 KB/s");  // 500000 original bytes in 4 s

  // Switches the transferred count to work-file bytes.
  progresso.mostraCompactado(true);
  EXPECT_EQ(progresso.calcula(50000).transferidos, "Transferidos: " + f_TamanhoExtenso(50000));
  EXPECT_NE(impresso.str().find("Transferindo... 100%"), std::string::npos);
}

TEST(ProgressoTransferencia, ResumedAndUnknownSizes) {
  std::int64_t agora = 0;
  VistaProgressoHeadless vista;
  ProgressoTransferencia progresso(vista, [&] { return agora; });
  progresso.inicia(4096, 1024, 0);  // resumed at 1024, original size unknown
  agora = 2000;
  // 2048 bytes moved since the resume point 1024 over 2 s is 1024 B/s, so the remaining 1024 bytes
  // take 1 s; with no original size the count stays in work bytes.
  const T_QuadroProgresso q = progresso.calcula(3072);
  EXPECT_EQ(q.percentual, 75);
  EXPECT_EQ(q.transferidos, "Transferidos: " + f_TamanhoExtenso(3072));
  EXPECT_EQ(q.taxa, "1,0 KB/s") << "only the 2048 bytes of this run count";
  EXPECT_EQ(q.restante, "Tempo Restante: 1 segundos");

  // Nothing moved since the start yet: no estimate at all, rather than a
  // division by the bytes moved.
  agora = 2500;
  EXPECT_EQ(progresso.calcula(1024).restante, "");
  // At the full size nothing remains, so "Nenhum" shows.
  EXPECT_EQ(progresso.calcula(4096).restante, "Tempo Restante: Nenhum");

  // A zero size reports 100% for any count and never gives an estimate.
  progresso.inicia(0, 0, 0);
  EXPECT_EQ(progresso.calcula(123).percentual, 100) << "unknown size shows as complete";
  EXPECT_EQ(progresso.calcula(0).restante, "");
  vista.legenda("Recebendo...");
  EXPECT_EQ(vista.legendas.back(), "Recebendo...");
}

// Uploads, downloads and signature downloads get the full window; package or folder contents and
// receipt transfers get a bar. A minimizing script gives a minimized window, while turning
// progress off or a script hiding it hides every kind.
TEST(JanelaTransferencia, HowTheWindowShowsByKindAndRun) {
  using M = t_ModoJanelaTransf;
  using T = t_TipoTxRx;
  struct Case {
    T tipo;
    TransferDisplay exibicao;
    M modo;
  };
  const TransferDisplay normal;
  TransferDisplay semProgresso;
  semProgresso.showProgress = false;
  TransferDisplay escondido;
  escondido.scriptHidesProgress = true;
  TransferDisplay segundoPlano;
  segundoPlano.scriptMinimized = true;
  const Case cases[] = {
      {T::txrxUpload, normal, M::Janela},
      {T::txrxDnload, normal, M::Janela},
      {T::txrxDnloadSignature, normal, M::Janela},
      {T::txrxDnloadConteudoPacote, normal, M::Barra},
      {T::txRxDnLoadConteudoDir, normal, M::Barra},
      {T::txrxUpLoadModRecibos, normal, M::Barra},
      {T::txrxDnLoadModRecibos, normal, M::Barra},
      {T::txrxDnload, segundoPlano, M::Minimizada},
      {T::txrxDnload, semProgresso, M::Oculta},
      {T::txrxUpload, escondido, M::Oculta},
      {T::txrxDnloadConteudoPacote, escondido, M::Oculta},
  };
  for (const Case& c : cases)
    EXPECT_EQ(f_ModoJanelaTransf(c.tipo, c.exibicao), c.modo) << static_cast<int>(c.tipo);
  EXPECT_EQ(f_TextoTamanhoJanela(0), "Desconhecido");
  // The exact size uses a dot as thousands separator, followed by the rounded KB value.
  EXPECT_EQ(f_TextoTamanhoJanela(1536), "1.536 (1,5 KB)");
}

}  // namespace
}  // namespace velmar
