#pragma once
// Building error values for the client's own failures and reporting errors:
// to the user (only when the user may be told), always to the error log, and
// to the automation script, whose run is marked as failed.

#include <bitset>
#include <functional>
#include <initializer_list>
#include <string>

#include "wire/error_value.h"

namespace velmar {

class EventLogs;
class MessagePresenter;
class T_Script;

// Error state the session engine keeps across exchanges.
struct EngineErrorState {
  // The current exchange failed at the communication level; set by the
  // socket and HTTP error events, cleared when an exchange starts.
  bool v_ErroComm = false;
  int v_CodErroTcp = 0;
  std::string v_MsgErroTcp;  // the last communication error's text
  // Kind the automation script records for a failure: 0 transaction,
  // 1 dial-up, 2 connection.
  int v_TipoErroScript = 0;
  // An automatic inbox query is running: errors are logged, never shown.
  bool v_ConsultandoAut = false;
};

// Codes 0..255 that a caller does not count as errors (20 for a list that
// may be empty). Codes above 255 are never in the set.
class ErrorCodeSet {
 public:
  ErrorCodeSet(std::initializer_list<int> codes);
  bool contains(int code) const;

 private:
  std::bitset<256> v_Codes;
};

class ErrorReporter {
 public:
  // Returns the presenter current at the time a message is shown (the
  // windowed program replaces the headless one at start).
  using PresenterSource = std::function<MessagePresenter&()>;

  // All four must outlive the reporter.
  ErrorReporter(EngineErrorState& state, T_Script& script, const EventLogs& logs,
                PresenterSource presenter);

  // Messages may be shown: the user may be asked (no script, or one that
  // interacts) and no automatic inbox query is running.
  bool f_PodeMostrar() const;
  // Warning box "Atenção" with `text`, when messages may be shown.
  void p_Mostra(const std::string& text) const;

  // The error value of a client-side failure: the code and its text. During
  // a broken exchange (v_ErroComm) any failure is reported instead as a
  // communication error (65) carrying the socket's message.
  ErrorValue p_Erro(ErrorCode v_CodErro) const;
  // The code's text, a blank and `Str`; shown when `v_PodeInteragir` and
  // messages may be shown, always written to the error log.
  ErrorValue p_ErroAdicional(ErrorCode v_CodErro, bool v_PodeInteragir, const std::string& Str) const;

  // Reports an error: "code - text" (text followed by " (extra)" when an
  // extra text is given) is shown when `v_MostraMsg` and messages may be
  // shown, always written to the error log, and marks the script's run as
  // failed with the engine's current kind.
  void p_TrataErroEx(const ErrorValue& v_RegErro, const std::string& v_MsgErroExtra,
                     bool v_MostraMsg) const;
  // For list queries: "no data" (code 20) is reported with the caller's own
  // text; always with display.
  void p_TrataErroConsulta(ErrorValue v_RegErro, const std::string& v_MsgSemDados) const;
  // Reports the error as p_TrataErroEx with display and returns true, unless
  // its code is one of `v_NaoErros`: then nothing happens and the result is
  // false.
  bool f_TrataErro(const ErrorCodeSet& v_NaoErros, const ErrorValue& v_RegErro) const;

 private:
  EngineErrorState& v_State;
  T_Script& v_Script;
  const EventLogs& v_Logs;
  PresenterSource v_Presenter;
};

}  // namespace velmar
