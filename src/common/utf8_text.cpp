/*
 * Converts between UTF-8 bytes and UTF-32 code points, and upper-cases letters one code point at a
 * time. Decoding never fails: a byte that does not start a valid sequence becomes one character
 * through windows1252CodePoint, so Windows-1252 bytes mixed into the text still decode.
 */
#include "common/utf8_text.h"

#include "common/windows1252.h"

namespace velmar {
namespace {

// Length of the valid UTF-8 sequence at `i` and its code point, or 0.
std::size_t validSequence(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t extra;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // The last continuation byte must lie inside the text, so a sequence cut short at the end is
  // decoded byte by byte.
  if (i + extra >= s.size()) return 0;
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The per-length minimum rejects overlong forms such as E0 80 80. The range check rejects
  // surrogates and values above U+10FFFF that an F4 lead can still produce.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return extra + 1;
}

}  // namespace

std::u32string decodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    const std::size_t n = validSequence(text, i, cp);
    if (n == 0) {
      out.push_back(windows1252CodePoint(static_cast<unsigned char>(text[i])));
      ++i;
    } else {
      out.push_back(cp);
      i += n;
    }
  }
  return out;
}

std::string encodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) {
    // The byte count follows the range: é (U+00E9) becomes C3 A9.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

char32_t upperLetter(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 32;
  // 0xE0..0xFE lies 32 above its capitals; ß (0xDF) stays unchanged, and ÿ, š, œ and ž have their
  // capitals elsewhere.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;  // à..þ except ÷
  switch (c) {
    case 0x0161: return 0x0160;  // š
    case 0x0153: return 0x0152;  // œ
    case 0x017E: return 0x017D;  // ž
    case 0x00FF: return 0x0178;  // ÿ
    default: return c;
  }
}

std::string upperText(std::string_view text) {
  std::u32string chars = decodeUtf8(text);
  for (char32_t& c : chars) c = upperLetter(c);
  return encodeUtf8(chars);
}

}  // namespace velmar
