/*
 * Scrambles passwords for the configuration file and reverses it, using three process-wide
 * constants that a setting can replace. f_Crypt32 XORs each Windows-1252 byte with the high byte
 * of a 16-bit key, writes it as two hex digits after the mark, then advances the key with the
 * scrambled byte; f_DeCrypt32 advances with the same scrambled byte, so both sides stay in step
 * without the plain text.
 */
#include "config/password_scrambler.h"

#include <atomic>
#include <charconv>

#include "common/windows1252.h"

namespace velmar {
namespace {

// The three 16-bit constants are packed into one 64-bit atomic so a reader always gets all three
// from the same store.
std::atomic<std::uint64_t> g_constantes{(std::uint64_t{kConstantesEmbaralhadorPadrao.chaveInicial} << 32) |
                                        (std::uint64_t{kConstantesEmbaralhadorPadrao.multiplicador} << 16) |
                                        kConstantesEmbaralhadorPadrao.incremento};

std::uint16_t avanca(std::uint16_t chave, unsigned char c, const ConstantesEmbaralhador& k) {
  // The sum wraps to 16 bits through the final cast.
  return static_cast<std::uint16_t>((static_cast<std::uint32_t>(c) + chave) * k.multiplicador + k.incremento);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr std::string_view kMarca = "\u00FE";  // þ, byte 0xFE in the file

}  // namespace

ConstantesEmbaralhador constantesEmbaralhador() {
  const auto v = g_constantes.load();
  return {static_cast<std::uint16_t>(v >> 32), static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v)};
}

void definirConstantesEmbaralhador(ConstantesEmbaralhador c) {
  g_constantes.store((std::uint64_t{c.chaveInicial} << 32) | (std::uint64_t{c.multiplicador} << 16) | c.incremento);
}

std::optional<ConstantesEmbaralhador> f_LeConstantesEmbaralhador(std::string_view texto) {
  std::uint16_t v[3];
  for (int i = 0; i < 3; ++i) {
    while (!texto.empty() && texto.front() == ' ') texto.remove_prefix(1);
    unsigned value = 0;
    // An unsigned parse takes no sign, so "-1" and "+1" fail; empty text fails too.
    const auto [end, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), value);
    if (ec != std::errc() || value > 0xFFFF) return std::nullopt;
    v[i] = static_cast<std::uint16_t>(value);
    texto.remove_prefix(static_cast<std::size_t>(end - texto.data()));
    while (!texto.empty() && texto.front() == ' ') texto.remove_prefix(1);
    if (i < 2) {
      if (texto.empty() || texto.front() != ',') return std::nullopt;
      texto.remove_prefix(1);
    }
  }
  // Trailing text after the third number, or a fourth number, rejects the whole text.
  if (!texto.empty()) return std::nullopt;
  return ConstantesEmbaralhador{v[0], v[1], v[2]};
}

std::string f_Crypt32(std::string_view senha) {
  static const char kHex[] = "0123456789ABCDEF";
  const auto k = constantesEmbaralhador();
  std::uint16_t chave = k.chaveInicial;
  // The output is the mark plus two digits per byte: a three-byte password gives the mark and six
  // digits.
  std::string out(kMarca);
  for (char ch : toWindows1252(senha)) {
    const auto c = static_cast<unsigned char>(static_cast<unsigned char>(ch) ^ (chave >> 8));
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
    chave = avanca(chave, c, k);
  }
  return out;
}

std::optional<std::string> f_DeCrypt32(std::string_view armazenada) {
  // Text without the mark is taken as a password typed in plain.
  if (!armazenada.starts_with(kMarca)) return std::string(armazenada);
  armazenada.remove_prefix(kMarca.size());
  // An odd count cannot be whole bytes; lower-case digits are still accepted below.
  if (armazenada.size() % 2 != 0) return std::nullopt;
  const auto k = constantesEmbaralhador();
  std::uint16_t chave = k.chaveInicial;
  std::string plain;
  for (std::size_t i = 0; i < armazenada.size(); i += 2) {
    const int hi = hexDigit(armazenada[i]), lo = hexDigit(armazenada[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    const auto c = static_cast<unsigned char>(hi * 16 + lo);
    plain.push_back(static_cast<char>(c ^ (chave >> 8)));
    chave = avanca(chave, c, k);
  }
  // The bytes are turned back from Windows-1252 into UTF-8, mirroring f_Crypt32.
  return fromWindows1252(plain);
}

}  // namespace velmar
