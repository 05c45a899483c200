/*
 * Turns transfer progress into display texts. Formatters for duration, remaining time and rate
 * feed ProgressoTransferencia, which times the transfer with a millisecond clock that can be
 * injected, builds a T_QuadroProgresso and passes it to a VistaProgresso no more than once a
 * second unless forced. inicia sets the sizes, the resume offset and the start time that calcula
 * and atualiza read. VistaProgressoHeadless keeps every caption and frame and can also echo them
 * to a stream.
 */
#include "transfer/transfer_progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>

#include "common/picture_format.h"

namespace velmar {

std::string f_TextoDuracao(std::int64_t segundos) {
  // Example: 3725 gives "1hs.2min.5seg.", and 3600 gives "1hs.0seg.". Zero hours or minutes are
  // left out, but seconds always appear.
  if (segundos < 0) segundos = 0;
  const std::int64_t horas = segundos / 3600;
  const std::int64_t minutos = segundos % 3600 / 60;
  std::string texto;
  if (horas) texto += std::to_string(horas) + "hs.";
  if (minutos) texto += std::to_string(minutos) + "min.";
  return texto + std::to_string(segundos % 60) + "seg.";
}

std::string f_TextoTempoDecorrido(std::int64_t segundos) {
  // Below one minute the plain seconds count is shown, and a negative count shows as 0.
  if (segundos < 60) return "Tempo decorrido: " + std::to_string(std::max<std::int64_t>(segundos, 0)) + " segundos";
  return "Tempo decorrido: " + f_TextoDuracao(segundos);
}

std::string f_TextoTempoRestante(std::int64_t segundos) {
  if (segundos <= 0) return "Tempo Restante: Nenhum";
  if (segundos < 60) return "Tempo Restante: " + std::to_string(segundos) + " segundos";
  return "Tempo Restante: " + f_TextoDuracao(segundos);
}

std::int64_t f_SegundosRestantes(std::int64_t decorridoMs, std::int64_t total, std::int64_t inicio,
                                 std::int64_t movido) {
  // Zero is returned when nothing has moved beyond the resume point, when the transfer is
  // complete, or when no time has passed; this guard also keeps the division below from dividing
  // by zero.
  if (movido <= inicio || total <= movido || decorridoMs <= 0) return 0;
  // 128-bit product: a multi-gigabyte file times hours of milliseconds overflows 64 bits.
  const __int128 totalMs = static_cast<__int128>(decorridoMs) * (total - inicio) / (movido - inicio);
  // Example: 10000 ms for 250 of 1000 bytes projects 40000 ms in total, so 30000 ms remain, which
  // is 30 s.
  const __int128 restanteMs = totalMs - decorridoMs;
  // Partial seconds round up, so 1 ms left shows as 1 s.
  return restanteMs <= 0 ? 0 : static_cast<std::int64_t>((restanteMs + 999) / 1000);
}

std::string f_TextoTaxa(std::int64_t bytes, std::int64_t milissegundos) {
  // Example: 2048 bytes in 1000 ms is 2.0 KB/s, shown as "2,0 KB/s". Zero time or zero bytes gives
  // "0,0 KB/s".
  const double kbs = milissegundos > 0 && bytes > 0
                         ? static_cast<double>(bytes) / (static_cast<double>(milissegundos) / 1000.0) / 1024.0
                         : 0.0;
  char texto[64];
  std::snprintf(texto, sizeof texto, "%.1f KB/s", kbs);
  std::string s = texto;
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

void VistaProgressoHeadless::legenda(const std::string& texto) {
  legendas.push_back(texto);
  if (saida_) *saida_ << texto << '\n';
}

void VistaProgressoHeadless::quadro(const T_QuadroProgresso& q) {
  quadros.push_back(q);
  if (saida_) *saida_ << q.transferindo << " | " << q.transferidos << " | " << q.taxa << " | " << q.decorrido << " | "
                      << q.restante << '\n';
}

t_ModoJanelaTransf f_ModoJanelaTransf(t_TipoTxRx tipo, const TransferDisplay& exibicao) {
  // A hidden display overrides every transfer type.
  if (!exibicao.showProgress || exibicao.scriptHidesProgress) return t_ModoJanelaTransf::Oculta;
  switch (tipo) {
    case t_TipoTxRx::txrxUpLoadModRecibos:
    case t_TipoTxRx::txrxDnLoadModRecibos:
    case t_TipoTxRx::txRxDnLoadConteudoDir:
    case t_TipoTxRx::txrxDnloadConteudoPacote:
      return t_ModoJanelaTransf::Barra;
    default:
      break;
  }
  // All other types open a full window, minimized when the script asks for it.
  return exibicao.scriptMinimized ? t_ModoJanelaTransf::Minimizada : t_ModoJanelaTransf::Janela;
}

std::string f_TextoTamanhoJanela(std::int64_t bytes) {
  // A size of zero or below is shown as unknown, not as zero bytes.
  return bytes <= 0 ? std::string("Desconhecido") : f_TamanhoExtenso(bytes);
}

ProgressoTransferencia::ProgressoTransferencia(VistaProgresso& vista, Relogio relogio)
    : vista_(vista), relogio_(std::move(relogio)) {
  // Without an injected clock, steady_clock milliseconds are used, so changes to the wall clock do
  // not affect elapsed times.
  if (!relogio_) {
    relogio_ = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
  }
}

void ProgressoTransferencia::inicia(std::int64_t tamanho, std::int64_t inicio, std::int64_t tamanhoOriginal) {
  // Negative inputs are clamped to 0, which later turns off scaling and the resume offset.
  tamanho_ = std::max<std::int64_t>(tamanho, 0);
  inicio_ = std::max<std::int64_t>(inicio, 0);
  tamanhoOriginal_ = std::max<std::int64_t>(tamanhoOriginal, 0);
  inicioMs_ = relogio_();
  // Resetting this lets the first atualiza after inicia refresh at once, whatever time has passed.
  mostrou_ = false;
}

T_QuadroProgresso ProgressoTransferencia::calcula(std::int64_t movido) const {
  T_QuadroProgresso q;
  const std::int64_t decorridoMs = std::max<std::int64_t>(relogio_() - inicioMs_, 0);
  // A size of 0 is shown as 100%, and values outside 0 to 1 are clamped.
  const double fracao =
      tamanho_ > 0 ? std::clamp(static_cast<double>(movido) / static_cast<double>(tamanho_), 0.0, 1.0) : 1.0;
  q.percentual = static_cast<int>(fracao * 100);
  q.transferindo = "Transferindo... " + std::to_string(q.percentual) + "%";
  q.decorrido = f_TextoTempoDecorrido(decorridoMs / 1000);
  // No estimate before the first byte moved: blank, not "Nenhum".
  if (movido > inicio_)
    q.restante = f_TextoTempoRestante(f_SegundosRestantes(decorridoMs, tamanho_, inicio_, movido));
  // Bytes in original-file terms: a compressed work file of 1 MB that stands
  // for 10 MB shows 10 MB when complete.
  const bool escala = !compactado_ && tamanho_ > 0 && tamanhoOriginal_ > 0;
  // Example: 500000 of 1000000 work-file bytes with an original size of 10000000 shows 5000000.
  auto emOriginal = [&](std::int64_t bytes) {
    return escala ? static_cast<std::int64_t>(static_cast<double>(bytes) / static_cast<double>(tamanho_) *
                                              static_cast<double>(tamanhoOriginal_))
                  : bytes;
  };
  q.transferidos = "Transferidos: " + f_TamanhoExtenso(emOriginal(std::max<std::int64_t>(movido, 0)));
  // The rate counts only what this run moved, not the part a resume found.
  q.taxa = f_TextoTaxa(emOriginal(std::max<std::int64_t>(movido - inicio_, 0)), decorridoMs);
  return q;
}

bool ProgressoTransferencia::atualiza(std::int64_t movido, bool forca) {
  const std::int64_t agora = relogio_();
  // Without `forca`, a refresh within 1000 ms of the previous one is skipped and returns false.
  if (!forca && mostrou_ && agora - ultimaMs_ < 1000) return false;
  // The timestamp moves only when a frame is actually shown, so skipped calls do not push the next
  // refresh back.
  ultimaMs_ = agora;
  mostrou_ = true;
  vista_.quadro(calcula(movido));
  return true;
}

}  // namespace velmar
