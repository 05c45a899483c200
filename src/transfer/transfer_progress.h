#pragma once
// What a transfer shows while it runs: percent, elapsed and remaining time,
// bytes moved and rate, refreshed at most once a second. The arithmetic is
// here; a view shows it (a window later, a headless recorder now).

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "session/transfer_services.h"
#include "wire/wire_enums.h"

namespace velmar {

// "1hs.2min.5seg." for 3725 s: hours and minutes only when not zero, seconds always.
std::string f_TextoDuracao(std::int64_t segundos);
// "Tempo decorrido: N segundos" below 60 s, else the duration text.
std::string f_TextoTempoDecorrido(std::int64_t segundos);
// "Tempo Restante: " + "Nenhum" (0 or less), "N segundos" (below 60) or the duration text.
std::string f_TextoTempoRestante(std::int64_t segundos);
// elapsed × (total − start) ÷ (moved − start) − elapsed, in whole seconds
// rounded up; 0 when nothing was moved since the start yet (no estimate).
std::int64_t f_SegundosRestantes(std::int64_t decorridoMs, std::int64_t total, std::int64_t inicio,
                                 std::int64_t movido);
// bytes ÷ seconds ÷ 1024 with one decimal and a decimal comma: "12,5 KB/s";
// "0,0 KB/s" before the first millisecond.
std::string f_TextoTaxa(std::int64_t bytes, std::int64_t milissegundos);

struct T_QuadroProgresso {
  int percentual = 0;         // 0..100
  std::string transferindo;   // "Transferindo... 42%"
  std::string decorrido;      // f_TextoTempoDecorrido
  std::string restante;       // f_TextoTempoRestante
  std::string transferidos;   // "Transferidos: " + f_TamanhoExtenso(...)
  std::string taxa;           // f_TextoTaxa
  friend bool operator==(const T_QuadroProgresso&, const T_QuadroProgresso&) = default;
};

// How the transfer window shows: not at all when progress is not shown or
// a script hides it; as a bare progress bar for package, folder-contents and
// receipt-model kinds; minimized for a background script; else a window.
enum class t_ModoJanelaTransf { Oculta, Janela, Minimizada, Barra };
t_ModoJanelaTransf f_ModoJanelaTransf(t_TipoTxRx tipo, const TransferDisplay& exibicao);

// A size as the window shows it: "Desconhecido" for 0, else f_TamanhoExtenso.
std::string f_TextoTamanhoJanela(std::int64_t bytes);

// What the transfer window shows of the file when it opens.
struct T_JanelaTransf {
  t_ModoJanelaTransf modo = t_ModoJanelaTransf::Janela;
  bool download = false;
  // "Cancelar" enabled when the user may act; otherwise disabled, "Aguarde".
  bool podeCancelar = true;
  std::string nome;
  std::string assunto;
  std::string tamanho;             // f_TextoTamanhoJanela of the original size
  std::string tamanhoCompactado;   // of the stored (compressed) file; downloads only
  friend bool operator==(const T_JanelaTransf&, const T_JanelaTransf&) = default;
};

class ProgressoTransferencia;

// The view of a transfer's progress. A transfer opens it once, refreshes it,
// marks the finishing of a download (closing is refused meanwhile) and
// closes it; the opening and closing do nothing unless a window is there.
class VistaProgresso {
 public:
  virtual ~VistaProgresso() = default;
  // Status line: "Enviando...", "Recebendo...", "Concluindo..." ...
  virtual void legenda(const std::string& texto) = 0;
  virtual void quadro(const T_QuadroProgresso& quadro) = 0;
  // `progresso` lives until fecha(): the size label's double-click turns
  // its mostraCompactado on.
  virtual void abre(const T_JanelaTransf& /*janela*/, ProgressoTransferencia& /*progresso*/) {}
  virtual void finalizando(bool /*sim*/) {}
  virtual void fecha() {}
};

// Headless view: keeps everything it was shown and, given a stream, prints
// one line per caption and per refresh.
class VistaProgressoHeadless : public VistaProgresso {
 public:
  explicit VistaProgressoHeadless(std::ostream* saida = nullptr) : saida_(saida) {}
  void legenda(const std::string& texto) override;
  void quadro(const T_QuadroProgresso& quadro) override;
  void abre(const T_JanelaTransf& janela, ProgressoTransferencia&) override { janelas.push_back(janela); }
  void finalizando(bool sim) override { eventos.push_back(sim ? "finalizando" : "finalizado"); }
  void fecha() override { eventos.push_back("fecha"); }

  std::vector<std::string> legendas;
  std::vector<T_QuadroProgresso> quadros;
  std::vector<T_JanelaTransf> janelas;
  std::vector<std::string> eventos;  // "finalizando", "finalizado", "fecha"

 private:
  std::ostream* saida_;
};

// The arithmetic of one transfer's display on an injectable millisecond clock
// (default: a steady clock).
class ProgressoTransferencia {
 public:
  using Relogio = std::function<std::int64_t()>;

  explicit ProgressoTransferencia(VistaProgresso& vista, Relogio relogio = {});

  // Starts the clock. `tamanho`: bytes of the file moved (the work file; 0
  // when unknown); `inicio`: bytes already there (resume offset);
  // `tamanhoOriginal`: size of the original file, which "Transferidos" and
  // the rate count in (0: count the bytes moved).
  void inicia(std::int64_t tamanho, std::int64_t inicio, std::int64_t tamanhoOriginal);
  // `movido`: bytes of the file present so far (start included). Refreshes
  // the view when a second passed since the last refresh, or with `forca`
  // (the end of a transfer). Returns whether it refreshed.
  bool atualiza(std::int64_t movido, bool forca = false);
  // Double-clicking the size label: "Transferidos" shows the bytes moved of
  // the file itself instead of original-size bytes.
  void mostraCompactado(bool sim) { compactado_ = sim; }

  // The display for `movido` at the current clock, without refreshing.
  T_QuadroProgresso calcula(std::int64_t movido) const;

 private:
  VistaProgresso& vista_;
  Relogio relogio_;
  std::int64_t inicioMs_ = 0;
  std::int64_t ultimaMs_ = 0;
  bool mostrou_ = false;
  bool compactado_ = false;
  std::int64_t tamanho_ = 0;
  std::int64_t inicio_ = 0;
  std::int64_t tamanhoOriginal_ = 0;
};

}  // namespace velmar
