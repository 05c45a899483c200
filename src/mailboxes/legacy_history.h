#pragma once
// The binary history files of earlier versions ("VelmarCl.LHS" and
// "VelmarCl.LHE" in the user's application-data folder): fixed records of
// 409 (outgoing) or 371 (incoming) bytes, the first a header holding the
// length-prefixed identifier. Each reading of a history converts such a file
// once: all its records are appended to the text history in one write (cut
// back when it fails), then the binary file is deleted, so a failed
// conversion leaves it for the next reading and a retry never repeats a line.
// A file with a bad header is renamed to "VelmarCl_LHS.ERR" /
// "VelmarCl_LHE.ERR" and never read again.

#include <optional>
#include <string>
#include <string_view>

#include "mailboxes/history_file.h"

namespace velmar {

inline constexpr std::size_t c_TamRegLegadoSaida = 409;
inline constexpr std::size_t c_TamRegLegadoEntrada = 371;

// One record (at least 398 / 360 bytes). Length prefixes past their field's
// size are cut to it; texts are Windows-1252.
T_RegHistSaida decodeLegacyOutgoing(std::string_view record);
T_RegHistEntrada decodeLegacyIncoming(std::string_view record);

// "<folder>/VelmarCl.LHS" / ".LHE".
std::string legacyHistoryPath(HistoryKind kind, const HistorySettings& settings);

// Converts the legacy file of `kind`, when there is one. `activeWindow`:
// the invalid-file text goes to the status panel too.
void p_RecuperaHistoricoFmtAnt(HistoryKind kind, const HistorySettings& settings, bool activeWindow,
                               const HistoryReporter& reporter, TDateTime now);

}  // namespace velmar
