#pragma once
// What the package dialog hands to the outbox: one package file, ready to be
// sent as a single row.

#include <cstdint>
#include <string>

#include "wire/wire_enums.h"

namespace velmar {

struct PreparedPackage {
  std::string v_NomePacote;         // full path of the package file
  std::string v_AssuntoPacote;      // its subject
  t_TipoPacote v_TipoPacote = t_TipoPacote::tpPacoteComposto;
  std::int64_t v_TamArqEntrada = 0;  // total size of what was packed
  std::int64_t v_TamArqSaida = 0;    // size of the package file
  std::string v_ChaveCripto;        // its key; empty when not ciphered
  // The single packed item's path when exactly one was packed, else the
  // package's path: the row shows this name and folder.
  std::string v_NomeArquivoOrigem;
  std::uint32_t v_CheckSum = 0;     // file checksum of the package
  friend bool operator==(const PreparedPackage&, const PreparedPackage&) = default;
};

}  // namespace velmar
