/*
 * Builds a headless engine on top of a private TempFolder: the constructor makes the client
 * configuration there, resets it to defaults and overrides the connection fields, opens error and
 * event logs in the same folder, and passes all of it, with the recording presenter and a beep
 * counter, to TfrCliente before installing the file procedures. Tests then drive `engine` and read
 * the folder's files back through errorLog, eventLog and configFile. Teardown order matters: the
 * engine goes first, and the folder goes last.
 */
#pragma once
// An engine wired the way the program wires it, headless, with its
// configuration and logs in a private folder, pointed at 127.0.0.1:port.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qt_app.h"
#include "temp_folder.h"
#include "common/message_box.h"
#include "config/client_configuration.h"
#include "config/script_state.h"
#include "common/cancel_control.h"
#include "session/cliente_engine.h"
#include "transfer/file_procedures.h"
#include "session/event_logs.h"
#include "transport/dialup_service.h"

namespace velmar::test {

// Writes down every box the engine shows.
class RecordingPresenter : public MessagePresenter {
 public:
  std::vector<std::string> shown;
  // Every box, questions included, gets Close, so the engine never sees a Yes or No from this
  // presenter.
  MessageResult show(const std::string& text, MessageKind, const std::string&, int,
                     MessageAlignment) override {
    shown.push_back(text);
    return MessageResult::Close;
  }
};

class Session {
 public:
  // `dialup`: the dial-up service the engine uses (none: the station cannot dial).
  explicit Session(int port, TDialUpService* dialup = nullptr) {
    // The application object must exist before the engine and its components are made.
    qtApp();
    PastasPlataforma pastas;
    pastas.temporaria = (v_Root / "tmp").string();
    pastas.dadosLocais = (v_Root / "data").string();
    config = std::make_unique<ConfiguracaoCliente>((v_Root / "VelmarCl.ini").string(), pastas,
                                                   SinksConfiguracao{});
    // Defaults come first so that only the fields below differ from a fresh configuration.
    config->p_DefaultConfiguracao();
    T_RegCfgCliente& cfg = config->v_RegCfgCliente;
    cfg.v_Servidor = "127.0.0.1";
    cfg.v_PortaTcp = std::to_string(port);
    // Five units of receive timeout keep a silent peer from stalling a test for long.
    cfg.v_TimeOutRx = 5;
    cfg.v_TipoConexao = ConexaoRede;
    cfg.v_UsarProxy = 0;
    cfg.v_ProtTransp = pt_Velmarion;
    cfg.v_MostrarLogonOk = false;
    logs = std::make_unique<EventLogs>(script, [](const std::string& s) { return std::filesystem::path(s); });
    LogSettings settings;
    settings.v_LogErros = true;
    settings.v_ArqErros = (v_Root / "erros.log").string();
    settings.v_LogEventos = true;
    settings.v_ArqEventos = (v_Root / "eventos.log").string();
    logs->setSettings(settings);

    TfrClienteAmbiente ambiente;
    ambiente.config = config.get();
    ambiente.script = &script;
    ambiente.logs = logs.get();
    // Captures `this`, so the engine always reaches the member presenter whose `shown` list the
    // tests inspect.
    ambiente.presenter = [this]() -> MessagePresenter& { return presenter; };
    ambiente.beep = [this] { ++beeps; };
    ambiente.versaoPrograma = {1, 2, 3, 4};
    ambiente.servicoDialUp = dialup;
    engine = std::make_unique<TfrCliente>(std::move(ambiente));
    // Installed after construction, on the finished engine.
    p_InstalaProcedimentosArquivo(*engine);
  }
  // Resetting here destroys the engine before `cancelar`, which is declared after it and would
  // otherwise be destroyed first.
  ~Session() { engine.reset(); }

  // Empty until the log has been written.
  std::string errorLog() const { return readFile(v_Root / "erros.log"); }
  std::string eventLog() const { return readFile(v_Root / "eventos.log"); }
  std::string configFile() const { return readFile(v_Root / "VelmarCl.ini"); }

 private:
  // First member: removed after everything that writes into it is gone.
  TempFolder v_Root;

 public:
  T_Script script;
  RecordingPresenter presenter;
  int beeps = 0;
  std::unique_ptr<ConfiguracaoCliente> config;
  std::unique_ptr<EventLogs> logs;
  std::unique_ptr<TfrCliente> engine;
  TBotaoCancelarSimples cancelar;
};

}  // namespace velmar::test
