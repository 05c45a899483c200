/*
 * Checks and compares names and passwords by their exact Windows-1252 form, since that is what
 * travels to the client. Windows-1252 uses one byte per character, so every length limit is a byte
 * count.
 */
#include "server/wire_names.h"

#include "common/windows1252.h"
#include "server/store_error.h"

namespace velmar::server {

namespace {

std::size_t capacityOf(NameKind kind) {
  switch (kind) {
    case NameKind::Context: return c_TamContexto;
    case NameKind::Code: return c_TamCodigo;
    case NameKind::FullName: return c_TamNomeUser;
    case NameKind::Description: return c_TamDescricaoGrupo;
  }
  return 0;
}

[[noreturn]] void invalid(std::string_view what, const std::string& rule) {
  throw StoreError(StoreError::Kind::Invalid, std::string(what) + " " + rule);
}

// C0 controls, DEL and the C1 range count as control characters.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// ASCII letters and the range 0xE0 to 0xFE move down by 0x20, except 0xF7, which is not shifted;
// for example 0xE9 becomes 0xC9.
unsigned char upperWindows1252(unsigned char b) {
  if (b >= 'a' && b <= 'z') return static_cast<unsigned char>(b - 0x20);
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<unsigned char>(b - 0x20);
  switch (b) {
    case 0x9A: return 0x8A;  // š
    case 0x9C: return 0x8C;  // œ
    case 0x9E: return 0x8E;  // ž
    case 0xFF: return 0x9F;  // ÿ
    default: return b;
  }
}

}  // namespace

void checkWireName(std::string_view utf8, NameKind kind, std::string_view what) {
  const auto bytes = toWindows1252Exact(utf8);
  if (!bytes) invalid(what, "has characters that cannot travel to the client (Windows-1252 only)");
  // Only contexts and codes must be non-empty; an empty full name or description passes.
  const bool required = kind == NameKind::Context || kind == NameKind::Code;
  if (bytes->empty()) {
    if (required) invalid(what, "is empty");
    return;
  }
  const std::size_t capacity = capacityOf(kind);
  if (bytes->size() > capacity)
    invalid(what, "is longer than " + std::to_string(capacity) + " characters");
  for (unsigned char b : *bytes) {
    // The control test is applied to the code point the byte stands for in Windows-1252, not to
    // the raw byte.
    if (isControl(windows1252CodePoint(b))) invalid(what, "has a control character");
    if (kind == NameKind::Context && (b == ':' || b == '@')) invalid(what, "may not contain ':' or '@'");
  }
  if (bytes->front() == ' ' || bytes->back() == ' ') invalid(what, "starts or ends with a space");
}

std::string nameKey(std::string_view utf8) {
  // Uses the non-exact conversion, so every string gets a key. Two keys are equal when their
  // upper-cased Windows-1252 forms are.
  std::string bytes = toWindows1252(utf8);
  for (char& c : bytes) c = static_cast<char>(upperWindows1252(static_cast<unsigned char>(c)));
  return fromWindows1252(bytes);
}

std::string passwordWireBytes(std::string_view utf8) {
  const auto bytes = toWindows1252Exact(utf8);
  if (!bytes) invalid("the password", "has characters that the client cannot send (Windows-1252 only)");
  if (bytes->empty()) invalid("the password", "is empty");
  if (bytes->size() > c_TamSenha)
    invalid("the password", "is longer than " + std::to_string(c_TamSenha) +
                                " characters (the client sends at most " + std::to_string(c_TamSenha) + ")");
  return *bytes;
}

}  // namespace velmar::server
