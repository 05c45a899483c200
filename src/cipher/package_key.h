#pragma once
// Keys of ciphered packages: 56 characters with codes 32 to 125, each drawn
// uniformly from the operating system's random source.

#include <cstddef>
#include <string>

#include "common/random_text.h"

namespace velmar {

inline constexpr std::size_t kTamanhoChavePacote = 56;

// Throws std::system_error when the random source fails.
inline std::string f_ChavePacote() { return f_TextoAleatorio(kTamanhoChavePacote); }

}  // namespace velmar
