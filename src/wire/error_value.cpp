/*
 * Builds error values, cutting their text to c_TamMaxDescricaoErro characters by counting UTF-8
 * lead bytes, and takes the table text when only a code is given.
 */
#include "wire/error_value.h"

#include "wire/error_table.h"

namespace velmar {

ErrorValue makeErrorValue(int v_CodErro, std::string_view text) {
  std::size_t characters = 0;
  std::size_t end = 0;
  for (; end < text.size(); ++end) {
    const auto byte = static_cast<unsigned char>(text[end]);
    const bool continuation = (byte & 0xC0) == 0x80;
    // The cut falls before the 256th lead byte, so 255 characters stay whole with their
    // continuation bytes.
    if (!continuation && characters++ == c_TamMaxDescricaoErro) break;
  }
  return {v_CodErro, std::string(text.substr(0, end))};
}

ErrorValue makeErrorValue(ErrorCode v_CodErro, std::string_view text) {
  return makeErrorValue(int{wireCode(v_CodErro)}, text);
}

ErrorValue makeErrorValue(ErrorCode v_CodErro) { return makeErrorValue(v_CodErro, errorText(v_CodErro)); }

}  // namespace velmar
