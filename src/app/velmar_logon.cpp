// velmar-logon: logs a user on to an exchange server without any window and
// prints the server's identification and the user's rights.
//
//   velmar-logon --server HOST [--port PORT] USER CONTEXT
//   velmar-logon [--config FILE] USER CONTEXT
//
// The password is read from the terminal (echo off) or, when standard input
// is not a terminal, from its first line. With --server the built-in
// defaults are used in a throwaway configuration, so nothing of the user's
// is read or written; otherwise the configuration file (the user's own by
// default) gives the context's server. Exit status: 0 logged on, 1 the logon
// failed (the error is printed), 2 bad usage.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/logon_report.h"
#include "app/password_prompt.h"
#include "codecs/message_box.h"
#include "config/client_configuration.h"
#include "config/config_startup.h"
#include "config/path_macros.h"
#include "config/script_state.h"
#include "engine/cliente_engine.h"
#include "engine/error_table.h"
#include "engine/event_logs.h"
#include "engine/packet_records.h"

namespace {

int usage() {
  std::cerr << "usage: velmar-logon [--server HOST] [--port PORT] [--config FILE] USER CONTEXT\n"
               "The password is read from the terminal, or from the first line of standard input.\n";
  return 2;
}

// Prints each box the engine would show, instead of showing it.
class StderrPresenter : public velmar::MessagePresenter {
 public:
  velmar::MessageResult show(const std::string& text, velmar::MessageKind, const std::string&, int,
                             velmar::MessageAlignment) override {
    std::cerr << text << '\n';
    return velmar::MessageResult::Close;
  }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace velmar;
  QCoreApplication app(argc, argv);
  std::string servidor, porta, arquivoConfig;
  std::vector<std::string> posicionais;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto valor = [&](std::string& destino) {
      if (i + 1 >= argc) return false;
      destino = argv[++i];
      return true;
    };
    if (a == "--server") {
      if (!valor(servidor)) return usage();
    } else if (a == "--port") {
      if (!valor(porta)) return usage();
    } else if (a == "--config") {
      if (!valor(arquivoConfig)) return usage();
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      posicionais.push_back(a);
    }
  }
  if (posicionais.size() != 2 || (!servidor.empty() && !arquivoConfig.empty()) ||
      (servidor.empty() && !porta.empty()))
    return usage();
  const std::string& usuario = posicionais[0];
  const std::string& contexto = posicionais[1];

  const std::optional<std::string> senha = f_LeSenhaLogon("Password for " + usuario + ": ");
  if (!senha) {
    std::cerr << "velmar-logon: no password on standard input\n";
    return 2;
  }

  const PastasPlataforma pastas = f_PastasPlataforma();
  QTemporaryDir descartavel;
  if (!servidor.empty()) {
    if (!descartavel.isValid()) {
      std::cerr << "velmar-logon: cannot make a temporary folder\n";
      return 1;
    }
    arquivoConfig = descartavel.filePath("VelmarCl.ini").toStdString();
  } else if (arquivoConfig.empty()) {
    arquivoConfig = f_ArquivoConfiguracaoPadrao(pastas);
  }
  auto aviso = [](const std::string& m) { std::cerr << m << '\n'; };
  ConfiguracaoCliente config(arquivoConfig, pastas, SinksConfiguracao{aviso, aviso});
  config.p_LerConfiguracao();

  T_Script script;
  script.v_Ativo = true;  // nobody to ask: errors are printed, never asked about
  script.Execucao().v_Interagir = false;
  EventLogs logs(script, [&](const std::string& s) { return std::filesystem::path(config.f_ExpandeMacros(s)); },
                 aviso);
  logs.setSettings(config.v_RegCfgCliente);
  StderrPresenter presenter;

  TfrClienteAmbiente ambiente;
  ambiente.config = &config;
  ambiente.script = &script;
  ambiente.logs = &logs;
  ambiente.presenter = [&]() -> MessagePresenter& { return presenter; };
  ambiente.nomeModulo = "VelmarCl";
  TfrCliente engine(std::move(ambiente));

  config.p_LerConfigServidor(contexto);
  T_RegCfgCliente& cfg = config.v_RegCfgCliente;
  if (!servidor.empty()) cfg.v_Servidor = servidor;
  if (!porta.empty()) cfg.v_PortaTcp = porta;
  if (cfg.v_Servidor.empty() && contexto.find('@') == std::string::npos) {
    std::cerr << "velmar-logon: no server configured for context " << contexto << " (use --server)\n";
    return 2;
  }

  engine.p_ExecutaLogon(usuario, *senha, nullptr, contexto);
  if (!engine.v_Logado) {
    std::cerr << "velmar-logon: logon refused: " << engine.v_CodUltimoErro << " - "
              << errorText(engine.v_CodUltimoErro) << "\n";
    return 1;
  }
  std::cout << f_RelatorioIdentificacao(engine.v_IdServidor) << '\n'
            << f_RelatorioDireitos(engine.v_RegRespLogon);
  engine.p_FinalizaConexao(engine.SockSincrono(), true);
  return 0;
}
