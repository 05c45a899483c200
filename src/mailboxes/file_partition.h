#pragma once
// A file larger than the server's fragmentation limit travels in parts. The
// parts live in a partition folder "<name>.<checksum>.Parts" inside the
// temporary reception folder, where <checksum> is the whole file's checksum
// as 8 upper-case hexadecimal digits: parts "<name>.<i>.part" (i from 0,
// (size - 1) div limit + 1 of them) and "Info.ini":
//
//   [File]   CheckSum=<8 hex>  Parts=<n>  Size=<bytes>
//   [Part<i>] CheckSum=<8 hex>  Size=<bytes>
//             Isn_<context>_<user>_<destination>=<number the server gave
//             part i for that sender and first destination>
//
// The transmission writes the Isn keys as each part is stored, so a sending
// cut short resumes without sending the stored parts again. Splitting and
// checking stream the file through a fixed buffer: memory stays bounded
// whatever the file's size.

#include <cstdint>
#include <string>

#include "common/event_pump.h"

namespace velmar {

class ConfiguracaoCliente;

// The partition folder could not be made.
inline constexpr int c_ErroPastaParticao = 29;
// Anything else went wrong (the file could not be read, a part not written).
inline constexpr int c_ErroParticao = -999;

struct ParticaoArquivo {
  std::string v_Pasta;             // the partition folder ("/" separators)
  int v_QtdPartes = 0;             // parts; the continuation count is one less
  std::uint32_t v_CheckSumTotal = 0;  // checksum of the whole file
  std::int64_t v_Tamanho = 0;      // size of the whole file
};

// The temporary reception folder (v_DirTmpRx with its macros expanded),
// where partition folders go.
std::string f_PastaParticoes(const ConfiguracaoCliente& config);

// The number of parts of a file of `tamanho` bytes under `limite` (> 0).
int f_QtdPartes(std::int64_t tamanho, std::int64_t limite);

// Splits `v_NomeArquivo` into parts of at most `v_Limite` bytes in its
// partition folder under `v_PastaTemporaria`. An existing folder is reused
// when Info.ini's File checksum, Parts and Size match the file and every
// listed part's checksum and size match its part file; otherwise its part
// files and Info.ini are deleted and the file is split again (so the Isn
// keys of a changed file are forgotten). Info.ini is written last, so a
// split cut short is never taken for a good one. Returns 0 and fills
// `v_Particao`; c_ErroPastaParticao when the folder cannot be made;
// c_ErroParticao on any other failure (a limit below 1 included), the parts
// written so far removed again.
int f_ParticionaArquivo(const std::string& v_NomeArquivo, std::int64_t v_Limite,
                        const std::string& v_PastaTemporaria, ParticaoArquivo& v_Particao,
                        const EventPump& pump = {});

// True when the folder holds an Info.ini whose parts all match their files
// (the reuse rule, without the whole file at hand): what a transmission
// checks before it sends a partitioned row.
bool f_ParticaoIntacta(const std::string& v_Pasta);

// "Info.ini" of the folder.
std::string f_InfoParticao(const std::string& v_Pasta);
// The path of part `v_Parte`: "<folder>/<name>.<i>.part", the name taken
// from the folder's own name "<name>.<checksum>.Parts".
std::string f_CaminhoParte(const std::string& v_Pasta, int v_Parte);

// "Isn_<context>_<user>_<destination>".
std::string f_ChaveIsnParte(const std::string& v_Contexto, const std::string& v_Usuario,
                            const std::string& v_Destinatario);
// The number stored under the key in section Part<i> of the folder's
// Info.ini; 0 when there is none (or it is not a number).
std::int32_t f_LeIsnParte(const std::string& v_Pasta, int v_Parte, const std::string& v_ChaveIsn);
// Writes it at once (the file replaced atomically); false when Info.ini
// cannot be read or written.
bool p_GravaIsnParte(const std::string& v_Pasta, int v_Parte, const std::string& v_ChaveIsn,
                     std::int32_t v_Isn);

}  // namespace velmar
