/*
 * Builds the work file an upload sends: it reuses a kept compressed copy whose checksum still
 * matches, otherwise deletes stale work and signature files, takes the source CRC32 and compresses
 * with the stream compressor or the package container, falling back to the source itself.
 * T_PreparoTrabalho carries the package type, checksum, CRC32, key, work name and error text in
 * and out; T_AmbienteTrabalho supplies the folders, method, pump, caption and error-log callbacks.
 * f_Compacta derives the compactor and package type from the method and runs
 * p_PreparaArquivoTrabalho.
 */
#include "transfer/work_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <limits>

#include "common/file_routines.h"
#include "common/integrity.h"
#include "packages/package_names.h"
#include "packages/package_transfer.h"
#include "common/path_names.h"
#include "compression/stream_compressor.h"
#include "config/config_record.h"
#include "common/private_files.h"

namespace velmar {
namespace {

// 2147483647 bytes is the largest source that is compressed; one byte more goes as it is unless it
// must be ciphered.
constexpr std::int64_t kMaiorComprimivel = std::numeric_limits<std::int32_t>::max();

std::int64_t tamanhoDe(const std::string& arquivo) {
  std::error_code ec;
  const auto tamanho = std::filesystem::file_size(localPath(arquivo), ec);
  // -1 marks a missing or unreadable file, kept apart from an empty one (0), which the preparation
  // handles differently.
  return ec ? -1 : static_cast<std::int64_t>(tamanho);
}

bool existe(const std::string& arquivo) {
  std::error_code ec;
  // symlink_status looks at a link itself, so a broken link still counts as present and gets
  // removed.
  return std::filesystem::exists(std::filesystem::symlink_status(localPath(arquivo), ec));
}

bool apaga(const std::string& arquivo) {
  std::error_code ec;
  std::filesystem::remove(localPath(arquivo), ec);
  // Removing a file that is not there reports no error, so this also returns true then.
  return !ec;
}

std::int32_t crc32De(const std::string& arquivo, const EventPump& pump) {
  // The CRC runs while the pump keeps events flowing; the unsigned result is stored as signed for
  // the record fields.
  return static_cast<std::int32_t>(runPumping(pump, [arquivo] { return f_Crc32Arquivo(arquivo); }));
}

std::int32_t checkSumDe(const std::string& arquivo, const EventPump& pump) {
  // An empty name, meaning no work file, gives checksum 0, which never matches for reuse.
  return arquivo.empty() ? 0 : static_cast<std::int32_t>(f_CheckSumArquivo(arquivo, pump));
}

TCompressMode modoDoMetodo(std::uint8_t metodo) {
  switch (metodo) {
    case mcRapido:
      return TCompressMode::Fast;
    case mcLento:
      return TCompressMode::Good;
    // Any other method value takes Auto.
    default:
      return TCompressMode::Auto;
  }
}

// One compressor run; 0 when its result disagrees with the file it wrote.
std::int64_t comprime(const std::string& source, const std::string& trabalho, TCompressMode modo,
                      const T_AmbienteTrabalho& ambiente) {
  Tlzrw1 compressor;
  compressor.InputFile = source;
  compressor.OutputFile = trabalho;
  compressor.CompressMode = modo;
  compressor.BlockRespondEvent = TBlockRespondEvent::brInterval;
  compressor.IntervalRespondEvent = kLongWorkPumpMs;
  compressor.OnPump = ambiente.pump;
  // The caption callback is installed only when one was given.
  if (ambiente.legenda) compressor.OnCaption = ambiente.legenda;
  // The kept compressed copy is a work file: the user's alone, also when an
  // earlier one is rewritten.
  if (const int fd = openPrivateFile(trabalho, O_WRONLY | O_CREAT | O_TRUNC); fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  }
  // A short or failed write makes the count differ from the size on disk, and a missing output
  // reads as -1; for example 5000 reported against 4096 on disk gives 0.
  const std::int64_t escritos = compressor.Compress();
  return escritos == tamanhoDe(trabalho) ? escritos : 0;
}

// Steps 7 and 8: the compressed size, 0 when compression gave nothing usable.
// `semRecurso` is set when the file must not go out as it is (ciphering failed).
std::int64_t compacta(T_Compactador compactador, const std::string& source, const std::string& trabalho,
                      T_PreparoTrabalho& preparo, const T_AmbienteTrabalho& ambiente, bool& semRecurso) {
  const std::string prefixo = "Erro compacta\u00E7\u00E3o de \"" + source + "\": ";
  if (compactador == T_Compactador::Pacote) {
    const bool cifrado = ambiente.v_MetodoCompact == mcPacoteCifrado;
    T_AmbientePacote ambientePacote{ambiente.pastaTemporaria, {}};
    const std::string chave = preparo.v_ChaveCripto;
    const T_ResultadoEmpacota r = runPumping(ambiente.pump, [&] {
      return f_EmpacotaArquivo(source, trabalho, cifrado, chave, ambientePacote);
    });
    if (r.falha == T_FalhaPacote::Nenhuma) {
      // The key the container reports replaces the one passed in, so the caller keeps the key
      // actually used.
      if (cifrado) preparo.v_ChaveCripto = r.chave;
      return r.tamanhoSaida;
    }
    preparo.v_MsgErro = r.erro;
    // Only a cipher failure forbids the plain fallback; other package failures let the source go
    // as it is.
    semRecurso = r.falha == T_FalhaPacote::Criptografia;
    return 0;
  }
  const TCompressMode modo = modoDoMetodo(ambiente.v_MetodoCompact);
  std::int64_t tamanho = comprime(source, trabalho, modo, ambiente);
  if (tamanho > 0) return tamanho;
  preparo.v_MsgErro = prefixo + "Tamanho de sa\u00EDda inv\u00E1lido!";
  // One retry in the other mode: Fast retries with Good, Good and Auto retry with Fast.
  const TCompressMode outro = modo == TCompressMode::Fast ? TCompressMode::Good : TCompressMode::Fast;
  tamanho = comprime(source, trabalho, outro, ambiente);
  if (tamanho > 0) {
    // A successful retry clears the first run's text so nothing is logged.
    preparo.v_MsgErro.clear();
    return tamanho;
  }
  preparo.v_MsgErro = prefixo + "Tamanho de sa\u00EDda inv\u00E1lido (nova tentativa)!";
  return 0;
}

void registraFalha(const std::string& source, const T_PreparoTrabalho& preparo, const T_AmbienteTrabalho& ambiente) {
  // Without an error text or a log callback nothing is written.
  if (preparo.v_MsgErro.empty() || !ambiente.logErro) return;
  // Texts that already name the failure ("Erro ...") go as they are, so each
  // failure makes one log line.
  if (preparo.v_MsgErro.rfind("Erro", 0) == 0)
    ambiente.logErro(preparo.v_MsgErro);
  else
    ambiente.logErro("Erro compacta\u00E7\u00E3o de \"" + source + "\":" + preparo.v_MsgErro);
}

}  // namespace

std::string f_NomeArquivoTrabalho(const std::string& source, const std::string& pastaTmpRx) {
  // The single-reference package name is exactly the work-file name.
  return f_NomePacote({source}, pastaTmpRx);
}

void p_PreparaArquivoTrabalho(T_Compactador compactador, const std::string& source, T_PreparoTrabalho& preparo,
                              const T_AmbienteTrabalho& ambiente) {
  // Cleared first so a text from an earlier run is never logged for this one.
  preparo.v_MsgErro.clear();
  const std::int64_t tamanhoFonte = tamanhoDe(source);
  // An empty source is its own work file, with checksum and CRC 0, no compression and no log.
  if (tamanhoFonte == 0) {
    preparo.v_CheckSum = 0;
    preparo.v_Crc32 = 0;
    preparo.v_NomeTrabalho = source;
    return;
  }
  if (tamanhoFonte < 0) {
    preparo.v_CheckSum = 0;
    preparo.v_Crc32 = 0;
    preparo.v_NomeTrabalho.clear();
    preparo.v_MsgErro = "Erro compacta\u00E7\u00E3o de \"" + source + "\": arquivo n\u00E3o encontrado!";
    registraFalha(source, preparo, ambiente);
    return;
  }

  // Composite and folder packages were built by the package preparation: the
  // source already is the work file, and it is the user's, never deleted here.
  if (preparo.v_TipoCompac == t_TipoPacote::tpPacoteComposto ||
      preparo.v_TipoCompac == t_TipoPacote::tpPacotePasta) {
    // A CRC the package preparation already set is kept.
    if (preparo.v_Crc32 == 0) preparo.v_Crc32 = crc32De(source, ambiente.pump);
    preparo.v_NomeTrabalho = source;
    preparo.v_CheckSum = checkSumDe(source, ambiente.pump);
    return;
  }
  // From here the type follows the compactor; it may still drop to tpLegado when compression
  // fails.
  preparo.v_TipoCompac =
      compactador == T_Compactador::Pacote ? t_TipoPacote::tpPacoteSimples : t_TipoPacote::tpLegado;

  std::string trabalho = f_NomeArquivoTrabalho(source, ambiente.pastaTmpRx);
  // A caller passing the checksum of an earlier preparation gets the kept work file back without
  // compressing again; checksum 0 forces a new run.
  if (preparo.v_CheckSum != 0 && tamanhoDe(trabalho) > 0 &&
      checkSumDe(trabalho, ambiente.pump) == preparo.v_CheckSum) {
    if (preparo.v_Crc32 == 0) preparo.v_Crc32 = crc32De(source, ambiente.pump);
    preparo.v_NomeTrabalho = trabalho;
    return;
  }

  // Reset so a failure below cannot leave values that describe an older work file.
  preparo.v_CheckSum = 0;
  preparo.v_Crc32 = 0;
  // An old work file that cannot be removed ends the preparation with no work file and a logged
  // error.
  if (existe(trabalho) && !apaga(trabalho)) {
    preparo.v_MsgErro = "Erro: N\u00E3o conseguiu suprimir arquivo de trabalho antigo \"" + trabalho +
                        "\" para poder proceder a nova compacta\u00E7\u00E3o.";
    preparo.v_NomeTrabalho.clear();
    registraFalha(source, preparo, ambiente);
    return;
  }
  const std::string assinatura = trabalho + ".sgn";
  // A leftover signature that cannot be removed is only logged; the preparation goes on.
  if (existe(assinatura) && !apaga(assinatura) && ambiente.logErro)
    ambiente.logErro("Erro: N\u00E3o conseguiu suprimir arquivo de assinatura antigo \"" + assinatura +
                     "\" para poder proceder a nova assinatura.");

  // The CRC is of the source, not of the compressed output, and is taken before compressing.
  preparo.v_Crc32 = crc32De(source, ambiente.pump);

  try {
    bool semRecurso = false;
    std::int64_t tamanho = 0;
    const bool cifrado = compactador == T_Compactador::Pacote && ambiente.v_MetodoCompact == mcPacoteCifrado;
    // Neither the stream header nor a package entry can describe 2 GiB or
    // more; such a file goes as it is unless it must be ciphered, in which
    // case the container reports why it cannot.
    if (tamanhoFonte <= kMaiorComprimivel || cifrado) {
      // The private temporary folder is made only when compression will run.
      createPrivateFolder(ambiente.pastaTmpRx);
      tamanho = compacta(compactador, source, trabalho, preparo, ambiente, semRecurso);
    }
    // Zero here covers both a source above the limit (compression skipped) and a compression that
    // gave nothing usable.
    if (tamanho <= 0) {
      apaga(trabalho);
      if (semRecurso) {
        // A file meant to be ciphered never goes out plain.
        trabalho.clear();
        // An empty name with CRC 0 marks that there is no work file; the checksum of the empty
        // name below is 0 as well.
        preparo.v_Crc32 = 0;
      } else {
        // The source goes as it is; the "Tam.Arq.Cmp=0 ?" text is set only when nothing else
        // explains the failure, so a source above the limit falls back without any error text.
        preparo.v_TipoCompac = t_TipoPacote::tpLegado;
        trabalho = source;
        if (preparo.v_MsgErro.empty() && tamanhoFonte <= kMaiorComprimivel) preparo.v_MsgErro = "Tam.Arq.Cmp=0 ?";
      }
    }
  } catch (const std::exception& e) {
    // An exception from the compressor or container removes the partial output and leaves no work
    // file, keeping the exception text.
    apaga(trabalho);
    preparo.v_MsgErro = e.what();
    trabalho.clear();
    preparo.v_Crc32 = 0;
  }

  preparo.v_NomeTrabalho = trabalho;
  // The checksum is of the work file finally chosen, the source itself after a fallback, and is
  // what the next call compares for reuse.
  preparo.v_CheckSum = checkSumDe(trabalho, ambiente.pump);
  registraFalha(source, preparo, ambiente);
}

std::string f_Compacta(const std::string& source, T_PreparoTrabalho& preparo, const T_AmbienteTrabalho& ambiente) {
  // mcPacote and mcPacoteCifrado choose the container; any other method uses the stream
  // compressor.
  const bool pacote = ambiente.v_MetodoCompact == mcPacote || ambiente.v_MetodoCompact == mcPacoteCifrado;
  const t_TipoPacote tipo = pacote ? t_TipoPacote::tpPacoteSimples : t_TipoPacote::tpLegado;
  // Changing type drops the recorded checksum, so a kept work file of the other kind is never
  // reused.
  if (tipo != preparo.v_TipoCompac) preparo.v_CheckSum = 0;
  preparo.v_TipoCompac = tipo;
  if (ambiente.legenda) ambiente.legenda("Compactando: " + f_NomeArquivo(source) + "...");
  p_PreparaArquivoTrabalho(pacote ? T_Compactador::Pacote : T_Compactador::Compressor, source, preparo, ambiente);
  return preparo.v_NomeTrabalho;
}

}  // namespace velmar
