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
// failed (the error is printed, with its cause), 2 bad usage.

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/headless_client.h"
#include "app/logon_report.h"
#include "app/password_prompt.h"
#include "session/cliente_engine.h"
#include "session/session_controller.h"
#include "wire/error_table.h"

namespace {

int usage() {
  std::cerr << "usage: velmar-logon [--server HOST] [--port PORT] [--config FILE] USER CONTEXT\n"
               "The password is read from the terminal, or from the first line of standard input.\n";
  return 2;
}

int f_Executa(int argc, char** argv) {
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

  HeadlessClient cliente({.programa = "velmar-logon", .servidor = servidor, .porta = porta,
                            .arquivoConfig = arquivoConfig, .contexto = contexto});
  if (cliente.erro) {
    std::cerr << "velmar-logon: " << *cliente.erro << "\n";
    return 2;
  }
  SessionController& controller = cliente.controller();
  TfrCliente& engine = controller.engine();
  if (!controller.logon(usuario, *senha, contexto)) {
    if (HeadlessClient::interrompido()) return 1;
    // The answer's own text: for a station identification that failed, it
    // carries the cause ("Erro Conexão não efetuada (...)").
    const ErrorValue erro =
        controller.lastError().value_or(ErrorValue{engine.transaction.v_CodUltimoErro, errorText(engine.transaction.v_CodUltimoErro)});
    std::cerr << "velmar-logon: logon refused: " << erro.v_CodErro << " - " << erro.v_Descricao << "\n";
    return 1;
  }
  std::cout << f_RelatorioIdentificacao(engine.connection.v_IdServidor) << '\n'
            << f_RelatorioDireitos(engine.session.v_RegRespLogon);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int status = f_Executa(argc, argv);
  velmar::TerminationSignals::reraise();
  return status;
}
