/*
 * Fills the upload request's checksum, CRC-32, package type and key by copying them into a
 * T_PreparoTrabalho, running p_PreparaArquivoTrabalho with an environment built from the client
 * configuration, and copying the results back. The log and pump lambdas capture the services by
 * reference, so they are only valid during this call.
 */
#include "transfer/work_file_step.h"

#include "config/client_configuration.h"
#include "session/transfer_services.h"
#include "session/event_logs.h"
#include "transfer/work_file.h"

namespace velmar {

t_ResultadoTrabalho f_PreparaTrabalhoUpload(TransferServices& servicos, const std::string& local,
                                            t_RegArqTransm& req, std::string& v_Chave) {
  const T_RegCfgCliente& cfg = servicos.config().v_RegCfgCliente;
  T_AmbienteTrabalho ambiente;
  ambiente.pastaTmpRx = servicos.config().f_ExpandeMacros(cfg.v_DirTmpRx);
  ambiente.v_MetodoCompact = cfg.v_MetodoCompact;
  ambiente.logErro = [&servicos](const std::string& linha) { servicos.logs().p_LogErros(linha); };
  ambiente.pump = [&servicos] { servicos.serviceLongWork(); };

  T_PreparoTrabalho preparo;
  preparo.v_CheckSum = req.v_CheckSum;
  preparo.v_Crc32 = req.v_Crc32;
  preparo.v_TipoCompac = req.v_TipoCompac;
  preparo.v_ChaveCripto = v_Chave;
  // Only a single-file package goes to the package container; every other requested type goes to
  // the compressor.
  p_PreparaArquivoTrabalho(req.v_TipoCompac == t_TipoPacote::tpPacoteSimples ? T_Compactador::Pacote
                                                                               : T_Compactador::Compressor,
                           local, preparo, ambiente);
  req.v_CheckSum = preparo.v_CheckSum;
  req.v_Crc32 = preparo.v_Crc32;
  req.v_TipoCompac = preparo.v_TipoCompac;
  v_Chave = preparo.v_ChaveCripto;
  // The key travels only with a ciphered package.
  req.v_ChaveCriptoArq = req.v_TipoCript != 0 ? v_Chave : std::string();
  // With no work file, v_Erro holds the preparation's message or, when it gave none, the local
  // path. A work file that comes with a message is an uncompressed fallback: the message is logged
  // and the file is still sent.
  if (preparo.v_NomeTrabalho.empty()) return {{}, preparo.v_MsgErro.empty() ? local : preparo.v_MsgErro};
  if (!preparo.v_MsgErro.empty()) servicos.logs().p_LogErros(preparo.v_MsgErro);
  return {preparo.v_NomeTrabalho, {}};
}

}  // namespace velmar
