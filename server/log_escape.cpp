/*
 * Makes text safe to write to a log. ASCII controls, DEL and backslash become \xHH, and so do C1
 * controls and any byte that does not start a valid UTF-8 sequence. Other valid sequences are
 * copied unchanged.
 */
#include "server/log_escape.h"

#include <cstdint>

namespace velmar::server {

namespace {

void appendEscaped(std::string& out, std::uint8_t byte) {
  static constexpr char c_Hex[] = "0123456789ABCDEF";
  out += "\\x";
  out += c_Hex[byte >> 4];
  out += c_Hex[byte & 0x0F];
}

// The length of the valid UTF-8 sequence at the front of `text`, 0 when it
// is not one.
std::size_t sequenceLength(std::string_view text) {
  const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = b(0);
  std::size_t length = 0;
  std::uint32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, min = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, min = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, min = 0x10000;
  else return 0;
  if (text.size() < length) return 0;
  // The lead byte keeps 5, 4 or 3 payload bits for lengths 2, 3 and 4 (0x1F, 0x0F, 0x07).
  std::uint32_t code = lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (b(i) & 0x3F);
  }
  // Rejects overlong forms, values above U+10FFFF and surrogates; E0 80 80 decodes to 0, below
  // 0x800, so it gives 0.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string escapeLogText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x80) {
      // Backslash is escaped too, so a literal "\x" in the input cannot pass for an escape.
      if (byte < 0x20 || byte == 0x7F || byte == '\\') appendEscaped(out, byte);
      else out += static_cast<char>(byte);
      ++i;
      continue;
    }
    const std::size_t length = sequenceLength(text.substr(i));
    // C1 controls (U+0080..U+009F) are C2 80..C2 9F.
    const bool c1 = length == 2 && byte == 0xC2 && static_cast<std::uint8_t>(text[i + 1]) < 0xA0;
    if (length == 0 || c1) {
      // An invalid lead is escaped alone, so the byte after it is examined again as a possible
      // lead.
      for (std::size_t k = 0; k < (c1 ? 2u : 1u); ++k) appendEscaped(out, static_cast<std::uint8_t>(text[i + k]));
      i += c1 ? 2 : 1;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace velmar::server
