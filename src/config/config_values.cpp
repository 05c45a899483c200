/*
 * Implements the strict yes test and integer reading that configuration values use.
 */
#include "config/config_values.h"

#include <charconv>
#include <string>

#include "common/profile_file.h"
#include "common/windows1252.h"

namespace velmar {

bool f_TesteSim(std::string_view valor) { return profileUpper(toWindows1252(valor)) == "SIM"; }

std::optional<std::int64_t> f_LeInteiro(std::string_view valor) {
  // One leading "+" is dropped because std::from_chars takes only "-"; "+12" gives 12, while
  // "12a", "" and values beyond 64 bits give nothing.
  if (!valor.empty() && valor.front() == '+') valor.remove_prefix(1);
  if (valor.empty()) return std::nullopt;
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(valor.data(), valor.data() + valor.size(), v);
  if (ec != std::errc() || end != valor.data() + valor.size()) return std::nullopt;
  return v;
}

}  // namespace velmar
