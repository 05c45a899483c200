#pragma once
// Character-level access to UTF-8 text. Routines that count, cut or map
// characters work on code points so a multi-byte character is never split.

#include <string>
#include <string_view>

namespace velmar {

// Bytes that do not form valid UTF-8 are read one at a time as Windows-1252,
// the code page older files and peers use, so no input is rejected.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);

// Upper case for the letters of the Windows-1252 repertoire (ASCII, Latin-1,
// and the few extra letters such as Š, Œ, Ž); other characters unchanged.
char32_t upperLetter(char32_t c);
std::string upperText(std::string_view text);

}  // namespace velmar
