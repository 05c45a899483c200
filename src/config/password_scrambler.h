#pragma once
// Scrambling of passwords kept in configuration and script files: a 16-bit
// key register drives an XOR of each byte; the stored form is "þ" followed by
// two upper-case hexadecimal digits per byte. This only keeps a password from
// being read over a shoulder; where the desktop keyring answers, remembered
// passwords are kept there instead (password_keyring.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmar {

struct ConstantesEmbaralhador {
  std::uint16_t chaveInicial;
  std::uint16_t multiplicador;
  std::uint16_t incremento;
  friend bool operator==(const ConstantesEmbaralhador&, const ConstantesEmbaralhador&) = default;
};

// The constants every build has used; files written with them stay readable.
inline constexpr ConstantesEmbaralhador kConstantesEmbaralhadorPadrao{27437, 15471, 22753};

// The process-wide constants (a setting: see Seguranca/ConstantesSenhas).
ConstantesEmbaralhador constantesEmbaralhador();
void definirConstantesEmbaralhador(ConstantesEmbaralhador c);
// "k,m,a" in decimal; nothing unless three numbers 0..65535.
std::optional<ConstantesEmbaralhador> f_LeConstantesEmbaralhador(std::string_view texto);

// Texts are UTF-8; the password is scrambled as its Windows-1252 bytes.
std::string f_Crypt32(std::string_view senha);
// A text not starting with "þ" is returned as it stands (a password typed
// into the file in plain). Nothing when the digits after "þ" are malformed.
std::optional<std::string> f_DeCrypt32(std::string_view armazenada);

}  // namespace velmar
