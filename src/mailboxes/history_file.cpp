/*
 * Writes the outgoing and incoming history files. These are Windows-1252 text with CRLF line ends,
 * starting with an "identifier:separator" header line and a titles line, then one record per line.
 * HistoryFiles reads the settings on each write and formats one record with outgoingHistoryLine or
 * incomingHistoryLine. appendHistoryLines holds a HistoryLock on the file, creates the file with
 * its headers when it is missing, renames aside a file whose header does not match the kind or
 * separator, then retries and appends the block. Field quoting, line splitting and date texts are
 * shared helpers.
 */
#include "mailboxes/history_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "common/exclusive_file.h"
#include "common/path_names.h"
#include "common/windows1252.h"
#include "config/client_configuration.h"
#include "mailboxes/history_lock.h"
#include "mailboxes/list_model.h"

namespace fs = std::filesystem;

namespace velmar {

namespace {

// Column titles in file order: 14 per kind, matching field for field the order the record builders
// write.
const std::vector<std::string>& titles(HistoryKind kind) {
  static const std::vector<std::string> saida = {
      "Nome",   "Assunto", "Destinatário", "Data do envio", "Enviado por", "Tamanho", "Data do arquivo",
      "Caminho completo", "Diretório recepção no destino", "Recibo", "Operador", "Isn", "Contexto",
      "TipoPacote"};
  static const std::vector<std::string> entrada = {
      "Nome",        "Assunto",       "Data recepção", "Recebido por", "Caminho completo", "Tamanho",
      "Data do arquivo", "Enviado por", "Data do envio", "Destinatário", "Operador", "Contexto", "Isn",
      "TipoPacote"};
  return kind == HistoryKind::Outgoing ? saida : entrada;
}

bool saida(HistoryKind kind) { return kind == HistoryKind::Outgoing; }

std::string doisDigitos(int v) {
  char t[8];
  std::snprintf(t, sizeof t, "%02d", v);
  return t;
}

// A packed DOS date as the files write it; 0 is now.
std::optional<std::string> dosDateText(std::uint32_t value, TDateTime now) {
  // A zero packed date is written as the current time.
  if (value == 0) return historyDateText(now);
  const std::optional<CivilTime> t = decodeDosDateTime(value);
  // An undecodable packed date or one outside the encodable range gives nullopt, and callers
  // substitute a placeholder.
  if (!t) return std::nullopt;
  const std::optional<TDateTime> v = encodeDateTime(*t);
  if (!v) return std::nullopt;
  return historyDateText(*v);
}

int realRenameNoReplace(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE fails with EEXIST instead of overwriting an existing target.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only an unsupported flag (EINVAL, ENOSYS) falls through to the link fallback; other errors
  // return with errno kept for the caller.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // File systems without the flag: a hard link fails on an existing name.
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  // If unlink fails after the link, both names remain and -1 is returned.
  return ::unlink(from.c_str());
}

// Writes all of `bytes` at the end (the descriptor is O_APPEND) with one
// call; 0 or errno.
int writeAll(int fd, const std::string& bytes) {
  for (;;) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A short write is reported as EIO rather than continued, so a block is never appended in two
    // pieces.
    if (n == static_cast<ssize_t>(bytes.size())) return 0;
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? errno : EIO;
  }
}

// Makes a new history file holding only its header lines: written under a
// name nobody holds in the same folder, then linked to its place, so no
// other writer ever sees it without its header. 0 (also when another
// writer made it first) or errno.
int createHistoryFile(HistoryKind kind, const std::string& path, char separator) {
  const fs::path alvo(path);
  std::error_code ec;
  // Errors here are ignored; a missing folder shows up as the create failing below.
  if (alvo.has_parent_path()) fs::create_directories(alvo.parent_path(), ec);
  const std::string pasta = alvo.has_parent_path() ? alvo.parent_path().string() + "/" : std::string();
  std::string nome;
  const int fd = createExclusiveFile(
      AT_FDCWD,
      [&] { return pasta + ".~" + alvo.filename().string() + "." + std::to_string(randomNameNumber() % 1000000000); },
      0666, nome);
  if (fd < 0) return errno;
  const std::string cabecalho = historyHeader(kind, separator) + "\r\n" + historyTitlesLine(kind, separator) + "\r\n";
  int erro = writeAll(fd, cabecalho);
  // The header reaches the disk before the file gets its real name.
  if (erro == 0 && ::fsync(fd) != 0) erro = errno;
  if (::close(fd) != 0 && erro == 0) erro = errno;
  // EEXIST means another writer linked a file first: that file is used, this one is discarded, and
  // the result is 0.
  if (erro == 0 && ::link(nome.c_str(), path.c_str()) != 0 && errno != EEXIST) erro = errno;
  ::unlink(nome.c_str());
  return erro;
}

}  // namespace

