#pragma once
// What the command-line programs add around a session controller: the
// configuration they name (a given file, the user's own, or a throwaway one
// when the server is named on the command line), the context and its server
// from the options, every message the engine would show printed on standard
// error, and SIGINT and SIGTERM turned into a cancel so that the run still
// cleans up (the throwaway configuration included).

#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>

#include "app/termination_signals.h"
#include "common/message_box.h"
#include "session/session_controller.h"
#include "transfer/session_transfers.h"

namespace velmar {

// Prints each box the engine would show, instead of showing it.
class StderrPresenter : public MessagePresenter {
 public:
  MessageResult show(const std::string& text, MessageKind, const std::string&, int,
                     MessageAlignment) override;
};

struct HeadlessClientOptions {
  std::string programa;       // for messages: "velmar-logon: ..."
  std::string servidor;       // non-empty: a throwaway configuration pointed here
  std::string porta;
  std::string arquivoConfig;  // empty: the user's own configuration file
  std::string contexto;       // the context text as typed ("ctx", "ctx@server"); empty: the configured one
};

class HeadlessClient {
 public:
  // Reads the configuration and makes the controller; `erro` is set when the
  // options cannot be used (the controller may then be missing).
  explicit HeadlessClient(const HeadlessClientOptions& opcoes);
  ~HeadlessClient();
  HeadlessClient(const HeadlessClient&) = delete;
  HeadlessClient& operator=(const HeadlessClient&) = delete;

  std::optional<std::string> erro;
  SessionController& controller() { return *v_Controller; }
  TfrCliente& engine() { return v_Controller->engine(); }
  // The context text the session logs on to.
  const std::string& contexto() const { return v_Contexto; }
  // A SIGINT or SIGTERM came: the run is being cancelled.
  static bool interrompido() { return TerminationSignals::caught() != 0; }

 private:
  // First made, last gone: the signals are caught until everything else is cleaned.
  TerminationSignals v_Sinais;
  QTemporaryDir v_Descartavel;
  std::string v_Contexto;
  StderrPresenter v_Presenter;
  std::unique_ptr<SessionController> v_Controller;
  std::unique_ptr<SessionTransfers> v_Transferencias;
};

}  // namespace velmar
