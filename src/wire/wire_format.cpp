#include "wire/wire_format.h"

#include <algorithm>

#include "common/windows1252.h"

namespace velmar {

std::string_view fieldKindName(FieldKind kind) {
  switch (kind) {
    case FieldKind::Byte: return "Byte";
    case FieldKind::Char: return "Char";
    case FieldKind::Word: return "Word";
    case FieldKind::Integer: return "Integer";
    case FieldKind::Cardinal: return "Cardinal";
    case FieldKind::Int64: return "Int64";
    case FieldKind::Boolean: return "Boolean";
    case FieldKind::DateTime: return "DateTime";
    case FieldKind::FileDate: return "FileDate";
    case FieldKind::Enumeration: return "Enumeration";
    case FieldKind::ShortString: return "ShortString";
    case FieldKind::Bytes: return "Bytes";
    case FieldKind::Words: return "Words";
    case FieldKind::Record: return "Record";
    case FieldKind::Records: return "Records";
    case FieldKind::NetworkWord: return "NetworkWord";
    case FieldKind::NetworkCardinal: return "NetworkCardinal";
  }
  return "?";
}

void writeShortString(std::uint8_t* out, std::size_t capacity, std::string_view utf8) {
  const std::size_t head = std::min(utf8.size(), capacity);
  if (std::all_of(utf8.begin(), utf8.begin() + head, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // Plain ASCII up to the cut (the usual case): the bytes are the characters.
    out[0] = static_cast<std::uint8_t>(head);
    if (head != 0) std::memcpy(out + 1, utf8.data(), head);
    return;
  }
  // A UTF-8 character takes at most four bytes, so the first 4 * capacity
  // bytes always yield the characters that survive the cut; converting the
  // rest of a long text would be wasted work.
  const std::string bytes = toWindows1252(utf8.substr(0, 4 * capacity));
  const std::size_t n = std::min(bytes.size(), capacity);
  out[0] = static_cast<std::uint8_t>(n);
  std::memcpy(out + 1, bytes.data(), n);
}

std::string readShortString(const std::uint8_t* in, std::size_t capacity) {
  const std::size_t n = std::min<std::size_t>(in[0], capacity);
  const std::string_view bytes(reinterpret_cast<const char*>(in + 1), n);
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(bytes);
  return fromWindows1252(bytes);
}

}  // namespace velmar
