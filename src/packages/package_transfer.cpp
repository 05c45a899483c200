/*
 * Wraps THKStreams for the two package steps: packing one file, optionally ciphered with a given
 * or generated key, and extracting a received file. Each call fills a fresh THKStreams and runs it
 * once. It then copies the streams' state into a result struct, so failures are reported as
 * values.
 */
#include "packages/package_transfer.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "packages/hk_streams.h"
#include "cipher/package_key.h"

namespace velmar {
namespace {

// True only when the file yields five bytes and they equal the signature. An unreadable or shorter
// file gives false.
bool hasPackageSignature(const std::string& path) {
  static const char kMagic[5] = {0x1A, 0x0E, 0x0F, 0x13, static_cast<char>(0xFF)};
  std::ifstream in(path, std::ios::binary);
  char head[5] = {};
  in.read(head, 5);
  return in.gcount() == 5 && std::memcmp(head, kMagic, 5) == 0;
}

}  // namespace

T_ResultadoEmpacota f_EmpacotaArquivo(const std::string& source, const std::string& package, bool cifrado,
                                      const std::string& chave, const T_AmbientePacote& ambiente,
                                      std::function<std::time_t()> clock) {
  T_ResultadoEmpacota result;
  THKStreams streams;
  streams.InputFileList = {source};
  streams.OutputPath = package;
  streams.TempFolder = ambiente.pastaTemporaria;
  streams.Clock = std::move(clock);
  if (cifrado) {
    try {
      // A key generator that throws or yields an empty key stops here as a ciphering failure, so
      // nothing is packed without a key.
      result.chave = chave.empty() ? f_ChavePacote() : chave;
    } catch (const std::exception& e) {
      result.falha = T_FalhaPacote::Criptografia;
      result.erro = "Erro compactação de \"" + source + "\": " + e.what();
      return result;
    }
    if (result.chave.empty()) {
      result.falha = T_FalhaPacote::Criptografia;
      result.erro = "Erro compactação de \"" + source + "\": chave de criptografia vazia";
      return result;
    }
    streams.Encrypted = true;
    streams.Key = result.chave;
  }
  // A run that reports success but produces no bytes also counts as a failure. When ciphering was
  // asked for, the failure is always Criptografia, so the caller is never offered the plain-send
  // fallback.
  if (!streams.CompressFiles() || streams.OutputFileSize() <= 0) {
    result.falha = cifrado ? T_FalhaPacote::Criptografia : T_FalhaPacote::Empacotamento;
    result.erro = "Erro compactação de \"" + source + "\": " + streams.ErrorString() + " Pos:" +
                  std::to_string(streams.PosRot());
    return result;
  }
  result.tamanhoSaida = streams.OutputFileSize();
  return result;
}

T_ResultadoDesempacota f_DesempacotaRecebido(const std::string& received, const std::string& folder,
                                             const std::string& chave, std::int64_t tamanhoOriginal,
                                             const T_AmbientePacote& ambiente) {
  T_ResultadoDesempacota result;
  THKStreams streams;
  streams.InputFileList = {received};
  streams.OutputPath = folder;
  streams.Key = chave;
  streams.TempFolder = ambiente.pastaTemporaria;
  const bool ok = streams.DecompressFiles();
  // Position, size and file count are filled in on success and on failure alike.
  result.posRot = streams.PosRot();
  result.tamanho = streams.OutputFileSize();
  result.arquivos = streams.stFilesQuantity();
  if (ok) return result;
  result.erro = streams.ErrorString();
  if (ambiente.logErro)
    ambiente.logErro("Erro ao desempacotar: \"" + result.erro + "\", pos:" + std::to_string(result.posRot));
  std::error_code ec;
  const auto size = std::filesystem::file_size(received, ec);
  // A file whose size cannot be read counts as a deciphering error. The file is plain only when it
  // lacks the signature and its size equals tamanhoOriginal exactly.
  const bool plain = !ec && !hasPackageSignature(received) && static_cast<std::int64_t>(size) == tamanhoOriginal;
  result.resultado = plain ? T_Recebido::ArquivoSimples : T_Recebido::ErroDecifracao;
  return result;
}

}  // namespace velmar
