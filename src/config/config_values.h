#pragma once
// How configuration values are understood: the two yes tests and integers.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmar {

// True only when the upper-cased value is "SIM".
bool f_TesteSim(std::string_view valor);
// True when the upper-cased, non-empty value occurs anywhere inside
// "SIM YES TRUE SI CORRECTO VERDADEIRO VERDADE OK JA CERTO CORRETO VERDADERO OUI S Y 1".
bool f_EhSim(std::string_view valor);
// A decimal integer with an optional sign that fits 64 bits, else nothing.
std::optional<std::int64_t> f_LeInteiro(std::string_view valor);

}  // namespace velmar
