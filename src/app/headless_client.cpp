#include "app/headless_client.h"

#include <filesystem>
#include <iostream>

#include "config/config_startup.h"
#include "config/path_macros.h"
#include "transfer/file_procedures.h"
#include "transport/socket_component.h"

namespace velmar {

MessageResult StderrPresenter::show(const std::string& text, MessageKind, const std::string&, int,
                                    MessageAlignment) {
  std::cerr << text << '\n';
  return MessageResult::Close;
}

ClienteSemJanela::ClienteSemJanela(const OpcoesClienteSemJanela& opcoes) {
  const PastasPlataforma pastas = f_PastasPlataforma();
  std::string arquivoConfig = opcoes.arquivoConfig;
  if (!opcoes.servidor.empty()) {
    if (!v_Descartavel.isValid()) {
      erro = "cannot make a temporary folder";
      return;
    }
    arquivoConfig = v_Descartavel.filePath("VelmarCl.ini").toStdString();
  } else if (arquivoConfig.empty()) {
    arquivoConfig = f_ArquivoConfiguracaoPadrao(pastas);
  }
  auto aviso = [programa = opcoes.programa](const std::string& m) { std::cerr << programa << ": " << m << '\n'; };
  v_Config = std::make_unique<ConfiguracaoCliente>(arquivoConfig, pastas, SinksConfiguracao{aviso, aviso});
  v_Config->p_LerConfiguracao();

  v_Script.v_Ativo = true;  // nobody to ask: errors are printed, never asked about
  v_Script.Execucao().v_Interagir = false;
  ConfiguracaoCliente* config = v_Config.get();
  v_Logs = std::make_unique<EventLogs>(
      v_Script, [config](const std::string& s) { return std::filesystem::path(config->f_ExpandeMacros(s)); },
      aviso);
  v_Logs->setSettings(v_Config->v_RegCfgCliente);

  TfrClienteAmbiente ambiente;
  ambiente.config = v_Config.get();
  ambiente.script = &v_Script;
  ambiente.logs = v_Logs.get();
  ambiente.presenter = [this]() -> MessagePresenter& { return v_Presenter; };
  ambiente.nomeModulo = "VelmarCl";
  v_Engine = std::make_unique<TfrCliente>(std::move(ambiente));
  p_InstalaProcedimentosArquivo(*v_Engine);

  T_RegCfgCliente& cfg = v_Config->v_RegCfgCliente;
  v_Contexto = opcoes.contexto.empty() ? cfg.v_Contexto : opcoes.contexto;
  if (v_Contexto.empty()) {
    erro = "no context given and none configured (use --context)";
    return;
  }
  v_Config->p_LerConfigServidor(v_Contexto);
  if (!opcoes.servidor.empty()) cfg.v_Servidor = opcoes.servidor;
  if (!opcoes.porta.empty()) cfg.v_PortaTcp = opcoes.porta;
  if (cfg.v_Servidor.empty() && v_Contexto.find('@') == std::string::npos)
    erro = "no server configured for context " + v_Contexto + " (use --server)";
}

ClienteSemJanela::~ClienteSemJanela() {
  if (v_Engine && v_Engine->SockSincrono().Connected())
    v_Engine->p_FinalizaConexao(v_Engine->SockSincrono(), true);
}

}  // namespace velmar
