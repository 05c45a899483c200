#pragma once
// The four text logs: events, errors, transmissions and receptions. One line
// per event, "dd/mm/yyyy hh:mm:ss " before the message, Windows-1252 with
// CRLF line ends. Files are only ever appended to, each line with a single
// write, so lines from concurrent writers never interleave; the folder is
// created when missing. Logging never throws and never stops an operation:
// a failure is reported through the warning callback, if any.
//
// Callers pass messages without passwords or keys: nothing here can tell a
// secret from other text.

#include <filesystem>
#include <functional>
#include <string>

#include "common/date_time.h"
#include "config/log_settings.h"

namespace velmar {

class T_Script;

// Header of the transmission and reception logs; with the blank date prefix
// of p_Log each column stands over the fields of the record lines.
std::string transferLogHeader();
// A record of the transmission or reception log: sender and destination each
// fitted to 25 characters, the entry date-time "dd/mm/yyyy hh:mm:ss", a blank
// and the file name, so it lines up under the header.
std::string transferLogLine(const std::string& origem, const std::string& destino, TDateTime entrada,
                            const std::string& arquivo);

class EventLogs {
 public:
  // Turns a configured file name (macros, "\" separators) into a local path.
  using PathExpander = std::function<std::filesystem::path(const std::string&)>;
  // Receives the text of a failed write; the owner shows it when the user
  // may be told.
  using Warn = std::function<void(const std::string&)>;
  using Clock = std::function<CivilTime()>;

  // `script` supplies the log files an automation script names; it must
  // outlive this object.
  EventLogs(const T_Script& script, PathExpander expand, Warn warn = {}, Clock clock = {});

  void setSettings(const LogSettings& settings) { v_Settings = settings; }
  const LogSettings& settings() const { return v_Settings; }

  // Appends one line to `v_NomeArq`. Characters below 32 become "|". With
  // `v_SemData` the date prefix is replaced by "DATA       HORARIO  " (for
  // column headers).
  void p_Log(const std::filesystem::path& v_NomeArq, const std::string& v_Mensagem,
             bool v_SemData = false) const;

  void p_LogEventos(const std::string& v_Mensagem) const;
  // To the events file even while the events log is switched off.
  void p_LogEventosObrigatorios(const std::string& v_Mensagem) const;
  // To the script's error log when it names one (even with the error log
  // switched off), else to the configured one when switched on.
  void p_LogErros(const std::string& v_Mensagem) const;
  // To the script's log when it names one and to the configured file when
  // switched on; a file that does not exist yet first gets the header.
  void p_LogTransmissao(const std::string& v_Mensagem) const;
  void p_LogRecepcao(const std::string& v_Mensagem) const;

 private:
  void append(const std::filesystem::path& file, const std::string& message, bool semData,
              bool headerWhenNew) const;
  void logTransfer(const std::string& scriptFile, bool enabled, const std::string& configured,
                   const std::string& message) const;
  std::filesystem::path expanded(const std::string& configured) const;
  void warn(const std::string& text) const noexcept;

  const T_Script& v_Script;
  PathExpander v_Expand;
  Warn v_Warn;
  Clock v_Clock;
  LogSettings v_Settings;
};

}  // namespace velmar
