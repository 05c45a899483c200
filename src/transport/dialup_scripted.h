#pragma once
// A dial-up service that plays a script, for tests of the paths that bring a
// line up: which dials succeed, which fail (at once or after some states),
// how long each state takes, which connections are already up. It records
// what it was asked, so a test can check the entry, user, password and
// domain each attempt used and what was hung up.
//
// Each Dial takes the next DiscagemRoteirizada: either a failure at once
// (`falhaImediata` ≠ 0), or its notifications, each `atrasoMs` after the one
// before, from the event loop. A dial that reaches the connected state
// (8192) adds an active connection of its entry; hanging up removes it and
// drops the notifications still pending. Dialing with the script exhausted
// throws, as a broken service would.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "transport/dialup_service.h"

class QObject;

namespace velmar {

struct PassoRoteiroRas {
  int atrasoMs = 0;
  std::uint32_t estado = 0;
  std::uint32_t erro = 0;
};

struct DiscagemRoteirizada {
  std::uint32_t falhaImediata = 0;
  std::vector<PassoRoteiroRas> passos;

  // Common scripts: port opened, device, connected; or an error after the
  // port opened.
  static DiscagemRoteirizada conecta(int atrasoMs = 0);
  static DiscagemRoteirizada falha(std::uint32_t erro, int atrasoMs = 0);
};

class TDialUpRoteirizado final : public TDialUpService {
 public:
  TDialUpRoteirizado();
  ~TDialUpRoteirizado() override;

  // The script.
  std::vector<std::string> entradas;
  std::vector<T_ConexaoAtiva> ativas;
  std::deque<DiscagemRoteirizada> discagens;
  std::map<std::uint32_t, std::string> textosErro;  // else "Erro <code>"

  // What was asked.
  std::vector<T_ParametrosDiscagem> discados;
  std::vector<t_HandleRas> desligados;

  std::vector<std::string> EnumEntries() override { return entradas; }
  std::vector<T_ConexaoAtiva> EnumConnections() override { return ativas; }
  std::uint32_t Dial(const T_ParametrosDiscagem& parametros, Notificacao notificacao,
                     t_HandleRas& handle) override;
  std::uint32_t HangUp(t_HandleRas handle) override;
  std::string ErrorString(std::uint32_t codigo) override;

 private:
  t_HandleRas proximo_ = 100;
  std::set<t_HandleRas> vivos_;  // dials whose notifications still count
  std::unique_ptr<QObject> contexto_;
};

}  // namespace velmar
