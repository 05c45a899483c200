#pragma once
// A session engine wired for a program without windows: the configuration
// (a given file, the user's own, or a throwaway one when the server is named
// on the command line), the logs it names, an automation state that never
// lets the engine ask anything, and every message the engine would show
// printed on standard error.

#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>

#include "common/message_box.h"
#include "config/client_configuration.h"
#include "config/script_state.h"
#include "session/cliente_engine.h"
#include "session/event_logs.h"

namespace velmar {

// Prints each box the engine would show, instead of showing it.
class StderrPresenter : public MessagePresenter {
 public:
  MessageResult show(const std::string& text, MessageKind, const std::string&, int,
                     MessageAlignment) override;
};

struct OpcoesClienteSemJanela {
  std::string programa;       // for messages: "velmar-logon: ..."
  std::string servidor;       // non-empty: a throwaway configuration pointed here
  std::string porta;
  std::string arquivoConfig;  // empty: the user's own configuration file
  std::string contexto;       // the context text as typed ("ctx", "ctx@server"); empty: the configured one
};

class ClienteSemJanela {
 public:
  // Reads the configuration and makes the engine; `erro` is set (and the
  // engine not made) when the configuration cannot be used.
  explicit ClienteSemJanela(const OpcoesClienteSemJanela& opcoes);
  ~ClienteSemJanela();
  ClienteSemJanela(const ClienteSemJanela&) = delete;
  ClienteSemJanela& operator=(const ClienteSemJanela&) = delete;

  std::optional<std::string> erro;
  TfrCliente& engine() { return *v_Engine; }
  ConfiguracaoCliente& config() { return *v_Config; }
  // The context text the session logs on to.
  const std::string& contexto() const { return v_Contexto; }

 private:
  QTemporaryDir v_Descartavel;
  std::string v_Contexto;
  std::unique_ptr<ConfiguracaoCliente> v_Config;
  T_Script v_Script;
  std::unique_ptr<EventLogs> v_Logs;
  StderrPresenter v_Presenter;
  std::unique_ptr<TfrCliente> v_Engine;
};

}  // namespace velmar
