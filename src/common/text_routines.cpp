/*
 * Splits, trims, cuts, converts and rewrites UTF-8 text. Trimming and control replacement compare
 * single bytes, which leaves multi-byte characters whole because all their bytes are 0x80 or
 * above. Routines that count, cut or map characters decode to UTF-32 with decodeUtf8, work on code
 * points and encode the result again.
 */
#include "common/text_routines.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "common/utf8_text.h"

namespace velmar {
namespace {

// Every byte up to the space counts, so tabs, CR, LF and other controls are trimmed.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A final line break adds no empty line: "a\r\nb\n" gives {"a", "b"}, and an empty text gives no
// lines.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

}  // namespace

std::string f_Campo(std::string_view text, int n, char separator) {
  if (n < 1) return {};
  std::size_t i = 0;
  while (i < text.size() && text[i] == separator) ++i;
  // Looping while i <= size lets a separator at the very end yield one more empty field. For
  // ",a,,b" with ',' the leading comma is skipped, field 1 is "a" and field 2 is the empty text
  // between the middle commas.
  for (int field = 1; i <= text.size(); ++field) {
    std::size_t end = text.find(separator, i);
    if (end == std::string_view::npos) end = text.size();
    if (field == n) return std::string(text.substr(i, end - i));
    if (end == text.size()) break;
    i = end + 1;
    // Only a space separator collapses runs, so "a  b" has "b" as field 2 while "a,,b" has an
    // empty field 2.
    if (separator == ' ')
      while (i < text.size() && text[i] == ' ') ++i;
  }
  return {};
}

int f_QtdCampos(std::string_view text, char separator) {
  int count = 0;
  if (separator == ' ') {
    bool inWord = false;
    for (char c : text) {
      if (c != ' ' && !inWord) ++count;
      inWord = c != ' ';
    }
    return count;
  }
  // A blank text counts 0 only when it holds no separator: "," counts 2 and "a,,b" counts 3.
  if (trimmed(text).empty() && text.find(separator) == std::string_view::npos) return 0;
  for (char c : text) count += c == separator;
  return count + 1;
}

std::string f_Palavra(std::string_view text, int n) { return f_Campo(text, n, ' '); }

std::string f_Texto(std::string_view text) { return std::string(trimmed(text)); }

std::string f_Esquerda(std::string_view text, int n) {
  if (n <= 0) return {};
  const std::u32string chars = decodeUtf8(text);
  return encodeUtf8(std::u32string_view(chars).substr(0, static_cast<std::size_t>(n)));
}

std::string f_Direita(std::string_view text, int n) {
  if (n <= 0) return {};
  const std::u32string chars = decodeUtf8(text);
  const std::size_t keep = std::min(chars.size(), static_cast<std::size_t>(n));
  return encodeUtf8(std::u32string_view(chars).substr(chars.size() - keep));
}

std::string f_AlinhaDireita(std::string_view text, int n) {
  if (n <= 0) return {};
  const std::size_t width = static_cast<std::size_t>(n);
  const std::u32string chars = decodeUtf8(text);
  // Width and cut count characters, but the padding goes before the original bytes: "ab" in 5
  // gives "   ab" and "abcdefg" gives "cdefg".
  if (chars.size() >= width) return encodeUtf8(std::u32string_view(chars).substr(chars.size() - width));
  return std::string(width - chars.size(), ' ') + std::string(text);
}

std::int64_t f_Inteiro(std::string_view text) {
  text = trimmed(text);
  // std::from_chars takes no leading '+'. Parsing into int32 makes values outside its range fail
  // with result_out_of_range and give 0, although the result type is wider.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return value;
}

double f_Real(std::string_view text) {
  text = trimmed(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  // std::from_chars also accepts words such as "inf" and "nan" for doubles, hence this check on
  // the first character; "1e400" still fails as out of range.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '-' ||
                        text.front() == '.'))
    return 0;  // rules out "inf", "nan" and the like
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return 0;
  return value;
}

