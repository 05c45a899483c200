#pragma once
// TConexaoRas: brings a dial-up line up before the connection to the server,
// and hangs it up afterwards. It dials a named entry of the dial-up service
// (dialup_service.h) with a user, password and domain, retries, and turns
// every failure into a code (dialup_codes.h) with a text (f_ErroRasString).
// With the null service every operation that reaches the service gives 9995.
//
// Everything runs on the event-loop thread: f_Conecta waits servicing the
// loop (common/event_wait.h), so the service's notifications, timers and the
// progress window's buttons (p_Cancela, p_Redisca) are handled meanwhile.
//
// For the connection:
//   code = ras.f_Conecta(entry, user, password, domain, tries, intervalSeconds, stopAtErrors);
//   0 (or 602 accepted by the user) means the line is up; otherwise hang up,
//   and ras.f_ErroRasString(code) is the text to report; 9996 means the user
//   cancelled and no more attempts should follow.
//   ras.f_Desconecta() hangs up (9999 when no line is held).
//
// What a progress window shows comes through three optional callbacks; with
// none set it runs headless:
//   OnDetalhe      each line of the progress detail list;
//   OnAguardando   the waiting notice between attempts ("Aguardando para nova
//                  tentativa... (N seg.)"), an empty text when it goes away;
//   OnPortaEmUso   the question asked on error 602 when stop-at-errors is on;
//                  unset means "No".

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "transport/dialup_codes.h"
#include "transport/dialup_service.h"

namespace velmar {

class TConexaoRas {
 public:
  explicit TConexaoRas(TDialUpService& servico);
  TConexaoRas(const TConexaoRas&) = delete;
  TConexaoRas& operator=(const TConexaoRas&) = delete;

  // Brings the entry up, trying `tentativas` times (at least once) with
  // `intervaloSeg` seconds between attempts. An active connection of the
  // entry counts as up at once. With `pararEmErros`, an error on the last
  // attempt waits for p_Cancela or p_Redisca (the user reads the error and
  // chooses): pass it only when someone can press them.
  std::uint32_t f_Conecta(const std::string& v_szEntryName, const std::string& v_szUserName,
                          const std::string& v_szPassword, const std::string& v_szDomain, int v_TentRasDial,
                          int v_IntervRasDial, bool v_PararEmErros);
  // Hangs up the line this object brought up (or found up); 9999 when none.
  std::uint32_t f_Desconecta();

  // The progress window's buttons, during f_Conecta. Cancel ends the
  // attempts (9996 unless an error came); redial starts them again at 1.
  void p_Cancela();
  void p_Redisca();

  std::string f_ErroRasString(std::uint32_t codigo);
  std::uint32_t ErroRas() const { return v_ErroRas; }
  bool f_PortaAberta() const { return v_PortaAberta; }

  // Active connections of the service, re-read on each call.
  bool f_ConexaoEstahAtiva(const std::string& nome, t_HandleRas* handle = nullptr);
  std::uint32_t QtdConexoesAtivas();
  T_ConexaoAtiva f_ConexaoAtiva(std::uint32_t indice);  // from 1; empty beyond the list
  std::uint32_t f_DesconectaOutra(t_HandleRas handle);

  // Entry names, for the configuration dialog.
  std::uint32_t f_AtualizaListaConexoes();
  std::string f_NomeConexao(std::uint32_t indice) const;  // from 1; empty beyond the list
  std::uint32_t QtdListaConexoes() const { return static_cast<std::uint32_t>(v_Entradas.size()); }

  std::function<void(const std::string& linha)> OnDetalhe;
  std::function<void(const std::string& texto)> OnAguardando;
  std::function<bool()> OnPortaEmUso;

 private:
  enum class Fechamento { Aberta, Sucesso, Abortada, Cancelada, Redisca };

  void detalhe(const std::string& linha);
  void aoNotificar(unsigned tentativa, const T_NotificacaoRas& n);
  bool aguardaIntervalo(int segundos);
  void desligaLinha();
  void atualizaConexoesAtivas();

  TDialUpService& v_Servico;
  std::uint32_t v_ErroRas = 0;
  bool v_PortaAberta = false;
  bool v_PararEmErros = false;
  bool v_DentroEventoAsync = false;
  t_HandleRas v_Handle = 0;
  std::vector<T_ConexaoAtiva> v_ConexoesAtivas;
  std::vector<std::string> v_Entradas;

  // The attempt in progress: its number (stale notifications are dropped),
  // its result and how its progress window closed.
  unsigned v_Tentativa = 0;
  std::uint32_t v_Resultado = 0;
  Fechamento v_Fechamento = Fechamento::Aberta;
  bool v_CancelaEspera = false;
};

}  // namespace velmar
