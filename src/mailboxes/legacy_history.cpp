/*
 * Converts a history file of the old fixed-record layout into lines of the current history and
 * then deletes it. p_RecuperaHistoricoFmtAnt reads the whole file and checks that the first record
 * starts with the kind's identifier as a length-prefixed string. A file failing that check is
 * renamed to an .ERR name. Otherwise every record after the first is decoded with
 * decodeLegacyOutgoing or decodeLegacyIncoming and appended as text lines to the current file. The
 * old file is deleted only when that append returns 0, so a failed append leaves it for a later
 * call.
 */
#include "mailboxes/legacy_history.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/windows1252.h"

namespace velmar {

namespace {

// A field is one count byte followed by that many Windows-1252 bytes. The count is capped at max
// and at the record's end: a count of 25 with max 20 reads bytes 1 to 20. A start past the end
// gives an empty text.
std::string texto(std::string_view r, std::size_t at, std::size_t max) {
  if (at >= r.size()) return {};
  std::size_t n = static_cast<unsigned char>(r[at]);
  if (n > max) n = max;
  if (at + 1 + n > r.size()) n = r.size() - at - 1;
  return fromWindows1252(r.substr(at + 1, n));
}

template <typename T>
T numero(std::string_view r, std::size_t at) {
  T v{};
  // A field that would run past the record's end stays 0 instead of being read outside it.
  if (at + sizeof v <= r.size()) std::memcpy(&v, r.data() + at, sizeof v);  // little-endian, as stored
  return v;
}

bool saida(HistoryKind kind) { return kind == HistoryKind::Outgoing; }

}  // namespace

T_RegHistSaida decodeLegacyOutgoing(std::string_view r) {
  T_RegHistSaida h;
  h.v_Contexto = texto(r, 0, 20);
  h.v_NomeArquivo = texto(r, 21, 120);
  h.v_Descricao = texto(r, 142, 80);
  h.v_Destinatario = texto(r, 223, 25);
  // The size's low 32 bits sit at offset 249 and its high 32 bits at 394.
  h.v_TamArquivo = numero<std::uint32_t>(r, 249) | (std::uint64_t{numero<std::uint32_t>(r, 394)} << 32);
  h.v_DataArquivo = numero<std::uint32_t>(r, 253);
  h.v_DirDnload = texto(r, 257, 40);
  h.v_Origem = texto(r, 298, 25);
  h.v_DataEnvio = numero<double>(r, 324);
  h.v_IsnArquivo = numero<std::int32_t>(r, 332);
  h.v_Recibo = texto(r, 336, 30);
  h.v_Operador = texto(r, 367, 25);
  h.v_TipoPacote = static_cast<t_TipoPacote>(numero<std::uint8_t>(r, 393));
  return h;
}

T_RegHistEntrada decodeLegacyIncoming(std::string_view r) {
  T_RegHistEntrada h;
  h.v_Contexto = texto(r, 0, 20);
  h.v_NomeArquivo = texto(r, 21, 120);
  h.v_Descricao = texto(r, 142, 80);
  h.v_DataRecepcao = numero<double>(r, 223);
  h.v_Origem = texto(r, 231, 25);
  h.v_DataEnvio = numero<double>(r, 257);
  h.v_TamArquivo = numero<std::uint32_t>(r, 265) | (std::uint64_t{numero<std::uint32_t>(r, 356)} << 32);
  h.v_Destinatario = texto(r, 269, 25);
  h.v_DataArquivo = numero<std::uint32_t>(r, 295);
  h.v_Receptor = texto(r, 299, 25);
  h.v_Operador = texto(r, 325, 25);
  h.v_IsnArquivo = numero<std::int32_t>(r, 351);
  h.v_TipoPacote = static_cast<t_TipoPacote>(numero<std::uint8_t>(r, 355));
  return h;
}

std::string legacyHistoryPath(HistoryKind kind, const HistorySettings& settings) {
  return settings.legacyFolder + (saida(kind) ? "/VelmarCl.LHS" : "/VelmarCl.LHE");
}

void p_RecuperaHistoricoFmtAnt(HistoryKind kind, const HistorySettings& settings, bool activeWindow,
                               const HistoryReporter& reporter, TDateTime now) {
  const bool s = saida(kind);
  // Without a legacy folder there is nothing to convert.
  if (settings.legacyFolder.empty()) return;
  const std::string caminho = legacyHistoryPath(kind, settings);
  const std::size_t tam = s ? c_TamRegLegadoSaida : c_TamRegLegadoEntrada;
  std::string bytes;
  try {
    // With O_NOFOLLOW, a symbolic link at this path makes the open fail instead of being read.
    const int fd = ::open(caminho.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      // A missing file is the usual case: nothing to convert, and nothing is logged.
      if (errno == ENOENT) return;
      throw std::runtime_error(std::strerror(errno));
    }
    char bloco[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd, bloco, sizeof bloco);
      // A read interrupted by a signal is simply repeated.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int e = errno;
        ::close(fd);
        throw std::runtime_error(std::strerror(e));
      }
      if (n == 0) break;
      bytes.append(bloco, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const std::string id(historyIdentifier(kind));
    // Valid means at least one whole record, with a first byte equal to the identifier's length
    // followed by the identifier itself.
    const bool valido = bytes.size() >= tam && static_cast<unsigned char>(bytes[0]) == id.size() &&
                        bytes.compare(1, id.size(), id) == 0;
    if (!valido) {
      if (activeWindow)
        reporter.p_Status(s ? "Arquivo de histórico de saídas inválido!" : "Arquivo de histórico de entradas inválido!");
      reporter.p_LogErros(s ? "Arquivo de historico de saidas invalido!" : "Arquivo de historico de entradas invalido!");
      const std::string erro = settings.legacyFolder + (s ? "/VelmarCl_LHS.ERR" : "/VelmarCl_LHE.ERR");
      // Once the file is renamed, the next call finds no file and returns quietly; a failed rename
      // is only logged.
      if (::rename(caminho.c_str(), erro.c_str()) != 0) reporter.p_LogErros("Não conseguiu renomear " + caminho);
      reporter.p_Beep();
      return;
    }
  } catch (const std::exception& e) {
    reporter.p_LogErros(std::string(s ? "Erro recupera historico saída(1): " : "Erro recupera historico entrada(1): ") +
                        e.what());
    return;
  }

  try {
    std::vector<std::string> linhas;
    const std::size_t registros = bytes.size() / tam;
    // Record 0 is the identifier header, so decoding starts at 1: a file of 3 records yields 2
    // lines.
    for (std::size_t i = 1; i < registros; ++i) {
      const std::string_view r(bytes.data() + i * tam, tam);
      linhas.push_back(s ? outgoingHistoryLine(decodeLegacyOutgoing(r), settings.separator, now)
                         : incomingHistoryLine(decodeLegacyIncoming(r), settings.separator, now));
    }
    // Trailing bytes short of a whole record are dropped and logged.
    if (bytes.size() % tam != 0)
      reporter.p_LogErros("Registro incompleto ignorado no fim de " + caminho);
    if (appendHistoryLines(kind, settings.file(kind), settings.separator, linhas, reporter) != 0) return;
    // Deleting comes only after a successful append, so the records are never lost before they are
    // kept elsewhere.
    if (::unlink(caminho.c_str()) != 0) reporter.p_LogErros("Não conseguiu excluir " + caminho);
  } catch (const std::exception& e) {
    reporter.p_LogErros(std::string(s ? "Erro recupera historico saída(2): " : "Erro recupera historico entrada(2): ") +
                        e.what());
  }
}

}  // namespace velmar
