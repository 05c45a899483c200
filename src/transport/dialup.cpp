/*
 * Wraps a dial-up service in TConexaoRas, which lists entries and active connections, hangs up,
 * and dials with retries. f_Conecta numbers each attempt in v_Tentativa and passes Dial a callback
 * tagged with that number. It then services the event loop until aoNotificar, p_Cancela or
 * p_Redisca moves v_Fechamento off Aberta. v_Handle and v_PortaAberta track the line this object
 * holds, and v_ErroRas holds the last result. Exceptions from the service become
 * ras::kErroConfiguracao.
 */
#include "transport/dialup.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "common/event_wait.h"

namespace velmar {

TConexaoRas::TConexaoRas(TDialUpService& servico) : v_Servico(servico) {}

void TConexaoRas::detalhe(const std::string& linha) {
  if (OnDetalhe) OnDetalhe(linha);
}

std::string TConexaoRas::f_ErroRasString(std::uint32_t codigo) {
  // A text from f_TextoCodigoRas wins; otherwise the service's text, or the exception's message,
  // follows the fixed configuration-failure sentence.
  if (std::string proprio = f_TextoCodigoRas(codigo); !proprio.empty()) return proprio;
  std::string texto;
  try {
    texto = v_Servico.ErrorString(codigo);
  } catch (const std::exception& e) {
    texto = e.what();
  }
  return "Falha na configuração do seu sistema operacional para operações de Dial-Up: " + texto;
}

void TConexaoRas::atualizaConexoesAtivas() { v_ConexoesAtivas = v_Servico.EnumConnections(); }

// The list is refreshed first; if enumeration throws, the entry counts as not active and v_ErroRas
// is set. handle may be null.
bool TConexaoRas::f_ConexaoEstahAtiva(const std::string& nome, t_HandleRas* handle) {
  try {
    atualizaConexoesAtivas();
  } catch (const std::exception&) {
    v_ErroRas = ras::kErroConfiguracao;
    return false;
  }
  for (const T_ConexaoAtiva& c : v_ConexoesAtivas) {
    if (c.v_NomeConexao == nome) {
      if (handle) *handle = c.v_HandleConexao;
      return true;
    }
  }
  return false;
}

std::uint32_t TConexaoRas::QtdConexoesAtivas() {
  try {
    atualizaConexoesAtivas();
  } catch (const std::exception&) {
    v_ErroRas = ras::kErroConfiguracao;
    v_ConexoesAtivas.clear();
  }
  return static_cast<std::uint32_t>(v_ConexoesAtivas.size());
}

// Indices start at 1; 0 or anything past the count gives an empty record. Each call enumerates the
// connections again.
T_ConexaoAtiva TConexaoRas::f_ConexaoAtiva(std::uint32_t indice) {
  if (indice == 0 || indice > QtdConexoesAtivas()) return {};
  return v_ConexoesAtivas[indice - 1];
}

std::uint32_t TConexaoRas::f_DesconectaOutra(t_HandleRas handle) {
  try {
    v_ErroRas = v_Servico.HangUp(handle);
  } catch (const std::exception&) {
    v_ErroRas = ras::kErroConfiguracao;
  }
  // Only hanging up this object's own line clears its handle and port state.
  if (v_ErroRas == 0 && handle == v_Handle) {
    v_Handle = 0;
    v_PortaAberta = false;
  }
  return v_ErroRas;
}

std::uint32_t TConexaoRas::f_AtualizaListaConexoes() {
  try {
    v_Entradas = v_Servico.EnumEntries();
    v_ErroRas = 0;
  } catch (const std::exception&) {
    v_Entradas.clear();
    v_ErroRas = ras::kErroConfiguracao;
  }
  return v_ErroRas;
}

std::string TConexaoRas::f_NomeConexao(std::uint32_t indice) const {
  return indice == 0 || indice > v_Entradas.size() ? std::string() : v_Entradas[indice - 1];
}

void TConexaoRas::desligaLinha() {
  // The handle and port flag are cleared before HangUp, so the object counts as closed even if
  // HangUp throws; the service's result is ignored.
  const t_HandleRas h = std::exchange(v_Handle, 0);
  v_PortaAberta = false;
  if (h == 0) return;
  try {
    v_Servico.HangUp(h);
  } catch (const std::exception&) {
    // The line's fate is the service's; the attempt's result already says what failed.
  }
}

std::uint32_t TConexaoRas::f_Desconecta() {
  // With no handle and no open port, the result is kPortaJaFechada; a port marked open without a
  // handle returns 0 and hangs up nothing.
  if (v_Handle == 0 && !v_PortaAberta) return v_ErroRas = ras::kPortaJaFechada;
  const t_HandleRas h = std::exchange(v_Handle, 0);
  v_PortaAberta = false;
  try {
    v_ErroRas = h == 0 ? 0 : v_Servico.HangUp(h);
  } catch (const std::exception&) {
    v_ErroRas = ras::kErroConfiguracao;
  }
  return v_ErroRas;
}

void TConexaoRas::p_Cancela() {
  v_CancelaEspera = true;
  // Only an attempt in progress (v_Tentativa non-zero) is closed as Cancelada; v_CancelaEspera
  // also cuts short a pause between attempts.
  if (v_Fechamento == Fechamento::Aberta && v_Tentativa != 0) v_Fechamento = Fechamento::Cancelada;
}

void TConexaoRas::p_Redisca() {
  if (v_Fechamento == Fechamento::Aberta && v_Tentativa != 0) v_Fechamento = Fechamento::Redisca;
}

bool TConexaoRas::aguardaIntervalo(int segundos) {
  // Counts down once per second, e.g. 3 shows "3 seg.", "2 seg." and "1 seg."; a cancel ends the
  // current second early. The empty caption clears the display. Returns false when cancelled.
  for (int restam = segundos; restam > 0 && !v_CancelaEspera; --restam) {
    if (OnAguardando) OnAguardando("Aguardando para nova tentativa... (" + std::to_string(restam) + " seg.)");
    waitUntil([this] { return v_CancelaEspera; }, 1000);
  }
  if (OnAguardando) OnAguardando(std::string());
  return !v_CancelaEspera;
}

void TConexaoRas::aoNotificar(unsigned tentativa, const T_NotificacaoRas& n) {
  // Notifications from an older attempt, or from one already closed, are dropped so a late
  // callback cannot change the next dial's result.
  if (tentativa != v_Tentativa || v_Fechamento != Fechamento::Aberta) return;
  std::string texto = n.erro != 0 ? f_ErroRasString(n.erro) : f_TextoEstadoRas(n.estado);
  if (n.erro == 0 && (n.estado == ras::kEstadoConectandoDevice || n.estado == ras::kEstadoDeviceConectado))
    texto += " " + n.deviceType + " (" + n.deviceName + ")";
  detalhe(texto + "...");

  // When stop-at-errors is on, a port already open is offered to the user; v_DentroEventoAsync
  // stops a nested notification from asking again while the question is open. Accepting treats the
  // line as connected.
  if (n.erro == ras::kPortaJaAberta && v_PararEmErros && OnPortaEmUso && !v_DentroEventoAsync) {
    v_DentroEventoAsync = true;
    const bool usar = OnPortaEmUso();
    v_DentroEventoAsync = false;
    if (usar) {
      v_PortaAberta = true;
      v_Resultado = 0;
      detalhe("Conexão OK");
      v_Fechamento = Fechamento::Sucesso;
      return;
    }
  }
  if (n.erro != 0) {
    detalhe(std::to_string(n.erro) + " - Erro: " + texto);
    v_Resultado = n.erro;
    // With stop-at-errors the window stays open for the user's choice.
    if (!v_PararEmErros) v_Fechamento = Fechamento::Abortada;
    return;
  }
  if (n.estado == ras::kEstadoPortaAberta) v_PortaAberta = true;
  // Only the connected state closes the attempt; other states just report progress.
  if (n.estado == ras::kEstadoConectado) {
    v_PortaAberta = true;
    v_Resultado = 0;
    detalhe("Conexão OK");
    v_Fechamento = Fechamento::Sucesso;
  }
}

std::uint32_t TConexaoRas::f_Conecta(const std::string& v_szEntryName, const std::string& v_szUserName,
                                     const std::string& v_szPassword, const std::string& v_szDomain,
                                     int v_TentRasDial, int v_IntervRasDial, bool pararEmErrosPedido) {
  v_CancelaEspera = false;
  v_PararEmErros = pararEmErrosPedido;
  t_HandleRas ativa = 0;
  try {
    atualizaConexoesAtivas();
  } catch (const std::exception&) {
    return v_ErroRas = ras::kErroConfiguracao;
  }
  // An entry that is already connected is adopted with its handle, and no dial is made.
  if (f_ConexaoEstahAtiva(v_szEntryName, &ativa)) {
    v_Handle = ativa;
    v_PortaAberta = true;
    return v_ErroRas = 0;
  }

  const int tentativas = std::max(1, v_TentRasDial);
  std::uint32_t resultado = 0;
  bool rediscou = false;
  for (int i = 1;; ++i) {
    // A redial waits too, unless the user chose it after reading an error.
    const bool espera = rediscou ? !pararEmErrosPedido : i > 1;
    rediscou = false;
    if (espera && !aguardaIntervalo(v_IntervRasDial)) break;
    // Stop-at-errors applies only to the last attempt, so earlier failures retry without asking
    // the user.
    v_PararEmErros = pararEmErrosPedido && i == tentativas;
    if (v_PortaAberta) {
      resultado = ras::kPortaAbertaOutroProcesso;
      desligaLinha();
      break;
    }
    if (tentativas > 1) detalhe("Tentativa " + std::to_string(i) + " de " + std::to_string(tentativas) + ".");
    detalhe("Executando conexão \"" + v_szEntryName + "\"");

    desligaLinha();
    // The new attempt number makes aoNotificar ignore callbacks from earlier dials.
    const unsigned tentativa = ++v_Tentativa;
    v_Resultado = ras::kNaoEfetuada;
    v_Fechamento = Fechamento::Aberta;
    std::uint32_t inicio = 0;
    try {
      inicio = v_Servico.Dial({v_szEntryName, v_szUserName, v_szPassword, v_szDomain},
                              [this, tentativa](const T_NotificacaoRas& n) { aoNotificar(tentativa, n); }, v_Handle);
    } catch (const std::exception&) {
      inicio = ras::kErroConfiguracao;
    }
    // A non-zero return from Dial means the dial did not start; closing as Cancelada with that
    // code ends the wait at once.
    if (inicio != 0) {
      v_Resultado = inicio;
      v_Fechamento = Fechamento::Cancelada;
    }
    // The service ends every dial with the connected state or an error; the
    // cancel button is the way out of a dial that hangs.
    while (!waitUntil([this] { return v_Fechamento != Fechamento::Aberta; }, std::numeric_limits<int>::max())) {
    }
    const Fechamento fechamento = v_Fechamento;
    // Resetting v_Tentativa makes later notifications, p_Cancela and p_Redisca no-ops until the
    // next attempt.
    v_Tentativa = 0;
    resultado = v_Resultado;
    // A cancel without an error code reports kCancelado; a cancel after an error keeps that error.
    if (fechamento == Fechamento::Cancelada && (resultado == 0 || resultado == ras::kNaoEfetuada))
      resultado = ras::kCancelado;
    if (resultado != 0) desligaLinha();
    // A redial restarts the count: i becomes 1 again, giving the full number of attempts.
    if (fechamento == Fechamento::Redisca) {
      rediscou = true;
      i = 0;
      continue;
    }
    // A failure is retried while attempts remain, unless the attempt was cancelled.
    if (fechamento != Fechamento::Cancelada && resultado != 0 && i < tentativas) continue;
    break;
  }
  try {
    atualizaConexoesAtivas();
  } catch (const std::exception&) {
    // The result of the dial stands.
  }
  return v_ErroRas = resultado;
}

}  // namespace velmar
