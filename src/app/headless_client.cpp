/*
 * Builds a command-line session. The constructor picks the configuration file, makes the
 * controller and its transfers, then resolves the context and the server, recording any unusable
 * option in erro. StderrPresenter turns every message box into a line on standard error, answered
 * with Close.
 */
#include "app/headless_client.h"

#include <iostream>

#include "config/client_configuration.h"
#include "config/config_startup.h"
#include "config/path_macros.h"

namespace velmar {

MessageResult StderrPresenter::show(const std::string& text, MessageKind, const std::string&, int,
                                    MessageAlignment) {
  std::cerr << text << '\n';
  return MessageResult::Close;
}

HeadlessClient::HeadlessClient(const HeadlessClientOptions& opcoes)
    : v_Sinais([this] {
        if (v_Controller) v_Controller->cancel();
      }) {
  SessionSetup setup;
  setup.folders = f_PastasPlataforma();
  setup.configFile = opcoes.arquivoConfig;
  if (!opcoes.servidor.empty()) {
    if (!v_Descartavel.isValid()) {
      erro = "cannot make a temporary folder";
      return;
    }
    setup.configFile = v_Descartavel.filePath("VelmarCl.ini").toStdString();
  } else if (setup.configFile.empty()) {
    setup.configFile = f_ArquivoConfiguracaoPadrao(setup.folders);
  }
  setup.warn = [programa = opcoes.programa](const std::string& m) { std::cerr << programa << ": " << m << '\n'; };
  setup.presenter = [this]() -> MessagePresenter& { return v_Presenter; };
  setup.headless = true;
  v_Controller = std::make_unique<SessionController>(std::move(setup));
  v_Transferencias = std::make_unique<SessionTransfers>(*v_Controller);

  ConfiguracaoCliente& config = v_Controller->config();
  T_RegCfgCliente& cfg = config.v_RegCfgCliente;
  v_Contexto = opcoes.contexto.empty() ? cfg.v_Contexto : opcoes.contexto;
  if (v_Contexto.empty()) {
    erro = "no context given and none configured (use --context)";
    return;
  }
  // The context's server settings are read first, so the command-line server and port below
  // overwrite them rather than the reverse.
  config.p_LerConfigServidor(v_Contexto);
  if (!opcoes.servidor.empty()) cfg.v_Servidor = opcoes.servidor;
  if (!opcoes.porta.empty()) cfg.v_PortaTcp = opcoes.porta;
  // A context text containing '@' names its own server, so only a context without one needs a
  // configured server.
  if (cfg.v_Servidor.empty() && v_Contexto.find('@') == std::string::npos)
    erro = "no server configured for context " + v_Contexto + " (use --server)";
}

HeadlessClient::~HeadlessClient() {
  // The transfers' view goes before the controller whose engine holds it.
  v_Transferencias.reset();
  v_Controller.reset();
}

}  // namespace velmar
