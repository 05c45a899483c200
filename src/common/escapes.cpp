/*
 * Implements URL encoding over the Windows-1252 form of the text, the matching decoding back to
 * UTF-8, and XML escaping by Unicode code point. The encoder and decoder agree on "+" for a space.
 */
#include "common/escapes.h"

#include "common/utf8_text.h"
#include "common/windows1252.h"

namespace velmar {
namespace {

constexpr std::string_view kUrlKept = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789$-_@.!()#";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Folding lower-case ASCII lets the upper-case kUrlKept list match both cases; bytes from 128 up
// are left as they are, so they never match a listed letter.
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

}  // namespace

std::string f_CodificaUrl(std::string_view text, std::string_view extraKept) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string bytes = toWindows1252(text);
  std::string out;
  // At worst every byte becomes three characters.
  out.reserve(bytes.size() * 3);
  for (char c : bytes) {
    // A "+" always travels escaped: kept as it is, the decoder would read it
    // back as a space.
    if (c != '+' &&
        (kUrlKept.find(upperAscii(c)) != std::string_view::npos || extraKept.find(c) != std::string_view::npos)) {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      const auto b = static_cast<unsigned char>(c);
      out.push_back('%');
      // For example, byte 0xE9 ("é") gives high nibble 14 -> 'E' and low nibble 9 -> '9', so
      // "%E9".
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    }
  }
  return out;
}

std::string f_CodificaUrlParametros(std::string_view text) { return f_CodificaUrl(text, "+*,;/?:"); }

std::string f_CodificaUrlValor(std::string_view text) { return f_CodificaUrl(text, "+*,;/?:\"'"); }

std::string f_DecodificaUrl(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A "%" with fewer than two characters after it, or with non-hexadecimal ones, falls through
    // and is kept literally.
    if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      // Escaped bytes are Windows-1252; characters written as they are
      // (already UTF-8) pass unchanged.
      const char byte = static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      out += fromWindows1252(std::string_view(&byte, 1));
      i += 2;
    } else if (c == '+') {
      out.push_back(' ');
    } else if (c == '&') {
      // An unescaped "&" becomes a line break, so the decoded text never holds an "&" that was
      // written as it is.
      out += "\r\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string f_EscapaXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Working on code points turns a multi-byte character into one numeric reference: "é" gives
  // "&#233;".
  for (char32_t c : decodeUtf8(text)) {
    switch (c) {
      case U'<': out += "&lt;"; break;
      case U'>': out += "&gt;"; break;
      case U'\'': out += "&apos;"; break;
      case U'"': out += "&quot;"; break;
      case U'&': out += "&amp;"; break;
      default:
        // Tab, CR and LF are below 32, so they are also written as numeric references.
        if (c < 32 || c >= 128) {
          out += "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out;
}

}  // namespace velmar
