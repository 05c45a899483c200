#pragma once
// Expansion of a downloaded file of package type 0 (tpLegado). Such a file
// may be a Tlzrw1 stream or, when the sender could not compress it, the file
// itself, so it is expanded only when it clearly is a stream of this file:
// a valid method identifier AND a size field equal to the announced original
// size. When the original size is unknown (0) a valid header alone is not
// enough proof: the file is expanded when it expands cleanly and delivered as
// it came otherwise, so a plain file that happens to begin like a stream is
// never refused.

#include <cstdint>
#include <functional>
#include <string>

#include "common/date_time.h"
#include "common/event_pump.h"

namespace velmar {

struct T_AmbienteExpansao {
  // The time of day that names the expanded file (default: now, local time).
  std::function<CivilTime()> relogio;
  std::function<void(const std::string&)> logErro;  // "Erro ao descompactar: " + text; may be empty
  EventPump pump;                                   // every kLongWorkPumpMs while expanding
  std::function<void(const std::string&)> legenda;  // the compressor's progress caption; may be empty
};

enum class T_Expansao {
  Expandido,  // `nome` is the expanded file, `tamanho` its size; the received file is untouched
  ComoVeio,   // not a compressed file of this transfer (or it expanded to nothing): deliver as received
  Falhou,     // a compressed file of this transfer that did not expand (the transfer's error 87)
};

struct T_ResultadoExpansao {
  T_Expansao resultado = T_Expansao::ComoVeio;
  std::string nome;          // Expandido: the expanded file's full name
  std::int64_t tamanho = 0;  // Expandido: its size
  std::string erro;          // Falhou: the compressor's text
};

// Expands `recebido` next to it as "hhmmss" + "_" + its name. No partial
// output is left behind when the result is not Expandido. The caller replaces
// the received file by the expanded one.
T_ResultadoExpansao f_ExpandeArquivoRecebido(const std::string& recebido, std::int64_t tamanhoOriginal,
                                             const T_AmbienteExpansao& ambiente);

// The name of the expanded file for `recebido` at `hora`.
std::string f_NomeExpandido(const std::string& recebido, const CivilTime& hora);

}  // namespace velmar
