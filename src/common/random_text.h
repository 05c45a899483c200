#pragma once
// Random printable texts used as keys.

#include <cstddef>
#include <string>

namespace velmar {

// `length` characters with codes 32..125, each drawn uniformly from the
// operating system's CSPRNG. Throws std::system_error when the system cannot
// supply random bytes (a weak key must never be made silently).
std::string f_TextoAleatorio(std::size_t length);

}  // namespace velmar
