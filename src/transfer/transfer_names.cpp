/*
 * Builds the local names used by transfers. Names from outside go through f_NomeSeguro, which
 * keeps only the last usable component, and every name placed in the reception work folder passes
 * through nomeNaPastaRx, which cuts it with limitaTamanho. The two download-name builders use only
 * their arguments, with no clock or random source inside, so equal inputs always give the same
 * name.
 */
#include "transfer/transfer_names.h"

#include <cstring>
#include <filesystem>

#include "common/file_routines.h"
#include "common/integrity.h"
#include "common/path_names.h"
#include "config/config_record.h"
#include "config/path_macros.h"

namespace fs = std::filesystem;

namespace velmar {
namespace {

constexpr std::size_t kMaxNome = 255;  // bytes of one component on Linux file systems
constexpr std::size_t kMaxExtensao = 32;

bool ehControle(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Start of the UTF-8 character that holds byte `pos`.
std::size_t inicioCaractere(const std::string& s, std::size_t pos) {
  while (pos > 0 && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

// Cuts a component to kMaxNome bytes, keeping a short extension, on a
// character boundary. Deterministic, so a resumed download finds its file.
std::string limitaTamanho(std::string nome) {
  // A name of up to 255 bytes is returned unchanged.
  if (nome.size() <= kMaxNome) return nome;
  const std::size_t ponto = nome.rfind('.');
  std::string extensao;
  // The extension is kept only when the dot is not the first byte and the extension, dot included,
  // is at most 32 bytes; otherwise the cut simply removes the end of the name.
  if (ponto != std::string::npos && ponto > 0 && nome.size() - ponto <= kMaxExtensao) extensao = nome.substr(ponto);
  // Example: a 300-byte name ending in ".txt" keeps 251 bytes plus ".txt", 255 in all. If byte 251
  // is inside a multi-byte character, the cut moves back to that character's start, so the result
  // is shorter.
  const std::size_t corte = inicioCaractere(nome, kMaxNome - extensao.size());
  return nome.substr(0, corte) + extensao;
}

// A text that goes inside a name: separators and control characters become "_".
std::string semSeparadores(std::string_view texto) {
  // Slashes are replaced here as well because user names are concatenated into a single component.
  std::string s(texto);
  for (char& c : s)
    if (c == '/' || c == '\\' || ehControle(static_cast<unsigned char>(c))) c = '_';
  return s;
}

std::uint32_t low32(TDateTime data) {
  // memcpy copies the 8 bytes of the value, and the static_assert requires that size; the cast
  // then keeps the low 32 bits.
  std::uint64_t bits = 0;
  static_assert(sizeof bits == sizeof data);
  std::memcpy(&bits, &data, sizeof bits);
  return static_cast<std::uint32_t>(bits);
}

std::string nomeNaPastaRx(const std::string& pastaTmpRx, std::string nome) {
  return f_ComSeparador(f_PastaRx(pastaTmpRx)) + limitaTamanho(std::move(nome));
}

}  // namespace

std::string f_NomeSeguro(std::string_view nome) {
  std::string ultimo;
  std::size_t inicio = 0;
  bool primeiro = true;
  // The loop runs up to size inclusive so that the part after the last separator is visited. A
  // trailing separator yields an empty part, which is ignored, so "a/b/.." and "a/b/" both give
  // "b".
  while (inicio <= nome.size()) {
    std::size_t fim = nome.find_first_of("/\\", inicio);
    if (fim == std::string_view::npos) fim = nome.size();
    std::string_view parte = nome.substr(inicio, fim - inicio);
    // "C:" (or "C:x", drive-relative) only means a drive at the very start.
    if (primeiro && parte.size() >= 2 && parte[1] == ':' &&
        ((parte[0] >= 'A' && parte[0] <= 'Z') || (parte[0] >= 'a' && parte[0] <= 'z')))
      parte.remove_prefix(2);
    primeiro = false;
    if (!parte.empty() && parte != "." && parte != "..") ultimo = std::string(parte);
    inicio = fim + 1;
  }
  for (char& c : ultimo)
    if (ehControle(static_cast<unsigned char>(c))) c = '_';
  // Inputs such as "", "C:", "/", or "../.." leave nothing usable and become "_".
  if (ultimo.empty()) return "_";
  return limitaTamanho(std::move(ultimo));
}

std::string f_EspelhaMaiusculas(std::string_view texto) {
  // 155 is 'A' plus 'Z' in ASCII, so 'A' (65) becomes 90 'Z' and 'B' (66) becomes 89 'Y'.
  std::string s(texto);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(155 - c);
  return s;
}

std::string f_PastaRx(const std::string& pastaTmpRx) { return f_ComSeparador(pastaTmpRx) + "Rx"; }

std::string f_NomeDownloadArquivo(const std::string& pastaTmpRx, TDateTime dataEntrada, std::int64_t tamanhoOriginal,
                                  std::string_view usuarioLogon, std::string_view usuarioOrigem,
                                  std::string_view nomeOriginal, bool pacote) {
  // The parts are joined with no separator, and the whole name is cut again to 255 bytes in
  // nomeNaPastaRx.
  std::string nome = f_Hex8(low32(dataEntrada)) + f_Hex8(static_cast<std::uint64_t>(tamanhoOriginal)) +
                     semSeparadores(f_EspelhaMaiusculas(usuarioLogon)) +
                     semSeparadores(f_EspelhaMaiusculas(usuarioOrigem)) + f_NomeSeguro(nomeOriginal);
  if (pacote) nome += "$entries$";
  return nomeNaPastaRx(pastaTmpRx, std::move(nome));
}

std::string f_NomeDownloadConteudoDir(const std::string& pastaTmpRx, TDateTime agora, std::uint32_t aleatorio,
                                      std::string_view usuarioLogon, std::string_view usuarioOrigem) {
  return nomeNaPastaRx(pastaTmpRx, f_Hex8(low32(agora)) + f_Hex8(aleatorio) +
                                       semSeparadores(f_EspelhaMaiusculas(usuarioLogon)) +
                                       semSeparadores(f_EspelhaMaiusculas(usuarioOrigem)) + "$rec$.dir");
}

std::string f_NomeSequencia(const std::string& pasta, std::string_view nome) {
  return f_NomeUnico(f_ComSeparador(pasta) + f_NomeSeguro(nome));
}

}  // namespace velmar
