#pragma once
// Escapes for URLs, the encoded values of text files, and XML.

#include <string>
#include <string_view>

namespace velmar {

// Keeps "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789$-_@.!()#" (either case) and the
// characters of `extraKept`; a space becomes "+"; every other byte becomes
// "%" + two upper-case hexadecimal digits; so does a "+", even when listed
// in `extraKept`, because the decoder reads "+" as a space. The text is encoded in its
// Windows-1252 form, the code page files and peers decode it with
// ("é" -> "%E9"); characters outside Windows-1252 become "?" first.
std::string f_CodificaUrl(std::string_view text, std::string_view extraKept = {});
// f_CodificaUrl that also keeps "*,;/?:" ("+" stays escaped).
std::string f_CodificaUrlParametros(std::string_view text);
// f_CodificaUrl that also keeps "*,;/?:" and both quote characters: the
// form of the encoded values of protocol data files.
std::string f_CodificaUrlValor(std::string_view text);

// "%" + two hexadecimal digits becomes that (Windows-1252) byte, "+" a space,
// "&" a CR LF; a "%" not followed by two hexadecimal digits stays as it is.
std::string f_DecodificaUrl(std::string_view text);

// "<" "&lt;", ">" "&gt;", "'" "&apos;", "\"" "&quot;", "&" "&amp;"; a
// character below 32 or from 128 up as "&#" + its Unicode code + ";".
std::string f_EscapaXml(std::string_view text);

}  // namespace velmar
