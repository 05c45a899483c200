#pragma once
// Start-up of the configuration: preparing the data folders, the command-line
// options that choose or alter the configuration, choosing the configuration
// file and its update file.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/path_macros.h"

namespace velmar {

// Prepares the data folders before any window: the data folder, its
// "Configs" folder (copied from the program folder's when there is one), the
// common data folder, the per-user temporary folder (mode 0700), and a first
// configuration file copied from the program or data folder when the default
// one is missing. False, after `aviso` got the message, when "Configs"
// cannot be prepared: the program then ends.
bool p_PreparaPastasDados(const PastasPlataforma& pastas, const std::function<void(const std::string&)>& aviso);

// $XDG_CONFIG_HOME/Velmarion/VelmarCl.ini
std::string f_ArquivoConfiguracaoPadrao(const PastasPlataforma& pastas);

struct OpcoesConfiguracao {
  std::optional<std::string> arquivo;  // configuration file named
  bool v_SomenteConfigurar = false;    // only the configuration dialog runs
  int v_AbaConfig = 0;                 // its page (t_IdConfig)
  bool v_CfgEspecifica = false;        // that page alone
};

// Reads the options left to right ("/C:", "/CFG:", "/CONFIG:" name; "/C"
// with a page; "/CHAVES" ignored). Option names ignore case; names keep it.
// An argument that is a path ("/" followed by a folder) is not an option.
OpcoesConfiguracao f_LeOpcoesConfiguracao(const std::vector<std::string>& argumentos);

struct EscolhaConfiguracao {
  std::string arquivo;      // the configuration file
  std::string atualizacao;  // the configuration update file
};
// Chooses the configuration file: the command line's, else the running
// script's Execucao/ArqConfig, else the default. A bare name is taken in the
// common data folder and gets ".ini" when it has no extension; a named file
// that does not exist is reported to the error log (the defaults apply and
// the first save creates it). The update file is the configuration file's
// name plus ".@#$" beside the default configuration file.
EscolhaConfiguracao f_EscolheArquivoConfiguracao(const OpcoesConfiguracao& opcoes,
                                                 const std::optional<std::string>& arqConfigScript,
                                                 const PastasPlataforma& pastas,
                                                 const std::function<void(const std::string&)>& logErro,
                                                 const std::function<void(const std::string&)>& aviso);

}  // namespace velmar
