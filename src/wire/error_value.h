#pragma once
// An error as the engine passes it around: a code and its text. An answer of
// type "E" becomes one of these, and so does every failure the client finds
// itself; the transaction executor writes it into the answer record, so
// callers see one form whatever the source.

#include <cstddef>
#include <string>
#include <string_view>

#include "wire/error_codes.h"

namespace velmar {

// An error record carries at most this many characters of text.
inline constexpr std::size_t c_TamMaxDescricaoErro = 255;

struct ErrorValue {
  int v_CodErro = 0;
  std::string v_Descricao;  // UTF-8
  friend bool operator==(const ErrorValue&, const ErrorValue&) = default;
};

// `text` cut to c_TamMaxDescricaoErro characters (one Windows-1252 byte
// each on the wire; a UTF-8 sequence is never split).
ErrorValue makeErrorValue(int v_CodErro, std::string_view text);
ErrorValue makeErrorValue(ErrorCode v_CodErro, std::string_view text);
// The code with its text from the error table.
ErrorValue makeErrorValue(ErrorCode v_CodErro);

}  // namespace velmar
