#pragma once
// Text helpers shared by the whole program. Texts are UTF-8; routines that
// count or map characters work on characters, never on bytes, so a
// multi-byte character is neither split nor counted twice.

#include <cstdint>
#include <string>
#include <string_view>

namespace velmar {

// The n-th field (from 1) of `text` split at `separator` (an ASCII
// character). Separators at the start are skipped; with a space as
// separator a run of spaces counts as one. Empty when there is no such field.
std::string f_Campo(std::string_view text, int n, char separator);
// Fields in `text`: for a space separator the non-empty words; otherwise 0
// for a blank text, else the number of separators + 1.
int f_QtdCampos(std::string_view text, char separator);
// f_Campo with a space separator.
std::string f_Palavra(std::string_view text, int n);

// The text without blanks (spaces, tabs, line breaks and other characters
// below 33) at either end.
std::string f_Texto(std::string_view text);
// The leftmost / rightmost n characters.
std::string f_Esquerda(std::string_view text, int n);
std::string f_Direita(std::string_view text, int n);
// The text right-justified in n positions, or its rightmost n characters.
std::string f_AlinhaDireita(std::string_view text, int n);

// The trimmed text as a signed 32-bit decimal integer; 0 when invalid or out
// of range.
std::int64_t f_Inteiro(std::string_view text);
// The trimmed text as a decimal number with "." as decimal mark; 0 when
// invalid or not finite.
double f_Real(std::string_view text);
// `value` with `decimals` decimals, cut rather than rounded, "." as mark;
// decimals <= 0 writes it rounded to an integer. "" for NaN or infinity.
std::string f_RealTexto(double value, int decimals);

std::string f_SimNao(bool value);     // "Sim" / "Não"
std::string f_YesNo(bool value);      // "Yes" / "No"
std::string f_TrueFalse(bool value);  // "True" / "False"
// True when the upper-cased, non-empty value occurs anywhere inside
// "SIM YES TRUE SI CORRECTO VERDADEIRO VERDADE OK JA CERTO CORRETO VERDADERO OUI S Y 1".
bool f_EhSim(std::string_view value);

// Every occurrence of `from` replaced by `to`, ignoring case (also of
// accented letters). An empty `from` leaves the text unchanged.
std::string f_SubstituiTudo(std::string_view text, std::string_view from, std::string_view to);
// Letters, digits and "_" kept (a digit only after the first position),
// Portuguese accented letters unaccented, every other character "_".
std::string f_NomeIdentificador(std::string_view text);
// Every character below 32 replaced by `replacement`.
std::string f_TrocaControles(std::string_view text, std::string_view replacement);
// One pair of surrounding double quotes removed.
std::string f_TiraAspas(std::string_view text);
// Line k of `first` + " - " + line k of `second`, lines joined by CR LF;
// lines without a partner (in either text) stay alone. Lines of the inputs
// may end in CR LF or LF.
std::string f_JuntaLinhas(std::string_view first, std::string_view second);

}  // namespace velmar
