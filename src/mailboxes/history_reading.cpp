/*
 * Reads a history file for its window and purges old lines in the same pass. p_RecuperaHistorico
 * first converts any legacy file. It then holds the history's lock for the whole run, reads all
 * bytes and checks the header. It creates the purge file before looking at any line, then splits
 * the lines into purged and kept. The purged lines are written and synced first, and only then is
 * the history replaced through a temporary file renamed over it. Message files of purged lines are
 * deleted last, through a directory descriptor that never follows a link.
 */
#include "mailboxes/history_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "common/exclusive_file.h"
#include "common/path_names.h"
#include "mailboxes/history_lock.h"
#include "mailboxes/legacy_history.h"

namespace fs = std::filesystem;

namespace velmar {

namespace {

bool saida(HistoryKind kind) { return kind == HistoryKind::Outgoing; }

// Compares byte by byte after toupper on unsigned char, so only ASCII letters match without regard
// to case. A string shorter than the prefix never matches.
bool comecaSemCaixa(std::string_view s, std::string_view prefixo) {
  if (s.size() < prefixo.size()) return false;
  for (std::size_t i = 0; i < prefixo.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(s[i])) != std::toupper(static_cast<unsigned char>(prefixo[i])))
      return false;
  return true;
}

// Gives the fourteen digits day, month, year, hour, minute, second, with "_" after the year when
// separado is set. A value that does not decode prints the zeroed fields of CivilTime{}.
std::string carimbo(TDateTime now, bool separado) {
  const std::optional<CivilTime> t = decodeDateTime(now);
  const CivilTime c = t.value_or(CivilTime{});
  char texto[32];
  std::snprintf(texto, sizeof texto, separado ? "%02d%02d%04d_%02d%02d%02d" : "%02d%02d%04d%02d%02d%02d", c.day,
                c.month, c.year, c.hour, c.minute, c.second);
  return texto;
}

// Loops over partial writes and retries EINTR. A write that returns 0 counts as EIO. An empty
// string writes nothing and returns 0.
int escreveTudo(int fd, const std::string& bytes) {
  std::size_t feito = 0;
  while (feito < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + feito, bytes.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    feito += static_cast<std::size_t>(n);
  }
  return 0;
}

// Trailing slashes are stripped after normalizing, so "a/b/" and "a/b" compare equal. A lone "/"
// is kept.
fs::path normalizada(std::string_view pasta) {
  fs::path p = localPath(pasta).lexically_normal();
  std::string t = p.string();
  while (t.size() > 1 && t.back() == '/') t.pop_back();
  return fs::path(t);
}

// Deletes the message file `caminho` when it lies directly in the messages
// folder: the folder is opened without following a link and the file,
// a plain file, removed by its one name inside it.
bool apagaMensagem(const std::string& caminho, const std::string& pastaMensagens) {
  // An empty messages folder turns deletion off entirely.
  if (pastaMensagens.empty()) return false;
  if (normalizada(f_PastaArquivo(caminho)) != normalizada(pastaMensagens)) return false;
  const std::string nome = historySafeName(caminho);
  if (nome.empty()) return false;
  // O_NOFOLLOW makes the open fail when the folder name itself is a symbolic link.
  const int dir = ::open(normalizada(pastaMensagens).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return false;
  struct stat st {};
  bool apagou = false;
  if (::fstatat(dir, nome.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
    ::fchmodat(dir, nome.c_str(), st.st_mode | S_IWUSR, 0);
    apagou = ::unlinkat(dir, nome.c_str(), 0) == 0;
  }
  ::close(dir);
  return apagou;
}

}  // namespace

// The name must start with "_MENSAGEM_" and its extension must be exactly "RTF", in any case.
// "dir/_mensagem_7.rtf" matches, while "_MENSAGEM_7.RTFX" fails the length test.
bool isMessageFile(std::string_view path) {
  const std::string nome = f_NomeArquivo(path);
  return comecaSemCaixa(nome, "_MENSAGEM_") && comecaSemCaixa(f_ExtensaoArquivo(nome), "RTF") &&
         f_ExtensaoArquivo(nome).size() == 3;
}

std::string historySafeName(std::string_view name) {
  std::string nome = f_NomeArquivo(name);
  // A NUL would cut the name short in the C calls it is passed to, so such names are refused.
  if (nome.empty() || nome == "." || nome == ".." || nome.find('\0') != std::string::npos) return {};
  return nome;
}

std::string historyProtocolFile(std::string_view path, std::string_view name) {
  const std::string arquivo = historySafeName(path);
  const std::string nome = historySafeName(name);
  if (arquivo.empty() || nome.empty()) return {};
  // For example, path "/d/ABC.DAT" and name "rel.txt" try "/d/ABC.txt.PTD" and then
  // "/d/ABCtxt.PTD". With no extension in the name, both candidates are "/d/ABC.PTD".
  const std::string pasta = f_ComSeparador(localPath(f_PastaArquivo(path)).string());
  const std::string base = pasta + f_NomeSemExtensao(arquivo);
  const std::string ext = f_ExtensaoArquivo(nome);
  const std::string candidatos[] = {base + (ext.empty() ? std::string() : "." + ext) + ".PTD", base + ext + ".PTD"};
  for (const std::string& c : candidatos) {
    std::error_code ec;
    if (fs::is_regular_file(c, ec)) return c;
  }
  return {};
}

HistoryReading p_RecuperaHistorico(HistoryKind kind, const HistorySettings& settings,
                                   const HistoryReadOptions& options, const HistoryReporter& reporter) {
  const bool s = saida(kind);
  // options.now of 0 takes the clock. The same instant sets both today's date and the purge file's
  // name.
  const TDateTime agora = options.now != 0 ? options.now : nowDateTime();
  HistoryReading out;
  auto status = [&](const std::string& texto) {
    if (options.activeWindow) reporter.p_Status(texto);
  };

  // 1. The legacy file first.
  p_RecuperaHistoricoFmtAnt(kind, settings, options.activeWindow, reporter, agora);

  // 2. The file.
  const std::string& caminho = settings.file(kind);
  // The lock stays held until return. The rewrite renames the new file over the name while this
  // descriptor still locks the old one. An appender waiting for the lock therefore finds a
  // different inode and relocks the new file.
  HistoryLock trava;
  // Any open failure, not only ENOENT, is reported as having no history, and fileFound stays
  // false.
  if (!trava.open(caminho, O_RDONLY)) {
    status(s ? "Não há histórico de saídas nesta máquina" : "Não há histórico de entradas nesta máquina");
    return out;
  }
  std::string bytes;
  if (!trava.readAll(bytes)) {
    reporter.p_LogErros("Erro ao ler arquivo de histórico: " + caminho);
    return out;
  }

  // 3. The header.
  std::size_t fimCabecalho = bytes.find('\n');
  // The header ends at the first LF. A file with no LF at all is taken as header only.
  std::string_view cabecalho(bytes.data(), fimCabecalho == std::string::npos ? bytes.size() : fimCabecalho);
  if (!cabecalho.empty() && cabecalho.back() == '\r') cabecalho.remove_suffix(1);
  const HistoryHeader h = parseHistoryHeader(cabecalho);
  // A file with another identifier is renamed aside and not read, so no rows are returned.
  if (h.identifier != historyIdentifier(kind)) {
    status(s ? "Arquivo de histórico de saídas incompatível!" : "Arquivo de histórico de entradas incompatível!");
    reporter.p_LogErros(s ? "Arquivo de historico de saidas incompatível!"
                          : "Arquivo de historico de entradas incompatível! Renomeado...");
    if (!renameHistoryAside(caminho, reporter))
      reporter.p_LogErros("Erro ao renomear arquivo de histórico: " + caminho);
    reporter.p_Beep();
    return out;
  }
  // The separator is the first character after the header's second colon. A header with nothing
  // there reads with ",".
  const char sep = h.rest.empty() ? ',' : h.rest[0];

  // 4. The column titles are skipped; the purge file.
  std::size_t pos = fimCabecalho == std::string::npos ? bytes.size() : fimCabecalho + 1;
  // The title line is skipped without parsing. Both header lines keep their original line ends and
  // are copied as they stand to the start of the rewritten file.
  const std::size_t fimTitulos = bytes.find('\n', pos);
  pos = fimTitulos == std::string::npos ? bytes.size() : fimTitulos + 1;
  const std::string_view cabecalhos(bytes.data(), pos);

  std::error_code ec;
  // An error here is ignored. A missing folder shows up as a failure to create the purge file.
  fs::create_directories(localPath(settings.purgeFolder), ec);
  const std::string pastaExpurgo = f_ComSeparador(localPath(settings.purgeFolder).string());
  const std::string extensao = s ? ".LHS" : ".LHE";
  const std::string base = carimbo(agora, true);
  int proposta = 0;
  std::string nomeExpurgo;
  // Proposes "<base>.LHS", then "<base>(1).LHS", "<base>(2).LHS" and so on (".LHE" for incoming)
  // until one can be created.
  const int fdExpurgo = createExclusiveFile(
      AT_FDCWD,
      [&] {
        const int n = proposta++;
        return pastaExpurgo + base + (n == 0 ? std::string() : "(" + std::to_string(n) + ")") + extensao;
      },
      0600, nomeExpurgo);
  // Without a purge file nothing is read or purged, and the window gets no rows.
  if (fdExpurgo < 0) {
    reporter.p_LogErros("Não conseguiu criar arquivo de expurgo de histórico: " + caminho);
    return out;
  }
  out.fileFound = true;

  // 5. The lines.
  const std::size_t colData = s ? 3 : 8;
  const std::size_t colCaminho = s ? 7 : 4;
  // Ages are counted in whole calendar days by flooring both values. With today 45000.9, retention
  // 10 and a line dated 44989.2, the age is 45000 - 44989 = 11 > 10, so the line is purged. A line
  // dated 44990.x gives 10 and is kept.
  const std::int64_t hoje = static_cast<std::int64_t>(std::floor(agora));
  const std::int32_t dias = settings.days(kind);
  std::string mantidas(cabecalhos);
  std::string expurgadas;
  std::vector<std::string> aApagar;  // the purged lines' files, once the lines are safe
  while (pos < bytes.size()) {
    std::size_t fim = bytes.find('\n', pos);
    if (fim == std::string::npos) fim = bytes.size();
    std::string_view linha(bytes.data() + pos, fim - pos);
    pos = fim + 1;
    if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
    if (linha.empty()) continue;
    std::vector<std::string> campos = splitHistoryLine(linha, sep);
    const bool partida = campos.size() >= c_QtdCamposHistorico;
    campos.resize(std::max(campos.size(), c_QtdCamposHistorico));
    const std::optional<TDateTime> data = parseHistoryDate(campos[colData]);
    // A date that does not parse, or is 0, never causes a purge.
    if (data && *data != 0 && hoje - static_cast<std::int64_t>(std::floor(*data)) > dias) {
      expurgadas.append(linha);
      expurgadas += "\r\n";
      ++out.purged;
      // The path is only queued here. Its file is deleted after the history has been rewritten.
      aApagar.push_back(campos[colCaminho]);
      continue;
    }
    mantidas.append(linha);
    mantidas += "\r\n";
    // messagesOnly filters only the shown rows. Every kept line is still written back.
    if (options.messagesOnly && !isMessageFile(campos[colCaminho])) continue;
    campos.resize(c_QtdCamposHistorico);
    if (!partida) campos[0] = campos[1] = "????????";
    out.rows.push_back(std::move(campos));
  }

  // 6. The purge file and the rewrite.
  int erroExpurgo = escreveTudo(fdExpurgo, expurgadas);
  if (erroExpurgo == 0 && !expurgadas.empty() && ::fsync(fdExpurgo) != 0) erroExpurgo = errno;
  ::close(fdExpurgo);
  // With nothing purged, the empty purge file is removed and the history is left untouched.
  if (expurgadas.empty()) {
    ::unlink(nomeExpurgo.c_str());
    return out;
  }
  // If the purged lines did not reach disk, the history is not rewritten, so no line exists only
  // in memory.
  if (erroExpurgo != 0) {
    // The purged lines could not be kept aside: the history stays whole.
    reporter.p_LogErros("Não conseguiu gravar arquivo de expurgo de histórico: " + nomeExpurgo);
    reporter.p_Beep();
    ::unlink(nomeExpurgo.c_str());
    return out;
  }
  out.purgeFile = nomeExpurgo;

  const fs::path alvo = localPath(caminho);
  // The temporary file lies in the history's own folder, so the rename stays on one filesystem and
  // replaces the name in one step.
  const std::string pasta = alvo.has_parent_path() ? alvo.parent_path().string() + "/" : std::string();
  const std::string baseTemp = "~$$$" + carimbo(agora, false);
  proposta = 0;
  std::string temporario;
  const int fdTemp = createExclusiveFile(
      AT_FDCWD,
      [&] {
        const int n = proposta++;
        return pasta + baseTemp + (n == 0 ? std::string() : "(" + std::to_string(n) + ")") + extensao;
      },
      0666, temporario);
  bool movido = false;
  if (fdTemp >= 0) {
    struct stat st {};
    // Gives the new file the permission bits of the locked one, so the rewrite keeps the history's
    // mode.
    if (::fstat(trava.fd(), &st) == 0) ::fchmod(fdTemp, st.st_mode & 07777);
    bool ok = escreveTudo(fdTemp, mantidas) == 0 && ::fsync(fdTemp) == 0;
    ok = ::close(fdTemp) == 0 && ok;
    // The rename happens only after the data has been synced and the descriptor closed without
    // error.
    movido = ok && ::rename(temporario.c_str(), caminho.c_str()) == 0;
    if (movido) {
      // Syncing the folder makes the rename itself durable.
      const int dir = ::open(pasta.empty() ? "." : pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
      }
    } else {
      ::unlink(temporario.c_str());
    }
  }
  if (!movido) {
    reporter.p_LogErros("Erro ao mover arquivo " + temporario + " para " + caminho);
    reporter.p_Beep();
  }
  // Only paths lying directly in the messages folder are deleted. Those actually removed are
  // returned in deletedFiles.
  for (const std::string& arquivo : aApagar)
    if (apagaMensagem(arquivo, settings.messagesFolder)) out.deletedFiles.push_back(arquivo);
  return out;
}

}  // namespace velmar