std::string f_RealTexto(double value, int decimals) {
  if (!std::isfinite(value)) return {};
  char buffer[400];
  if (decimals <= 0) {
    // A value that rounds to zero, even a negative one, is written as "0" rather than "-0".
    const double r = std::round(value);
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, r == 0 ? 0.0 : r, std::chars_format::fixed, 0);
    return std::string(buffer, res.ptr);
  }
  // The shortest text that reads back as `value`, so 0.3 is cut from "0.3"
  // and not from its binary neighbour 0.29999...
  const auto res = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string s(buffer, res.ptr);
  std::size_t dot = s.find('.');
  if (dot == std::string::npos) {
    dot = s.size();
    s.push_back('.');
  }
  // Cutting or zero-padding at dot + 1 + decimals truncates: 2.567 with 2 decimals gives "2.56",
  // and 5 gives "5.00".
  s.resize(dot + 1 + static_cast<std::size_t>(decimals), '0');
  // A negative value cut to all zeros loses its sign: -0.004 with 2 decimals gives "0.00".
  if (s.starts_with('-') && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

std::string f_SimNao(bool value) { return value ? "Sim" : "Não"; }
std::string f_YesNo(bool value) { return value ? "Yes" : "No"; }
std::string f_TrueFalse(bool value) { return value ? "True" : "False"; }

bool f_EhSim(std::string_view value) {
  static constexpr std::string_view kYes =
      "SIM YES TRUE SI CORRECTO VERDADEIRO VERDADE OK JA CERTO CORRETO VERDADERO OUI S Y 1";
  // Any substring of the list matches, so "sim" and "RUE" both count as yes.
  return !value.empty() && kYes.find(upperText(value)) != std::string_view::npos;
}

std::string f_SubstituiTudo(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  const std::u32string chars = decodeUtf8(text);
  std::u32string upper = chars;
  // upperLetter maps each code point to exactly one, so positions in `upper` and `chars` line up,
  // and unmatched parts are copied in their original case.
  for (char32_t& c : upper) c = upperLetter(c);
  std::u32string pattern = decodeUtf8(from);
  for (char32_t& c : pattern) c = upperLetter(c);
  const std::u32string replacement = decodeUtf8(to);

  std::u32string out;
  std::size_t i = 0;
  // The search resumes after each match, so matches never overlap: "aa" in "aaa" is replaced once.
  for (std::size_t hit; (hit = upper.find(pattern, i)) != std::u32string::npos; i = hit + pattern.size()) {
    out.append(chars, i, hit - i);
    out += replacement;
  }
  out.append(chars, i);
  return encodeUtf8(out);
}

std::string f_NomeIdentificador(std::string_view text) {
  static const std::u32string kAccented =
      U"áàãâäÁÀÃÂÄéèêëÉÈÊËÍÌÎÏíìîïÓÒÕÔÖóòõôöúùûüÚÙÛÜñÑçÇ";
  static const std::u32string kPlain = U"aaaaaAAAAAeeeeEEEEIIIIiiiiOOOOOooooouuuuUUUUnNcC";
  // Equal sizes of the two literals keep the tables the same length, so any index found in
  // kAccented is valid in kPlain.
  static_assert(sizeof(U"áàãâäÁÀÃÂÄéèêëÉÈÊËÍÌÎÏíìîïÓÒÕÔÖóòõôöúùûüÚÙÛÜñÑçÇ") ==
                sizeof(U"aaaaaAAAAAeeeeEEEEIIIIiiiiOOOOOooooouuuuUUUUnNcC"));
  std::u32string chars = decodeUtf8(text);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char32_t& c = chars[i];
    const bool letter = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
    const bool digit = c >= U'0' && c <= U'9';
    // Positions count characters, so a leading digit becomes "_": "1ação" gives "_acao".
    if (letter || c == U'_' || (digit && i > 0)) continue;
    const std::size_t at = kAccented.find(c);
    c = at == std::u32string::npos ? U'_' : kPlain[at];
  }
  return encodeUtf8(chars);
}

std::string f_TrocaControles(std::string_view text, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // DEL (127) and every byte of a multi-byte character pass through unchanged.
    if (static_cast<unsigned char>(c) < 32)
      out += replacement;
    else
      out.push_back(c);
  }
  return out;
}

std::string f_TiraAspas(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return std::string(text);
}

std::string f_JuntaLinhas(std::string_view first, std::string_view second) {
  const auto a = splitLines(first);
  const auto b = splitLines(second);
  std::string out;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    // Output lines are joined by CR LF whatever the inputs used, with no line end after the last
    // one.
    if (i > 0) out += "\r\n";
    if (i < a.size() && i < b.size()) {
      out.append(a[i]).append(" - ").append(b[i]);
    } else {
      out.append(i < a.size() ? a[i] : b[i]);
    }
  }
  return out;
}

}  // namespace velmar
