/*
 * Plays scripted dial outcomes for tests. Dial takes the front of `discagens`, records the
 * parameters and hands out a new handle. It then either returns the immediate failure or schedules
 * each step's notification with a single-shot timer on contexto_. vivos_ holds the handles whose
 * notifications still count. A connected step, an error step or HangUp removes the handle, so
 * later steps are dropped.
 */
#include "transport/dialup_scripted.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

#include "transport/dialup_codes.h"

namespace velmar {

// Three steps, each atrasoMs after the one before, with no error; the last step adds an active
// connection.
DiscagemRoteirizada DiscagemRoteirizada::conecta(int atrasoMs) {
  return {0,
          {{atrasoMs, ras::kEstadoPortaAberta, 0},
           {atrasoMs, ras::kEstadoConectandoDevice, 0},
           {atrasoMs, ras::kEstadoConectado, 0}}};
}

DiscagemRoteirizada DiscagemRoteirizada::falha(std::uint32_t erro, int atrasoMs) {
  return {0, {{atrasoMs, ras::kEstadoPortaAberta, 0}, {atrasoMs, ras::kEstadoConectandoDevice, erro}}};
}

TDialUpRoteirizado::TDialUpRoteirizado() : contexto_(std::make_unique<QObject>()) {}
TDialUpRoteirizado::~TDialUpRoteirizado() = default;

std::uint32_t TDialUpRoteirizado::Dial(const T_ParametrosDiscagem& parametros, Notificacao notificacao,
                                       t_HandleRas& handle) {
  // The script is consumed before any other check, so each Dial, even one that fails at once, uses
  // up one entry.
  if (discagens.empty()) throw std::runtime_error("Roteiro de discagem esgotado");
  const DiscagemRoteirizada d = discagens.front();
  discagens.pop_front();
  discados.push_back(parametros);
  // proximo_ starts at 100, so handles are 100, 101 and so on. A handle is given out even when the
  // dial fails at once.
  handle = proximo_++;
  if (d.falhaImediata != 0) return d.falhaImediata;
  vivos_.insert(handle);
  int quando = 0;
  for (const PassoRoteiroRas& passo : d.passos) {
    // Delays add up: three steps with atrasoMs 50 fire at 50, 100 and 150 ms.
    quando += passo.atrasoMs;
    const t_HandleRas h = handle;
    const std::string entrada = parametros.entrada;
    // The timers have contexto_ as their context, so steps still pending are dropped when the
    // service is destroyed. Handle, entry and step are copied into the lambda.
    QTimer::singleShot(quando, contexto_.get(), [this, h, entrada, passo, notificacao] {
      if (!vivos_.contains(h)) return;
      // Leaving vivos_ here means no step after the connected one is delivered.
      if (passo.estado == ras::kEstadoConectado && passo.erro == 0) {
        ativas.push_back({h, entrada, "modem0", "modem", passo.estado, 0, f_TextoEstadoRas(passo.estado)});
        vivos_.erase(h);
      }
      if (passo.erro != 0) vivos_.erase(h);
      notificacao({passo.estado, passo.erro, "modem", "modem0"});
    });
  }
  return 0;
}

std::uint32_t TDialUpRoteirizado::HangUp(t_HandleRas handle) {
  desligados.push_back(handle);
  vivos_.erase(handle);
  std::erase_if(ativas, [handle](const T_ConexaoAtiva& c) { return c.v_HandleConexao == handle; });
  return 0;
}

std::string TDialUpRoteirizado::ErrorString(std::uint32_t codigo) {
  const auto it = textosErro.find(codigo);
  // A code with no scripted text, for example 7, gives "Erro 7".
  return it != textosErro.end() ? it->second : "Erro " + std::to_string(codigo);
}

}  // namespace velmar
