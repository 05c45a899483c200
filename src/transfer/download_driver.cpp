// The download driver: asks for the stored file with 2087 from the size of
// the local partial file on, appends the raw bytes of the transfer
// connection as they arrive, takes the server's 2085 control packet from the
// control connection, and finishes: size and checksum checks, then the
// post-processing and the final name.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/file_routines.h"
#include "common/integrity.h"
#include "common/path_names.h"
#include "session/event_logs.h"
#include "session/transaction_request.h"
#include "common/event_wait.h"
#include "transfer/file_transfer.h"
#include "transfer/received_file_step.h"
#include "wire/error_table.h"
#include "wire/received_blocks.h"
#include "common/private_files.h"

namespace velmar {

namespace {

// Each wait of the receive loop lasts at most 250 ms, so the exit and time checks run at least
// that often.
constexpr int kPassoEsperaMs = 250;
// Bytes collected from the received blocks before each disk write: 256 KiB.
constexpr std::size_t kTamEscrita = 256 * 1024;

// Example: low 16 and high 1 give 2^32 + 16 = 4294967312.
std::int64_t junta(std::uint32_t low, std::uint32_t high) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

// Repeats partial writes until all n bytes are written and retries on EINTR. On any other error it
// returns false and leaves errno for the caller.
bool escreveTudo(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

// One download attempt. It resumes from the size of the local partial file, asks for the rest with
// InicializaDownloadContinuo and appends the transfer connection's bytes. It takes the server's
// control packet with the count it sent, then hands the file to f_FinalizaDnload, which applies
// the size rules and the checksum.
std::optional<ErrorValue> TfrTrArq::f_Download(t_Tentativa& t) {
  TransferServices& c = v_Servicos;
  std::int32_t idTxRx = 0;
  if (auto erro = f_AbreConexaoTxRx(idTxRx)) return erro;
  // From here on, every return closes the transfer connection and drops any leftover control
  // packets of this code.
  struct Fecha {
    TfrTrArq* self;
    ~Fecha() {
      self->p_FechaConexaoTxRx();
      self->v_Servicos.discardControlPackets(TransactionCode::RespostaDeDownloadContinuo);
    }
  } fecha{this};

  const std::string parcial = f_NomeArquivoParcial(c, v_TipoTxRx, v_RegArqRecebe, v_RegRespRecebe);
  std::error_code ec;
  createPrivateFolder(localPath(parcial).parent_path());
  // No truncation is requested, so earlier attempts' bytes stay in place and the seek to the end
  // below appends after them.
  int fd = openPrivateFile(localPath(parcial), O_RDWR | O_CREAT);
  if (fd < 0) return f_Erro(ErrorCode::FileTransfer, "(" + parcial + ": Io:" + std::to_string(errno) + ")");
  struct FechaFd {
    int& fd;
    ~FechaFd() {
      if (fd >= 0) ::close(fd);
    }
  } fechaFd{fd};
  // Example: a partial file of 1000000 bytes makes the request seek 1000000, and the attempt
  // counts its bytes from there.
  const std::int64_t inicial = ::lseek(fd, 0, SEEK_END);
  t.inicio = inicial;
  v_BytesTransferidos64 = inicial;

  T_InfoArquivo info;
  info.v_TipoTxRx = v_TipoTxRx;
  info.v_NomeArquivo = v_RegArqRecebe.v_InfoTxRx.v_DiretorioArquivosTxRx + "\\" + v_RegRespRecebe.v_NomeArqArmaz;
  // The 64-bit seek point is split into 32-bit halves, which junta joins again.
  info.v_LowSeek = static_cast<std::uint32_t>(inicial);
  info.v_HighSeek = static_cast<std::uint32_t>(inicial >> 32);
  info.v_LowTamArquivo = v_RegRespRecebe.v_LowTamCompactado;
  info.v_HighTamArquivo = v_RegRespRecebe.v_HighTamCompactado;
  if (auto unixTime = unixFromDateTime(v_RegArqRecebe.v_DataEntrada))
    info.v_DataArquivo = dosDateTimeFromUnix(*unixTime);
  info.v_SocketTxRx = idTxRx;

  // Control packets left from before the request are dropped, so only packets that arrive after it
  // are taken.
  c.discardControlPackets(TransactionCode::RespostaDeDownloadContinuo);
  auto rx = std::make_unique<T_RegTransacao>();
  c.executeTransaction(TransactionCode::InicializaDownloadContinuo, *rx, makeTransacao(c_TipoRegPedido, info));
  if (v_CancelaTxRx) return f_ErroCancelamento();
  // A cancel is tested before an error answer, so a cancel during the request reports
  // cancellation.
  if (rx->v_TipoReg == c_TipoRegErro) return f_ErroResposta(*rx);
  // p_AtualizaInformacaoSobrePacote: the server's total size is the size
  // the received file must reach.
  v_RespInfoArquivo = payloadAs<T_RespInfoArquivo>(*rx);
  const std::int64_t total = junta(v_RespInfoArquivo.v_LowTamArquivo, v_RespInfoArquivo.v_HighTamArquivo);
  v_RegRespRecebe.v_LowTamCompactado = v_RespInfoArquivo.v_LowTamArquivo;
  v_RegRespRecebe.v_HighTamCompactado = v_RespInfoArquivo.v_HighTamArquivo;
  v_TamanhoArquivo64 = total;
  // A handle of zero or less from the server ends the attempt with a beep and a FileTransfer
  // error.
  if (v_RespInfoArquivo.v_HandleArquivo <= 0) {
    c.beep();
    return f_Erro(ErrorCode::FileTransfer);
  }
  // Example: a local 5000 bytes against a stored 4000 deletes the partial file and fails with
  // ReceivedSize.
  if (inicial > total) {
    // Longer than the stored file: not a part of it. The next attempt
    // starts from zero.
    ::close(fd);
    fd = -1;
    std::filesystem::remove(localPath(parcial), ec);
    c.logs().p_LogErros("Erro na recepção do arquivo: tamanho compactado difere do esperado:" + parcial);
    return f_Erro(ErrorCode::ReceivedSize);
  }

  p_Legenda("Recebendo...");
  p_IniciaMedicao(total, inicial);
  std::int64_t tamLocal = inicial;
  // Stays -1 until the control packet arrives, then holds the bytes the server sent from the
  // resume point.
  std::int64_t tamSendResp = -1;  // v_TamSendResp64
  bool falhaLocal = false;
  int erroLocal = 0;
  std::vector<std::uint8_t> buffer(kTamEscrita);
  t_ListaDadosRx& lista = c.transferData();

  // Fills the buffer from the blocks while holding the list's lock, then writes outside the lock,
  // and repeats until the list is empty. On a write error it records errno and stops without
  // resuming reading.
  auto gravaRecebidos = [&] {
    for (;;) {
      std::size_t cheio = 0;
      {
        std::lock_guard trava(lista.lock());
        while (cheio < buffer.size()) {
          const std::size_t n =
              lista.p_TiraBlocoDaLista({buffer.data() + cheio, buffer.size() - cheio}, buffer.size() - cheio);
          if (n == 0) break;
          cheio += n;
        }
      }
      if (cheio == 0) break;
      if (!escreveTudo(fd, buffer.data(), cheio)) {
        erroLocal = errno;
        falhaLocal = true;
        return;
      }
      tamLocal += static_cast<std::int64_t>(cheio);
      t.movidos += static_cast<std::int64_t>(cheio);
      p_ContaBytes(static_cast<std::int64_t>(cheio));
    }
    c.resumeTransferReading();
  };
  auto tomaControle = [&] {
    auto pacote = std::make_unique<T_Pacote>();
    // Only the first control packet is taken; any later ones are left for the guard to discard. A
    // packet of another record type fails the attempt with no errno, so it is not reported as a
    // disk error.
    if (tamSendResp >= 0 || !c.takeControlPacket(TransactionCode::RespostaDeDownloadContinuo, *pacote)) return;
    if (pacote->v_TipoReg != c_TipoRegControle) {
      falhaLocal = true;  // a wrong control packet fails the transfer
      return;
    }
    // The rate measurement is restarted when the control packet arrives, before its count is read.
    v_Taxa.reinicia();
    tamSendResp = payloadAs<T_ControleDnloadContinuo>(
                      [&] {
                        T_RegTransacao r;
                        r.v_TipoReg = pacote->v_TipoReg;
                        r.v_TamInfo = pacote->v_TamInfo;
                        r.v_Informacao = pacote->v_InfoPacote;
                        return r;
                      }())
                      .v_BytesEnviados;
  };
  // Example: a resume at 1000, a server count of 3000 and a total of 5000. The loop stops once
  // 4000 bytes are local and nothing is buffered. The short file is then kept for the next
  // attempt.
  auto terminou = [&] {
    if (falhaLocal || v_CancelaTxRx || !c.controlConnected()) return true;
    if (tamLocal >= total && tamSendResp >= 0) return true;
    // The server says it sent everything it will: what did not arrive by
    // now is missing.
    if (tamSendResp >= 0 && tamLocal >= tamSendResp + inicial && !lista.f_HaDadosDisponiveis()) return true;
    // The transfer connection went and nothing more waits.
    return !c.transferConnected() && !lista.f_HaDadosDisponiveis() && tamLocal < total;
  };

  while (!terminou()) {
    waitUntil([&] {
      return lista.f_HaDadosDisponiveis() || c.hasControlPacket(TransactionCode::RespostaDeDownloadContinuo) || v_CancelaTxRx ||
             !c.controlConnected() || !c.transferConnected();
    }, kPassoEsperaMs);
    gravaRecebidos();
    tomaControle();
    // The time checks run only when this step left no pending data and the attempt goes on.
    if (!lista.f_HaDadosDisponiveis() && !terminou()) p_VerificaTempos();
    // A closed transfer connection with all data in: the control packet
    // may still be on its way.
    if (!c.transferConnected() && tamLocal >= total && tamSendResp < 0) break;
  }
  // Writes any bytes that arrived after the loop ended.
  gravaRecebidos();
  // All data in: the control packet follows shortly.
  if (!falhaLocal && !v_CancelaTxRx && tamLocal >= total && tamSendResp < 0) {
    waitUntil([&] { return c.hasControlPacket(TransactionCode::RespostaDeDownloadContinuo) || !c.controlConnected(); }, 2000);
    tomaControle();
  }
  // A failing close counts as a disk failure only when nothing failed before it, and its errno is
  // reported.
  if (::close(fd) != 0 && !falhaLocal) {
    falhaLocal = true;
    erroLocal = errno;
  }
  fd = -1;
  // Only failures with an errno get the disk-write message and the script mark. A wrong control
  // packet falls through with bom false and is handled by the size rules.
  if (falhaLocal && erroLocal != 0) {
    const std::string texto = std::to_string(erroLocal) + " - Erro gravação disco local";
    c.markScriptError(texto);
    return f_Erro(ErrorCode::FileTransfer, texto);
  }
  const bool bom = !falhaLocal && !v_CancelaTxRx && tamLocal >= total;
  if (bom) {
    v_FimDadosMs = c.nowMs();
    v_Progresso.atualiza(tamLocal, true);
    p_Legenda("Concluindo...");
  }
  // A cancel returns here after the file is closed, leaving the partial file for the next attempt.
  if (v_CancelaTxRx) return f_ErroCancelamento();
  // The window refuses to close until the download is finished.
  f_Vista().finalizando(true);
  struct Finalizado {
    VistaProgresso& vista;
    ~Finalizado() { vista.finalizando(false); }
  } finalizado{f_Vista()};
  return f_FinalizaDnload(parcial, total, bom);
}

// The file's size on disk decides first. A short file after incomplete data is kept and gives
// FileTransfer. Any other mismatch, whether longer or short despite complete data, deletes the
// file and gives ReceivedSize. A nonzero checksum must then match, or the file is deleted as
// corrupted. Post-processing comes last.
std::optional<ErrorValue> TfrTrArq::f_FinalizaDnload(const std::string& parcial, std::int64_t total,
                                                     bool dadosCompletos) {
  TransferServices& c = v_Servicos;
  const std::int64_t tam = f_TamanhoArquivo(parcial);
  std::error_code ec;
  if (tam != total) {
    // An incomplete file of a failed transfer is kept for the next attempt.
    if (!dadosCompletos && tam < total) return f_Erro(ErrorCode::FileTransfer);
    std::filesystem::remove(localPath(parcial), ec);
    c.logs().p_LogErros("Erro na recepção do arquivo: tamanho compactado difere do esperado:" + parcial);
    return f_Erro(ErrorCode::ReceivedSize);
  }
  // Long local work: the control connection's keep-alive may cut in.
  if (v_RegRespRecebe.v_CheckSum != 0) {
    const std::uint32_t soma = f_CheckSumArquivo(parcial, [&c] { c.serviceLongWork(); });
    if (soma != static_cast<std::uint32_t>(v_RegRespRecebe.v_CheckSum)) {
      std::filesystem::remove(localPath(parcial), ec);
      c.logs().p_LogErros("Erro na recepção do arquivo: checagem dos dados recebidos não ok:" + parcial);
      return f_Erro(ErrorCode::ReceivedDataCorrupted);
    }
  }
  if (auto erro = f_PosProcessa(parcial)) return erro;
  p_Legenda("Final Transferência");
  c.logs().p_LogEventos("Final Transferência (Recepção)");
  return std::nullopt;
}

// The server's file key is used unless it is empty, and then the transfer's own key is used. A
// known decompressed size (0 or more) that differs from the original size replaces the stored
// size. The final name comes back in v_NovoNome.
std::optional<ErrorValue> TfrTrArq::f_PosProcessa(const std::string& recebido) {
  t_PosProcessamento p;
  p.v_Recebido = recebido;
  p.v_Pasta = v_DirPadraoRx;
  p.v_NomeOriginal = v_RegArqRecebe.v_NomeOriginal;
  p.v_TipoCompac = v_RegRespRecebe.v_TipoCompac;
  p.v_TipoTxRx = v_TipoTxRx;
  p.v_Chave = v_RegRespRecebe.v_ChaveCriptoArq.empty() ? v_ChaveCriptoArq : v_RegRespRecebe.v_ChaveCriptoArq;
  p.v_TamOriginal = junta(v_RegArqRecebe.v_LowTamanho, v_RegArqRecebe.v_HighTamanho);
  p.v_DataArquivo = v_RegRespRecebe.v_DataArquivo;
  p.v_Regra = v_TrataArqRxExistente;
  t_ResultadoPosProcessamento r = f_PosProcessaRecebido(v_Servicos, p);
  if (r.v_Erro) return r.v_Erro;
  if (r.v_TamDescompactado >= 0 && r.v_TamDescompactado != p.v_TamOriginal) {
    v_RegArqRecebe.v_LowTamanho = static_cast<std::uint32_t>(r.v_TamDescompactado);
    v_RegArqRecebe.v_HighTamanho = static_cast<std::uint32_t>(r.v_TamDescompactado >> 32);
  }
  v_NovoNome = r.v_NomeFinal;
  return std::nullopt;
}

}  // namespace velmar
