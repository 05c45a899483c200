#pragma once
// The operating system's dial-up service, as the dial-up object (dialup.h)
// needs it: the entries, the active connections, dialing with state
// notifications, hanging up and the texts of its error codes. This platform
// has no such service; the backends are:
//   TDialUpIndisponivel (below): the station cannot dial; every call fails,
//     which the dial-up object reports as 9995;
//   TDialUpRoteirizado (dialup_scripted.h): plays a script of outcomes, for
//     tests of the connection's dial-up paths.
// A backend for a real service (NetworkManager, pppd) would implement the
// same few calls.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmar {

using t_HandleRas = std::uintptr_t;  // 0: none

// One active connection of the service.
struct T_ConexaoAtiva {
  t_HandleRas v_HandleConexao = 0;
  std::string v_NomeConexao;  // entry name
  std::string v_DeviceName;
  std::string v_DeviceType;
  std::uint32_t v_Status = 0;      // connection state (dialup_codes.h)
  std::uint32_t v_ErroStatus = 0;  // the state's error code, 0 when none
  std::string v_StatusString;      // the state's text
};

struct T_ParametrosDiscagem {
  std::string entrada;
  std::string usuario;
  std::string senha;  // never logged
  std::string dominio;
};

// One state notification of a dial in progress.
struct T_NotificacaoRas {
  std::uint32_t estado = 0;
  std::uint32_t erro = 0;  // 0: none; else a service error code
  std::string deviceType;
  std::string deviceName;
};

class TDialUpService {
 public:
  // Called from the event loop of the thread that dialed, once per state,
  // until the connected state (8192) or an error.
  using Notificacao = std::function<void(const T_NotificacaoRas&)>;

  virtual ~TDialUpService() = default;
  // Any call may throw when the service itself is missing or broken.
  virtual std::vector<std::string> EnumEntries() = 0;
  virtual std::vector<T_ConexaoAtiva> EnumConnections() = 0;
  // Stores user, password and domain as the entry's dial parameters and
  // starts dialing it. Returns 0 with `handle` set, then notifies; or an
  // error code when dialing cannot start (`handle` may still be set).
  virtual std::uint32_t Dial(const T_ParametrosDiscagem& parametros, Notificacao notificacao,
                             t_HandleRas& handle) = 0;
  // Hangs up a connection, dialing or connected; its notifications stop.
  virtual std::uint32_t HangUp(t_HandleRas handle) = 0;
  // The service's text for one of its error codes.
  virtual std::string ErrorString(std::uint32_t codigo) = 0;
};

// No dial-up service on this station.
class TDialUpIndisponivel final : public TDialUpService {
 public:
  std::vector<std::string> EnumEntries() override;
  std::vector<T_ConexaoAtiva> EnumConnections() override;
  std::uint32_t Dial(const T_ParametrosDiscagem&, Notificacao, t_HandleRas&) override;
  std::uint32_t HangUp(t_HandleRas) override;
  std::string ErrorString(std::uint32_t) override;
};

}  // namespace velmar
