/*
 * Lays a value out in a picture, working in UTF-32 so each picture position holds one character.
 * f_FormataPicture decodes both strings, and parsePicture strips the "@" options and maps the
 * other digit and letter marks. A numeric option selects formatNumeric, which rounds the value
 * into the digit slots, blanks leading zeros and places the sign. Other pictures go to formatText,
 * which copies characters into the slots one for one.
 */
#include "common/picture_format.h"

#include <charconv>
#include <vector>

#include "common/utf8_text.h"

namespace velmar {
namespace {

// Flags read from the "@" prefix; Z sets numeric as well as zeroFill, so "@z" alone selects
// numeric formatting.
struct Options {
  bool numeric = false;
  bool zeroFill = false;
  bool raw = false;
  bool pointMark = false;   // P
  bool commaOut = false;    // V
  bool valueComma = false;  // C
  bool hex = false;         // H
};

// Positions that take a character of the value; after parsePicture, "9", "A", "S" and "X" have
// become "#", "%", "?" and "*".
bool isPlaceholder(char32_t c) { return std::u32string_view(U"#%?*!&BHZ|").find(c) != std::u32string_view::npos; }

std::u32string_view trimmed(std::u32string_view s) {
  while (!s.empty() && s.front() <= U' ') s.remove_prefix(1);
  while (!s.empty() && s.back() <= U' ') s.remove_suffix(1);
  return s;
}

// Splits the options off the picture and maps the digit and letter marks.
Options parsePicture(std::u32string& pic) {
  Options o;
  // Example: "@nv ###" gives letters "nv" and picture "###"; an option prefix with no space leaves
  // an empty picture.
  if (!pic.empty() && pic[0] == U'@') {
    const std::size_t space = pic.find(U' ');
    const std::u32string letters = pic.substr(1, space == std::u32string::npos ? std::u32string::npos : space - 1);
    pic = space == std::u32string::npos ? std::u32string() : pic.substr(space + 1);
    for (char32_t c : letters) {
      switch (upperLetter(c)) {
        case U'N': o.numeric = true; break;
        case U'Z': o.numeric = o.zeroFill = true; break;
        case U'R': o.raw = true; break;
        case U'P': o.pointMark = true; break;
        case U'V': o.commaOut = true; break;
        case U'C': o.valueComma = true; break;
        case U'H': o.hex = true; break;
        default: break;
      }
    }
  }
  for (char32_t& c : pic) {
    switch (c) {
      case U'9': c = U'#'; break;
      case U'A': case U'a': c = U'%'; break;
      case U'S': case U's': c = U'?'; break;
      case U'X': case U'x': c = U'*'; break;
      default: break;
    }
  }
  return o;
}

// The value's magnitude scaled by 10^decimals and rounded half away from
// zero, as decimal digits without leading zeros; invalid values read as 0.
std::u32string scaledDigits(std::u32string_view value, char32_t mark, std::size_t decimals, bool& negative) {
  value = trimmed(value);
  negative = false;
  if (!value.empty() && (value[0] == U'-' || value[0] == U'+')) {
    negative = value[0] == U'-';
    value.remove_prefix(1);
  }
  std::u32string whole, fraction;
  bool seenMark = false;
  bool valid = !value.empty();
  for (char32_t c : value) {
    if (c >= U'0' && c <= U'9') {
      (seenMark ? fraction : whole).push_back(c);
    } else if (c == mark && !seenMark) {
      seenMark = true;
    } else {
      valid = false;
    }
  }
  // A lone sign, a second decimal mark, or a stray character such as a thousands separator makes
  // the value invalid.
  if (!valid || (whole.empty() && fraction.empty())) {
    negative = false;
    return U"0";
  }
  std::u32string digits = whole + fraction.substr(0, decimals);
  digits.append(decimals - std::min(decimals, fraction.size()), U'0');
  // Example: "9.96" with one decimal gives digits "99"; the next digit, 6, rounds up, the carry
  // turns both nines to zero and prepends 1, giving "100", shown as 10,0.
  if (fraction.size() > decimals && fraction[decimals] >= U'5') {
    std::size_t i = digits.size();
    for (; i > 0 && digits[i - 1] == U'9'; --i) digits[i - 1] = U'0';
    if (i == 0)
      digits.insert(digits.begin(), U'1');
    else
      ++digits[i - 1];
  }
  const std::size_t first = digits.find_first_not_of(U'0');
  digits = first == std::u32string::npos ? U"0" : digits.substr(first);
  if (digits == U"0") negative = false;
  return digits;
}

std::u32string stars(std::size_t width) { return std::u32string(width, U'*'); }

std::u32string formatNumeric(std::u32string_view value, const std::u32string& pic, const Options& o) {
  for (char32_t c : pic)
    if (std::u32string_view(U"#,.HZ").find(c) == std::u32string_view::npos) return stars(pic.size());

  const char32_t pictureMark = o.pointMark ? U'.' : U',';
  std::vector<std::size_t> slots;
  for (std::size_t i = 0; i < pic.size(); ++i)
    if (isPlaceholder(pic[i])) slots.push_back(i);
  // The decimal mark is the picture's last one; each slot after it is a decimal, so "###,#" has
  // one.
  const std::size_t markAt = pic.rfind(pictureMark);
  std::size_t decimals = 0;
  for (std::size_t s : slots) decimals += markAt != std::u32string::npos && s > markAt;

  bool negative = false;
  std::u32string digits;
  // Hex mode keeps only the last four hex digits read, so "1A2B3" gives A2B3, and any non-hex
  // character gives 0000; sign and decimals play no part.
  if (o.hex && o.zeroFill) {
    static constexpr char32_t kHex[] = U"0123456789ABCDEF";
    const std::string narrow = encodeUtf8(trimmed(value));
    std::uint32_t v = 0;
    for (char c : narrow) {
      const int d = c >= '0' && c <= '9' ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : -1;
      if (d < 0) {
        v = 0;
        break;
      }
      v = (v << 4 | static_cast<std::uint32_t>(d)) & 0xFFFF;
    }
    for (int shift = 12; shift >= 0; shift -= 4) digits.push_back(kHex[(v >> shift) & 15]);
  } else {
    digits = scaledDigits(value, o.valueComma ? U',' : U'.', decimals, negative);
  }

  // Leading digits that do not fit would silently change the number.
  if (digits.size() > slots.size()) {
    // Only leading zeros may be dropped, which happens with the four hex digits; "1234" in three
    // slots gives stars.
    const std::size_t excess = digits.size() - slots.size();
    if (digits.find_first_not_of(U'0') < excess) return stars(pic.size());
    digits.erase(0, excess);
  }
  digits.insert(0, slots.size() - digits.size(), U'0');

  std::u32string out = pic;
  for (std::size_t k = 0; k < slots.size(); ++k) out[slots[k]] = digits[k];

  // The units digit (the last one before the decimal mark) always shows, so
  // zero reads "0" and one half "0,50".
  std::size_t units = std::u32string::npos;
  for (std::size_t s : slots)
    if (markAt == std::u32string::npos || s < markAt) units = s;
  if (!o.zeroFill && units != std::u32string::npos) {
    // Blanking stops at the first non-zero digit, and literals before it blank too, so "###.###"
    // with 5 shows six spaces and "5".
    for (std::size_t i = 0; i < units; ++i) {
      if (isPlaceholder(pic[i]) && out[i] != U'0') break;
      out[i] = U' ';
    }
  }
  if (negative) {
    // Without zero fill the minus takes the blank just before the number; with zero fill it
    // replaces a leading zero in the first column. With no room for it, the result is stars.
    const std::size_t first = out.find_first_not_of(U' ');
    if (o.zeroFill && !slots.empty() && slots[0] == 0 && out[0] == U'0')
      out[0] = U'-';
    else if (!o.zeroFill && first != std::u32string::npos && first > 0)
      out[first - 1] = U'-';
    else
      return stars(pic.size());
  }

  // Raw output drops blanks and literals and writes only the decimal mark, as "," with V and "."
  // otherwise.
  if (o.raw) {
    std::u32string raw;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (out[i] == U' ') continue;
      if (!isPlaceholder(pic[i])) {
        if (i == markAt) raw.push_back(o.commaOut ? U',' : U'.');
        continue;
      }
      raw.push_back(out[i]);
    }
    return raw;
  }
  return out;
}

std::u32string formatText(std::u32string_view value, const std::u32string& pic, const Options& o) {
  std::u32string out = pic;
  // Suppression covers only the run of leading "Z" slots holding "0", plus literals met during it;
  // the first other character ends it for good.
  bool suppressing = pic.find(U'Z') != std::u32string::npos;  // leading zeros in "Z" positions
  std::size_t next = 0;
  for (std::size_t i = 0; i < pic.size(); ++i) {
    if (!isPlaceholder(pic[i])) {
      if (suppressing) out[i] = U' ';
      continue;
    }
    // A value shorter than the slots is padded with spaces; characters beyond the last slot are
    // dropped.
    const char32_t c = next < value.size() ? value[next] : U' ';
    ++next;
    if (suppressing && pic[i] == U'Z' && c == U'0') {
      out[i] = U' ';
    } else {
      out[i] = c;
      suppressing = false;
    }
  }
  if (o.raw) {
    std::u32string raw;
    for (std::size_t i = 0; i < pic.size(); ++i)
      if (isPlaceholder(pic[i])) raw.push_back(out[i]);
    return raw;
  }
  return out;
}

std::string trimmedText(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace

std::string f_FormataPicture(std::string_view value, std::string_view picture) {
  std::u32string pic = decodeUtf8(picture);
  const Options o = parsePicture(pic);
  const std::u32string v = decodeUtf8(value);
  return encodeUtf8(o.numeric ? formatNumeric(v, pic, o) : formatText(v, pic, o));
}

std::string f_TamanhoExtenso(std::int64_t bytes) {
  // Pictures wide enough for any 64-bit count and for 1023.95 KB rounding
  // up to "1.024,0", so no digit is ever lost.
  const std::string count = trimmedText(f_FormataPicture(std::to_string(bytes), "@nv ###.###.###.###.###.###.###"));
  // Counts below 1024, negative ones included, get no scaled part.
  if (bytes < 1024) return count + " Bytes";
  double size;
  const char* unit;
  // Thresholds are powers of 1024, and gigabytes are the last unit, so 5120 GB shows as "5.120,0
  // GB".
  if (bytes < 1048576) {
    size = static_cast<double>(bytes) / 1024.0, unit = " KB)";
  } else if (bytes < 1073741824) {
    size = static_cast<double>(bytes) / 1048576.0, unit = " MB)";
  } else {
    size = static_cast<double>(bytes) / 1073741824.0, unit = " GB)";
  }
  char buffer[64];
  // Shortest fixed text of the double, such as "1.5" for 1536 bytes; the picture then rounds it to
  // one decimal with "," as the mark.
  const auto res = std::to_chars(buffer, buffer + sizeof buffer, size, std::chars_format::fixed);
  const std::string scaled(buffer, res.ptr);
  // 1048575 bytes give 1023.999..., which rounds to "1.024,0 KB".
  return count + " (" + trimmedText(f_FormataPicture(scaled, "@nv ###.###.###.###,#")) + unit;
}

}  // namespace velmar