std::string_view historyIdentifier(HistoryKind kind) {
  return saida(kind) ? "Velmarion:HistoricoSaidas" : "Velmarion:HistoricoEntradas";
}

std::string historyHeader(HistoryKind kind, char separator) {
  // Outgoing with ';' gives "Velmarion:HistoricoSaidas:;".
  return std::string(historyIdentifier(kind)) + ":" + std::string(1, separator);
}

std::string historyTitlesLine(HistoryKind kind, char separator) {
  std::string linha;
  for (const std::string& t : titles(kind)) {
    if (!linha.empty()) linha += separator;
    linha += toWindows1252(t);
  }
  return linha;
}

HistoryHeader parseHistoryHeader(std::string_view line) {
  HistoryHeader h;
  // The identifier runs to the second colon: "Velmarion:HistoricoSaidas:;" gives identifier
  // "Velmarion:HistoricoSaidas" and rest ";". With fewer colons the whole line is the identifier
  // and hasRest stays false.
  const std::size_t a = line.find(':');
  if (a == std::string_view::npos) {
    h.identifier = std::string(line);
    return h;
  }
  const std::size_t b = line.find(':', a + 1);
  if (b == std::string_view::npos) {
    h.identifier = std::string(line);
    return h;
  }
  h.identifier = std::string(line.substr(0, b));
  h.rest = std::string(line.substr(b + 1));
  h.hasRest = true;
  return h;
}

std::optional<std::string> historyDateText(TDateTime value) {
  if (!std::isfinite(value)) return std::nullopt;
  const std::optional<CivilTime> t = decodeDateTime(value);
  if (!t) return std::nullopt;
  char texto[16];
  std::snprintf(texto, sizeof texto, "%04d", t->year);
  std::string s = doisDigitos(t->day) + "/" + doisDigitos(t->month) + "/" + texto;
  // The time is omitted only at exact midnight. A nonzero millisecond adds " 00:00:00", and
  // milliseconds themselves are never written.
  if (t->hour == 0 && t->minute == 0 && t->second == 0 && t->millisecond == 0) return s;
  return s + " " + doisDigitos(t->hour) + ":" + doisDigitos(t->minute) + ":" + doisDigitos(t->second);
}

std::optional<TDateTime> parseHistoryDate(std::string_view text) {
  const TDateTime v = dateValueOfText(text);
  if (std::isnan(v)) return std::nullopt;
  return v;
}

