#pragma once
// The block transfer of one file's contents (TfrTrArq, "Transferência de
// Arquivo") without its window: after the transmission or reception
// procedure has agreed on the file with the server, this object moves the
// bytes over the transfer connection, resumes where the server or the local
// partial file left off, checks sizes and checksums, post-processes what it
// received and retries failed attempts.
//
// It reaches the session engine only through TransferServices. Everything
// runs on the event-loop thread. Waits wake on events: data on
// the transfer connection, a control packet on the control connection, the
// transmit queue draining, the time-out timer.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "session/transfer_services.h"
#include "wire/error_value.h"
#include "wire/packet_records.h"
#include "transfer/transfer_progress.h"
#include "transfer/transfer_rate_check.h"
#include "wire/transfer_records.h"
#include "wire/wire_enums.h"

namespace velmar {

class TfrTrArq final : public RunningTransfer {
 public:
  TfrTrArq(TransferServices& servicos, t_TipoTxRx tipo);
  ~TfrTrArq();
  TfrTrArq(const TfrTrArq&) = delete;
  TfrTrArq& operator=(const TfrTrArq&) = delete;

  // Handed over by p_TransferenciaDeArquivo and handed back to it.
  T_RegTransacao v_RegTx;  // request: t_RegArqTransm or t_RegArqReceber
  T_RegTransacao v_RegRx;  // the procedure's first answer; an "E" after a failure
  std::string v_DirPadraoRx;  // reception folder (expanded)
  std::string v_NovoNome;     // upload: the work file sent; download: the final local name
  std::string v_ChaveCriptoArq;
  std::uint8_t v_TipoCript = 0;
  std::uint8_t v_TrataArqRxExistente = 2;  // rxe_Suprime
  std::string v_MsgErro;
  std::int64_t v_BytesTransferidos64 = 0;
  std::int64_t v_InicioUltimaTentativa = 0;
  std::uint32_t v_DataArquivo = 0;
  // Steady milliseconds of the first data sent or awaited and of the final
  // acknowledgement (upload) or control packet (download): the wire phase.
  // 0 until they happen.
  std::int64_t v_InicioDadosMs = 0;
  std::int64_t v_FimDadosMs = 0;

  // The retry loop around the upload or download driver.
  void p_IniciaTransf(const std::string& v_NomeArqLocal);
  // Cancel (button, time-outs): the current attempt ends with error 4 (134
  // or 65 for the time-outs) and no retry follows.
  void p_InterrompeTransacao() override;

 private:
  struct t_Tentativa {
    std::int64_t inicio = 0;   // resume point: where the attempt started
    std::int64_t movidos = 0;  // bytes it moved
  };
  std::optional<ErrorValue> f_Upload(const std::string& local, t_Tentativa& t);
  std::optional<ErrorValue> f_PassoUpload(const std::string& trabalho, std::int64_t tamTrabalho,
                                          t_Tentativa& t, bool& confirmado);
  std::optional<ErrorValue> f_Download(t_Tentativa& t);
  std::optional<ErrorValue> f_FinalizaDnload(const std::string& parcial, std::int64_t tamServidor,
                                             bool dadosCompletos);
  std::optional<ErrorValue> f_PosProcessa(const std::string& recebido);
  std::optional<ErrorValue> f_AbreConexaoTxRx(std::int32_t& idServidor);
  void p_FechaConexaoTxRx();
  bool f_TransferenciaAcabou() const;
  // Silence and low-rate checks; cancel when one trips.
  void p_VerificaTempos();
  // Starts the watchdogs and the display of a transfer of `tamanho` bytes
  // from `inicio` on.
  void p_IniciaMedicao(std::int64_t tamanho, std::int64_t inicio);
  void p_ContaBytes(std::int64_t n);
  void p_Legenda(const std::string& texto);
  VistaProgresso& f_Vista();
  // What the window shows of the file when it opens.
  T_JanelaTransf f_Janela(bool upload);
  // Identifies the control connection again when the keep-alive is due.
  void p_MantemControle();
  ErrorValue f_Erro(ErrorCode code, const std::string& extra = {}) const;
  ErrorValue f_ErroCancelamento() const;

  TransferServices& v_Servicos;
  t_TipoTxRx v_TipoTxRx;
  t_RegArqTransm v_RegArqTransm;
  t_RegArqReceber v_RegArqRecebe;
  t_RegRespTransm v_RegRespTransm;
  t_RegRespReceber v_RegRespRecebe;
  T_RespInfoArquivo v_RespInfoArquivo;

  bool v_CancelaTxRx = false;
  bool v_TimeOutRx = false;   // silence time-out tripped
  bool v_TimeOutVPM = false;  // low-rate time-out tripped
  VerificaTaxaTransferencia v_Taxa;
  VistaProgressoHeadless v_VistaHeadless;
  ProgressoTransferencia v_Progresso;
  std::int64_t v_UltimaIdentificacaoMs = 0;
  std::int64_t v_TamOriginal64 = 0;
  std::int64_t v_TamanhoArquivo64 = 0;
};

// Moves one file's contents (the transfer window's work): `v_RegTx` is the
// request, `v_RegRx` the procedure's first answer in and the result out ("E"
// on failure). `v_NovoNome`: upload, the prepared work file in; download,
// the final local name out. The engine's p_InterrompeTransacao cancels it
// while it runs; what it moved is left in TransferServices::results().
void p_TransferenciaDeArquivo(TransferServices& v_Servicos, t_TipoTxRx v_TipoTxRx, T_RegTransacao& v_RegTx,
                              const std::string& v_DirPadraoRx, const std::string& v_NomeArqLocal,
                              std::string& v_MsgErr, const std::string& v_ChaveCriptoArq,
                              std::string& v_NovoNome, std::uint8_t v_TrataArqRxExistente,
                              T_RegTransacao& v_RegRx);

}  // namespace velmar
