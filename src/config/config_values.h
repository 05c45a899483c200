#pragma once
// How configuration values are understood: the strict yes test and integers
// (the looser yes-word test is f_EhSim of the text routines).

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmar {

// True only when the upper-cased value is "SIM".
bool f_TesteSim(std::string_view valor);
// A decimal integer with an optional sign that fits 64 bits, else nothing.
std::optional<std::int64_t> f_LeInteiro(std::string_view valor);

}  // namespace velmar
