// The upload driver: prepares the work file, announces it with 2086, streams
// its raw bytes on the transfer connection from the offset the server holds
// and awaits the server's 2084 acknowledgement on the control connection.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "common/file_routines.h"
#include "common/path_names.h"
#include "session/cliente_engine.h"
#include "wire/error_table.h"
#include "common/event_wait.h"
#include "transfer/file_transfer.h"
#include "transfer/work_file_step.h"
#include "transport/socket_component.h"

namespace velmar {

namespace {

constexpr int kPassosMax = 3;  // passes that brought nothing further
constexpr int kPassosAbsoluto = 16;
constexpr int kPassoEsperaMs = 250;  // how often a wait looks at the clocks

std::int64_t junta(std::uint32_t low, std::uint32_t high) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

class t_FazendoUpload {
 public:
  explicit t_FazendoUpload(std::atomic<bool>& flag) : v_Flag(flag) { v_Flag = true; }
  ~t_FazendoUpload() { v_Flag = false; }

 private:
  std::atomic<bool>& v_Flag;
};

struct t_Fd {
  int fd = -1;
  ~t_Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<ErrorValue> TfrTrArq::f_Upload(const std::string& local, t_Tentativa& t) {
  TfrCliente& c = v_Cliente;
  v_RegArqTransm = payloadAs<t_RegArqTransm>(v_RegTx);
  if (!f_ArquivoExiste(local)) return f_Erro(ErrorCode::FileNotFound, "(" + local + ")");
  t_FazendoUpload fazendo(c.v_FazendoUpload);

  std::int64_t original = junta(v_RegArqTransm.v_LowTamArquivo, v_RegArqTransm.v_HighTamArquivo);
  if (original == 0) {
    original = std::max<std::int64_t>(f_TamanhoArquivo(local), 0);
    v_RegArqTransm.v_LowTamArquivo = static_cast<std::uint32_t>(original);
    v_RegArqTransm.v_HighTamArquivo = static_cast<std::uint32_t>(original >> 32);
  }
  const std::int64_t data = f_DataArquivo(local);
  v_DataArquivo = data > 0 ? static_cast<std::uint32_t>(data) : 0;
  v_TamOriginal64 = original;

  std::string trabalho;
  if (v_TipoTxRx == t_TipoTxRx::txrxUploadSignature) {
    trabalho = local;
  } else if (v_RegArqTransm.v_TipoCompac == t_TipoPacote::tpLegado ||
             v_RegArqTransm.v_TipoCompac == t_TipoPacote::tpPacoteSimples) {
    // Long local work: the control connection's keep-alive may cut in.
    c.v_DescompactandoDownload = true;
    t_ResultadoTrabalho r = f_PreparaTrabalhoUpload(c, local, v_RegArqTransm, v_ChaveCriptoArq);
    c.v_DescompactandoDownload = false;
    if (!r.v_Erro.empty() || r.v_Nome.empty()) return f_Erro(ErrorCode::Cryptography, r.v_Erro);
    trabalho = r.v_Nome;
  } else {
    trabalho = v_NovoNome;
  }
  if (trabalho.empty() || !f_ArquivoExiste(trabalho))
    return f_Erro(ErrorCode::Cryptography, "(" + trabalho + ")");
  const std::int64_t tamTrabalho = f_TamanhoArquivo(trabalho);
  if (tamTrabalho == 0 && original > 0) return f_Erro(ErrorCode::Compression, "(" + trabalho + ")");
  v_NovoNome = trabalho;
  v_TamanhoArquivo64 = tamTrabalho;
  v_RegArqTransm.v_LowTamCompactado = static_cast<std::uint32_t>(tamTrabalho);
  v_RegArqTransm.v_HighTamCompactado = static_cast<std::uint32_t>(tamTrabalho >> 32);
  setPayload(v_RegTx, v_RegTx.v_TipoReg, v_RegArqTransm);

  // A pass that took the server's copy further is free; the others count.
  std::int64_t melhorInicio = -1;
  for (int passo = 0, contados = 0; passo < kPassosAbsoluto && contados < kPassosMax; ++passo) {
    bool confirmado = false;
    if (auto erro = f_PassoUpload(trabalho, tamTrabalho, t, confirmado)) return erro;
    if (confirmado) return std::nullopt;
    if (t.inicio <= melhorInicio) ++contados;
    melhorInicio = std::max(melhorInicio, t.inicio);
  }
  // Every byte went out and the server never said it holds the file.
  return f_Erro(ErrorCode::ServerFileFinalization);
}

std::optional<ErrorValue> TfrTrArq::f_PassoUpload(const std::string& trabalho,
                                                  std::int64_t tamTrabalho, t_Tentativa& t,
                                                  bool& confirmado) {
  TfrCliente& c = v_Cliente;
  std::int32_t idTxRx = 0;
  if (auto erro = f_AbreConexaoTxRx(idTxRx)) return erro;
  struct Fecha {
    TfrTrArq* self;
    ~Fecha() { self->p_FechaConexaoTxRx(); }
  } fecha{this};

  T_InfoArquivo info;
  info.v_TipoTxRx = v_TipoTxRx;
  info.v_NomeArquivo = v_RegArqTransm.v_InfoTxRx.v_DiretorioArquivosTxRx + "\\" + v_RegRespTransm.v_NomeArqArmaz;
  info.v_LowSeek = v_RegRespTransm.v_LowTamArqTemp;
  info.v_HighSeek = v_RegRespTransm.v_HighTamArqTemp;
  info.v_SocketTxRx = idTxRx;
  info.v_LowTamArquivo = static_cast<std::uint32_t>(tamTrabalho);
  info.v_HighTamArquivo = static_cast<std::uint32_t>(tamTrabalho >> 32);
  const std::int64_t dataTrabalho = f_DataArquivo(trabalho);
  info.v_DataArquivo = dataTrabalho > 0 ? static_cast<std::uint32_t>(dataTrabalho) : 0;
  info.v_ApagaSeExistir = v_TipoTxRx == t_TipoTxRx::txrxUploadSignature && v_TrataArqRxExistente == 2;
  info.v_CheckSumCompac = v_RegArqTransm.v_CheckSum;
  info.v_Crc32Descompac = v_RegArqTransm.v_Crc32;

  // An acknowledgement left over from an earlier pass must not end this one.
  c.v_PreRecebidos.p_LimpaListaPacotesDisponiveis(TransactionCode::RespostaDeUploadContinuo);
  auto rx = std::make_unique<T_RegTransacao>();
  c.p_ExecutaTransacao(c.SockSincrono(), TransactionCode::InicializaUploadContinuo, nullptr, *rx,
                       makeTransacao(c_TipoRegPedido, info));
  if (rx->v_TipoReg == c_TipoRegErro) return c.f_ErroResposta(*rx);
  v_RespInfoArquivo = payloadAs<T_RespInfoArquivo>(*rx);

  if (v_UltimaIdentificacaoMs == 0) v_UltimaIdentificacaoMs = c.f_AgoraMs();
  auto temAck = [&c] {
    return c.v_PreRecebidos.f_HaPacoteDisponivel(TransactionCode::RespostaDeUploadContinuo);
  };

  bool fimArquivo = true;  // nothing to send counts as read to its end
  if (v_RespInfoArquivo.v_HandleArquivo > 0) {
    const std::int64_t inicio = junta(v_RespInfoArquivo.v_LowTamArquivo, v_RespInfoArquivo.v_HighTamArquivo);
    t.inicio = inicio;
    p_Legenda("Enviando...");
    p_IniciaMedicao(tamTrabalho, inicio);
    t_Fd arq;
    arq.fd = ::open(localPath(trabalho).c_str(), O_RDONLY | O_CLOEXEC);
    if (arq.fd < 0 || inicio < 0 || inicio > tamTrabalho || ::lseek(arq.fd, inicio, SEEK_SET) != inicio)
      return f_Erro(ErrorCode::LocalTemporaryFileAccess,
                    "(" + trabalho + ": Io:" + std::to_string(arq.fd < 0 ? errno : EINVAL) + ")");
    std::vector<std::uint8_t> bloco(std::max<std::size_t>(c.v_TamBlocoUpload, 1024));
    fimArquivo = false;
    while (!fimArquivo) {
      const ssize_t n = ::read(arq.fd, bloco.data(), bloco.size());
      if (n < 0) {
        const std::string texto = std::to_string(errno) + " - Erro leitura local ";
        c.p_Mostra(texto);
        return f_Erro(ErrorCode::FileTransfer, texto);
      }
      if (n == 0) {
        fimArquivo = true;
        break;
      }
      // One block waits at most: the next one is read while this one is
      // being written.
      while (!c.f_FilaTxVazia() && !f_TransferenciaAcabou() && !temAck()) {
        waitUntil([&] { return c.f_FilaTxVazia() || f_TransferenciaAcabou() || temAck(); },
                  kPassoEsperaMs);
        p_VerificaTempos();
      }
      if (f_TransferenciaAcabou() || temAck()) break;
      c.f_PoeNaFilaTransmitir(c.SockTxRx(), {bloco.data(), static_cast<std::size_t>(n)}, 0);
      t.movidos += n;
      p_ContaBytes(n);
      p_VerificaTempos();
      p_MantemControle();
    }
    if (fimArquivo) {
      while (!c.f_FilaTxOciosa() && !f_TransferenciaAcabou()) {
        waitUntil([&] { return c.f_FilaTxOciosa() || f_TransferenciaAcabou(); }, kPassoEsperaMs);
        p_VerificaTempos();
      }
    }
  }

  // The server fsyncs what it holds and then acknowledges on the control
  // connection; the wait is bounded by the silence time-out.
  // A transfer connection that drops meanwhile leaves the pass without
  // confirmation: the next pass asks the server what it holds.
  if (fimArquivo) {
    p_Legenda("Concluindo envio...");
    auto esperando = [&] {
      return !temAck() && !v_CancelaTxRx && c.SockSincrono().Connected() && c.SockTxRx().Connected();
    };
    while (esperando()) {
      waitUntil([&] { return !esperando(); }, kPassoEsperaMs);
      if (!temAck()) p_VerificaTempos();
    }
  }
  if (v_CancelaTxRx) return f_ErroCancelamento();
  auto ack = std::make_unique<T_Pacote>();
  if (!c.v_PreRecebidos.f_PegaPacoteDisponivel(TransactionCode::RespostaDeUploadContinuo, *ack)) {
    if (!fimArquivo || !c.SockSincrono().Connected()) return f_Erro(ErrorCode::FileTransfer);
    return std::nullopt;  // no confirmation: the next pass checks
  }
  if (ack->v_TipoReg != c_TipoRegFinal) return f_Erro(ErrorCode::FileTransfer);
  if (!fimArquivo) return f_Erro(ErrorCode::ServerFileFinalization);
  confirmado = true;
  v_FimDadosMs = c.f_AgoraMs();
  v_BytesTransferidos64 = tamTrabalho;
  v_Progresso.atualiza(tamTrabalho, true);
  return std::nullopt;
}

}  // namespace velmar
