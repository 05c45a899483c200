#include "transfer/received_file_expansion.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "common/path_names.h"
#include "compression/stream_compressor.h"

namespace velmar {
namespace {

// The two method identifiers of the compressed stream.
constexpr char kIdRapido[4] = {'W', 'R', 'Z', 'L'};
constexpr char kIdBom[4] = {'!', 'H', 'Z', 'L'};

// The size field of a valid stream header, or -1 when the file has none.
std::int64_t tamanhoNoCabecalho(const std::string& arquivo) {
  std::ifstream in(localPath(arquivo), std::ios::binary);
  unsigned char cabecalho[8] = {};
  in.read(reinterpret_cast<char*>(cabecalho), sizeof cabecalho);
  if (in.gcount() != static_cast<std::streamsize>(sizeof cabecalho)) return -1;
  if (std::memcmp(cabecalho, kIdRapido, 4) != 0 && std::memcmp(cabecalho, kIdBom, 4) != 0) return -1;
  const std::uint32_t campo = static_cast<std::uint32_t>(cabecalho[4]) | static_cast<std::uint32_t>(cabecalho[5]) << 8 |
                              static_cast<std::uint32_t>(cabecalho[6]) << 16 |
                              static_cast<std::uint32_t>(cabecalho[7]) << 24;
  // Signed 32-bit on the wire: a negative size is no valid header.
  return static_cast<std::int32_t>(campo);
}

void apaga(const std::string& arquivo) {
  std::error_code ec;
  std::filesystem::remove(localPath(arquivo), ec);
}

}  // namespace

std::string f_NomeExpandido(const std::string& recebido, const CivilTime& hora) {
  char prefixo[16];
  std::snprintf(prefixo, sizeof prefixo, "%02d%02d%02d_", hora.hour % 100, hora.minute % 100, hora.second % 100);
  return f_ComSeparador(f_PastaArquivo(recebido)) + prefixo + f_NomeArquivo(recebido);
}

T_ResultadoExpansao f_ExpandeArquivoRecebido(const std::string& recebido, std::int64_t tamanhoOriginal,
                                             const T_AmbienteExpansao& ambiente) {
  T_ResultadoExpansao r;
  const std::int64_t noCabecalho = tamanhoNoCabecalho(recebido);
  if (noCabecalho < 0) return r;
  const bool tamanhoConhecido = tamanhoOriginal > 0;
  // A file that was sent uncompressed may start like a stream; only a size
  // field that matches the announced size makes it this file's stream.
  if (tamanhoConhecido && noCabecalho != tamanhoOriginal) return r;

  const CivilTime hora = ambiente.relogio ? ambiente.relogio() : localCivilTime(std::time(nullptr));
  const std::string saida = f_NomeExpandido(recebido, hora);
  Tlzrw1 compressor;
  compressor.InputFile = recebido;
  compressor.OutputFile = saida;
  compressor.BlockRespondEvent = TBlockRespondEvent::brInterval;
  compressor.IntervalRespondEvent = kLongWorkPumpMs;
  compressor.OnPump = ambiente.pump;
  if (ambiente.legenda) compressor.OnCaption = ambiente.legenda;
  std::int64_t tamanho = 0;
  try {
    tamanho = compressor.Decompress();
  } catch (const std::exception& e) {
    if (ambiente.logErro) ambiente.logErro(std::string("Erro ao descompactar: ") + e.what());
    apaga(saida);
    if (tamanhoConhecido) {
      r.resultado = T_Expansao::Falhou;
      r.erro = e.what();
    }
    return r;
  }
  if (tamanho <= 0) {
    apaga(saida);
    return r;
  }
  r.resultado = T_Expansao::Expandido;
  r.nome = saida;
  r.tamanho = tamanho;
  return r;
}

}  // namespace velmar
