#pragma once
// Keys of ciphered packages: 56 characters with codes 32 to 125, each drawn
// uniformly from the operating system's random source.

#include <cstddef>
#include <string>

namespace velmar {

inline constexpr std::size_t kTamanhoChavePacote = 56;

// Throws std::system_error when the random source fails.
std::string f_ChavePacote(std::size_t length = kTamanhoChavePacote);

}  // namespace velmar