std::string historyField(std::string_view utf8, char separator, bool alwaysQuoted) {
  std::string limpo(utf8);
  // CR and LF become spaces so a record always stays on one line.
  for (char& c : limpo)
    if (c == '\r' || c == '\n') c = ' ';
  const std::string bytes = toWindows1252(limpo, '?');
  // Quoted when forced or when the text holds the separator or a quote; inner quotes are doubled,
  // so a"b becomes "a""b".
  const bool aspas = alwaysQuoted || bytes.find(separator) != std::string::npos || bytes.find('"') != std::string::npos;
  if (!aspas) return bytes;
  std::string out = "\"";
  for (const char c : bytes) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::vector<std::string> splitHistoryLine(std::string_view line, char separator) {
  std::vector<std::string> campos;
  std::size_t i = 0;
  const std::size_t n = line.size();
  for (;;) {
    std::string campo;
    std::size_t j = i;
    if (j < n && line[j] == '"') {
      ++j;
      for (;;) {
        if (j >= n) break;  // never closed: what was read
        // A quote closes the field only before the separator or the line end; elsewhere it is kept
        // as text. With ';', "a"b";x gives a"b then x.
        if (line[j] == '"') {
          if (j + 1 < n && line[j + 1] == '"') {
            campo += '"';
            j += 2;
            continue;
          }
          if (j + 1 == n || line[j + 1] == separator) {
            ++j;
            break;
          }
        }
        campo += line[j++];
      }
    } else {
      const std::size_t fim = line.find(separator, j);
      const std::size_t ate = fim == std::string_view::npos ? n : fim;
      campo.assign(line.substr(j, ate - j));
      j = ate;
    }
    // Each field is decoded back from Windows-1252.
    campos.push_back(fromWindows1252(campo));
    // A trailing separator yields a final empty field: "a;" gives ["a", ""], and an empty line
    // gives [""].
    if (j < n && line[j] == separator) {
      i = j + 1;
      continue;
    }
    break;
  }
  return campos;
}

std::string outgoingHistoryLine(const T_RegHistSaida& r, char sep, TDateTime now) {
  // Names, descriptions, paths and the receipt are always quoted; the other text fields are quoted
  // only when needed.
  auto q = [&](std::string_view s) { return historyField(s, sep, true); };
  auto p = [&](std::string_view s) { return historyField(s, sep, false); };
  const std::string ruim = "(data arq)";
  std::string l;
  auto add = [&](const std::string& campo) {
    l += campo;
    l += sep;
  };
  add(q(f_NomeArquivo(r.v_NomeArquivo)));
  add(q(r.v_Descricao));
  add(p(r.v_Destinatario));
  // A zero send date is written as now; an unformattable date becomes "(data arq)".
  add(historyDateText(r.v_DataEnvio == 0 ? now : r.v_DataEnvio).value_or(ruim));
  add(p(r.v_Origem));
  add(std::to_string(r.v_TamArquivo));
  add(dosDateText(r.v_DataArquivo, now).value_or(ruim));
  add(q(r.v_NomeArquivo));
  add(q(r.v_DirDnload));
  add(q(r.v_Recibo));
  add(p(r.v_Operador));
  add(std::to_string(r.v_IsnArquivo));
  add(p(r.v_Contexto));
  // The last field has no trailing separator.
  l += std::to_string(static_cast<int>(r.v_TipoPacote));
  return l;
}

std::string incomingHistoryLine(const T_RegHistEntrada& r, char sep, TDateTime now) {
  auto q = [&](std::string_view s) { return historyField(s, sep, true); };
  auto p = [&](std::string_view s) { return historyField(s, sep, false); };
  std::string l;
  auto add = [&](const std::string& campo) {
    l += campo;
    l += sep;
  };
  add(q(f_NomeArquivo(r.v_NomeArquivo)));
  add(q(r.v_Descricao));
  add(historyDateText(r.v_DataRecepcao == 0 ? now : r.v_DataRecepcao).value_or(""));
  add(p(r.v_Receptor));
  add(q(r.v_NomeArquivo));
  add(std::to_string(r.v_TamArquivo));
  add(dosDateText(r.v_DataArquivo, now).value_or(""));
  add(p(r.v_Origem));
  // Unlike the outgoing record, a zero send date is left empty rather than replaced by now.
  add(r.v_DataEnvio == 0 ? std::string() : historyDateText(r.v_DataEnvio).value_or(""));
  add(p(r.v_Destinatario));
  add(p(r.v_Operador));
  add(p(r.v_Contexto));
  add(std::to_string(r.v_IsnArquivo));
  l += std::to_string(static_cast<int>(r.v_TipoPacote));
  return l;
}

// "/h/hist.csv" with 2 gives "/h/hist(2).csv"; with no dot, or only a leading one, the number goes
// at the end: ".hist" gives ".hist(2)".
std::string historyAsideName(const std::string& path, int n) {
  const std::string nome = f_NomeArquivo(path);
  const std::string pasta = path.substr(0, path.size() - nome.size());
  const std::size_t ponto = nome.rfind('.');
  const std::string numero = "(" + std::to_string(n) + ")";
  if (ponto == std::string::npos || ponto == 0) return pasta + nome + numero;
  return pasta + nome.substr(0, ponto) + numero + nome.substr(ponto);
}

char historySeparator(std::string_view v_Sepcsv) {
  if (v_Sepcsv.empty()) return ';';
  const unsigned char c = static_cast<unsigned char>(v_Sepcsv[0]);
  // Only the first character counts. Non-ASCII bytes, quotes, CR, LF and NUL fall back to ';'
  // because the quoting and line format depend on them.
  if (c >= 0x80 || c == '"' || c == '\r' || c == '\n' || c == 0) return ';';
  return static_cast<char>(c);
}

HistorySettings historySettings(const ConfiguracaoCliente& config) {
  const T_RegCfgCliente& cfg = config.v_RegCfgCliente;
  HistorySettings s;
  s.outgoingFile = config.f_ExpandeMacros(cfg.v_NomeArqHistSai);
  s.incomingFile = config.f_ExpandeMacros(cfg.v_NomeArqHistEnt);
  s.separator = historySeparator(cfg.v_Sepcsv);
  s.purgeFolder = config.f_ExpandeMacros(cfg.v_DirExpurgo);
  s.outgoingDays = cfg.v_NumDiasHistSai;
  s.incomingDays = cfg.v_NumDiasHistEnt;
  const std::string dados = config.pastas().dadosLocais;
  // An empty data folder leaves these folders empty rather than giving "/Mensagens".
  s.messagesFolder = dados.empty() ? std::string() : dados + "/Mensagens";
  s.legacyFolder = config.pastas().localAppData;
  s.receiptsFolder = config.f_ExpandeMacros(cfg.v_DirRecibos);
  s.receivedFolder = dados.empty() ? std::string() : dados + "/Dados/Recebidos";
  return s;
}

void HistoryReporter::p_Status(const std::string& text) const {
  if (status) status(text);
}
void HistoryReporter::p_LogErros(const std::string& text) const {
  if (logError) logError(text);
}
void HistoryReporter::p_Beep() const {
  if (beep) beep();
}

std::optional<std::string> renameHistoryAside(const std::string& path, const HistoryReporter& reporter) {
  // Tries "(1)" up to "(99999)", stopping at the first error other than EEXIST; errno comes from
  // the injected rename when one is set.
  for (int n = 1; n < 100000; ++n) {
    const std::string alvo = historyAsideName(path, n);
    const int rc = reporter.renameNoReplace ? reporter.renameNoReplace(path, alvo) : realRenameNoReplace(path, alvo);
    if (rc == 0) return alvo;
    if (errno != EEXIST) return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

int appendHistoryLines(HistoryKind kind, const std::string& path, char separator,
                       const std::vector<std::string>& lines, const HistoryReporter& reporter) {
  const bool s = saida(kind);
  int erro = 0;
  try {
    if (path.empty()) throw std::runtime_error("nome do arquivo de histórico vazio");
    std::string bloco;
    for (const std::string& l : lines) bloco += l + "\r\n";
    for (int tentativa = 0;; ++tentativa) {
      // Each create or set-aside costs one round; the 16th round throws, which ends as error 999.
      if (tentativa == 16) throw std::runtime_error("o arquivo de histórico muda sem parar: " + path);
      HistoryLock trava;
      if (!trava.open(path, O_RDWR | O_APPEND)) {
        // Any open failure other than a missing file ends with its errno.
        if (errno != ENOENT) {
          erro = errno;
          break;
        }
        erro = createHistoryFile(kind, path, separator);
        if (erro != 0) break;
        // After creating, the loop reopens under the lock, so the header check applies to
        // whichever file won.
        continue;
      }
      const HistoryHeader h = parseHistoryHeader(trava.firstLine());
      // The separator must be exactly the current one: a file written with another separator is
      // renamed aside, not converted.
      if (h.identifier != historyIdentifier(kind) || !h.hasRest || h.rest != std::string(1, separator)) {
        if (s) {
          reporter.p_Status("Arquivo de histórico de saídas incompatível! (" + path + ")");
          reporter.p_LogErros("Arquivo de histórico de saidas incompatível!");
        } else {
          reporter.p_Status("Arquivo de histórico de entradas incompatível!");
          reporter.p_LogErros("Arquivo de histórico de entradas incompatível! (" + path + ")");
        }
        reporter.p_Beep();
        if (!renameHistoryAside(path, reporter)) {
          reporter.p_LogErros(s ? "Não conseguiu renomear Arquivo de histórico de saidas!"
                                : "Não conseguiu renomear arquivo de histórico de entradas!");
          // A failed rename returns -1 directly, skipping the status text and beep at the end.
          return -1;
        }
        continue;
      }
      // With no lines the file is still created or validated, and 0 is returned without writing.
      if (bloco.empty()) return 0;
      const off_t antes = ::lseek(trava.fd(), 0, SEEK_END);
      erro = writeAll(trava.fd(), bloco);
      // A failed write is cut back to the old end so no partial line stays.
      if (erro != 0 && antes >= 0 && ::ftruncate(trava.fd(), antes) != 0) {
        // The cut failed too: the partial line stays, the error is reported.
      }
      const int fechou = trava.close();
      // A close error counts only when the write succeeded.
      if (erro == 0) erro = fechou;
      break;
    }
  } catch (const std::exception& e) {
    reporter.p_LogErros(std::string(s ? "Erro grava historico saídas: " : "Erro grava historico entradas: ") +
                        e.what());
    // Any exception, including an empty path, is logged and becomes error 999.
    erro = 999;
  }
  if (erro != 0) {
    reporter.p_Status(std::to_string(erro) +
                      (s ? " - Erro ao gravar histórico de saidas!" : " - Erro ao gravar histórico de entradas!"));
    reporter.p_Beep();
  }
  return erro;
}

HistoryFiles::HistoryFiles(Settings settings, HistoryReporter reporter, Clock clock)
    : v_Settings(std::move(settings)), v_Reporter(std::move(reporter)), v_Clock(std::move(clock)) {}

TDateTime HistoryFiles::now() const { return v_Clock ? v_Clock() : nowDateTime(); }

bool HistoryFiles::f_GravaHistoricoSaida(const T_RegHistSaida& v_Reg) {
  // Settings are read on each write, so configuration changes apply to the next record.
  const HistorySettings s = v_Settings();
  return appendHistoryLines(HistoryKind::Outgoing, s.outgoingFile, s.separator,
                            {outgoingHistoryLine(v_Reg, s.separator, now())}, v_Reporter) == 0;
}

bool HistoryFiles::f_GravaHistoricoEntrada(const T_RegHistEntrada& v_Reg) {
  const HistorySettings s = v_Settings();
  return appendHistoryLines(HistoryKind::Incoming, s.incomingFile, s.separator,
                            {incomingHistoryLine(v_Reg, s.separator, now())}, v_Reporter) == 0;
}

}  // namespace velmar
