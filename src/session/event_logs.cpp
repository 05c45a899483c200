#include "session/event_logs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "common/picture_format.h"
#include "common/windows1252.h"
#include "config/script_state.h"
#include "common/private_files.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string datePrefix(const CivilTime& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d %02d:%02d:%02d ", t.day, t.month, t.year,
                t.hour, t.minute, t.second);
  return buffer;
}

const std::string c_Picture25(25, 'X');

// One line as stored: prefix, message with control characters made visible
// so one event stays on one line, Windows-1252, CRLF.
std::string lineBytes(const std::string& prefix, const std::string& message) {
  std::string text = prefix + message;
  for (std::size_t i = prefix.size(); i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 32) text[i] = '|';
  }
  return toWindows1252(text) + "\r\n";
}

// 0 on success, else the errno of the failure. A regular file takes the
// whole line in one write; the loop only covers signals and full disks
// that accept part of it.
int writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

CivilTime localNow() { return localCivilTime(std::time(nullptr)); }

}  // namespace

std::string transferLogHeader() {
  return padded("USUARIO_DE_ORIGEM", 25) + padded("USUARIO_DE_DESTINO", 25) +
         "DATA_DE_ENTRADA    " + " " + "NOME_DO_ARQUIVO";
}

std::string transferLogLine(const std::string& origem, const std::string& destino, TDateTime entrada,
                            const std::string& arquivo) {
  const std::optional<CivilTime> t = decodeDateTime(entrada);
  return f_FormataPicture(origem, c_Picture25) + f_FormataPicture(destino, c_Picture25) +
         datePrefix(t.value_or(CivilTime{})) + arquivo;
}

EventLogs::EventLogs(const T_Script& script, PathExpander expand, Warn warn, Clock clock)
    : v_Script(script),
      v_Expand(std::move(expand)),
      v_Warn(std::move(warn)),
      v_Clock(clock ? std::move(clock) : Clock(localNow)) {}

void EventLogs::p_Log(const fs::path& v_NomeArq, const std::string& v_Mensagem,
                      bool v_SemData) const {
  append(v_NomeArq, v_Mensagem, v_SemData, false);
}

void EventLogs::p_LogEventos(const std::string& v_Mensagem) const {
  if (v_Settings.v_LogEventos) p_LogEventosObrigatorios(v_Mensagem);
}

void EventLogs::p_LogEventosObrigatorios(const std::string& v_Mensagem) const {
  append(expanded(v_Settings.v_ArqEventos), v_Mensagem, false, false);
}

void EventLogs::p_LogErros(const std::string& v_Mensagem) const {
  const std::string& scriptLog = v_Script.Execucao().v_ArqLogErros;
  if (!scriptLog.empty()) {
    append(expanded(scriptLog), v_Mensagem, false, false);
  } else if (v_Settings.v_LogErros) {
    append(expanded(v_Settings.v_ArqErros), v_Mensagem, false, false);
  }
}

void EventLogs::p_LogTransmissao(const std::string& v_Mensagem) const {
  logTransfer(v_Script.CaixaSaida().v_ArqLogTransmissao, v_Settings.v_GeraLogTx,
              v_Settings.v_ArqLogTx, v_Mensagem);
}

void EventLogs::p_LogRecepcao(const std::string& v_Mensagem) const {
  logTransfer(v_Script.CaixaEntrada().v_ArqLogRecepcao, v_Settings.v_GeraLogRx,
              v_Settings.v_ArqLogRx, v_Mensagem);
}

void EventLogs::logTransfer(const std::string& scriptFile, bool enabled,
                            const std::string& configured, const std::string& message) const {
  const fs::path scriptPath = expanded(scriptFile);
  if (!scriptPath.empty()) append(scriptPath, message, false, true);
  if (!enabled) return;
  const fs::path configuredPath = expanded(configured);
  // A script that names the configured file itself would get every line twice.
  std::error_code ec;
  if (!scriptPath.empty() && fs::equivalent(scriptPath, configuredPath, ec)) return;
  append(configuredPath, message, false, true);
}

fs::path EventLogs::expanded(const std::string& configured) const {
  if (configured.empty()) return {};
  try {
    return v_Expand(configured);
  } catch (...) {
    try {
      warn("Exceção gravando log " + configured);
    } catch (...) {
    }
    return {};
  }
}

void EventLogs::warn(const std::string& text) const noexcept {
  if (!v_Warn) return;
  try {
    v_Warn(text);
  } catch (...) {
    // Logging never raises, not even when the warning itself fails.
  }
}

void EventLogs::append(const fs::path& file, const std::string& message, bool semData,
                       bool headerWhenNew) const {
  if (file.empty()) return;
  try {
    // The logs hold what the user sent and received: their folder and files are the user's alone.
    if (file.has_parent_path()) createPrivateFolder(file.parent_path());

    const std::string line =
        lineBytes(semData ? "DATA       HORARIO  " : datePrefix(v_Clock()), message);
    constexpr int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
    bool created = false;
    int fd = -1;
    if (headerWhenNew) {
      // O_EXCL tells atomically whether this write created the file, so two
      // writers never both put a header in.
      fd = openPrivateFile(file, flags | O_EXCL);
      created = fd >= 0;
    }
    if (fd < 0) fd = openPrivateFile(file, flags);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
      if (created) error = writeAll(fd, lineBytes("DATA       HORARIO  ", transferLogHeader()));
      if (error == 0) error = writeAll(fd, line);
      if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    }
    if (error != 0) warn(std::to_string(error) + " - Erro gravando log " + file.string());
  } catch (...) {
    try {
      warn("Exceção gravando log " + file.string());
    } catch (...) {
    }
  }
}

}  // namespace velmar
