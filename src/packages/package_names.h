#pragma once
// The name of the package built for a list of references: a single item
// goes to the temporary reception folder as the compacted-file name
// "~Cmp~" + date-time (8 hex digits) + low 32 bits of its size (8 hex
// digits) + its name; several items as "_PACOTE_" + the 16-digit string
// hash of their listing + ".pkt". Empty when a reference cannot be found.

#include <string>
#include <vector>

namespace velmar {

std::string f_NomePacote(const std::vector<std::string>& references, const std::string& tmpRxFolder);

}  // namespace velmar
