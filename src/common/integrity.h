#pragma once
// Integrity values of files and texts: the CRC-32 that guards transfers and
// packages, the file checksum carried as v_CheckSum, the 64-bit text hash
// that names files and conversations, and hexadecimal helpers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/event_pump.h"

namespace velmar {

// One CRC-32 register update (reflected, polynomial 0xEDB88320) over `count`
// bytes, without the initial or final complement: callers start the register
// at 0xFFFFFFFF and complement it at the end.
void p_AtualizaCrc32(const void* bytes, std::size_t count, std::uint32_t& crc);

// CRC-32 of a whole file (the usual complemented value); 0 when it cannot be
// read. Paths may use "\" or "/".
std::uint32_t f_Crc32Arquivo(const std::string& fileName);

// The file checksum: s = s xor (b[k] * k mod 2^32) for the bytes b[1..n].
// 0 when the file cannot be opened or read. `pump` is called about every
// kLongWorkPumpMs of work so the program stays responsive on large files.
std::uint32_t f_CheckSumArquivo(const std::string& fileName, const EventPump& pump = {});

struct HashTexto {
  std::uint32_t w0 = 0;
  std::uint32_t w1 = 0;
  friend bool operator==(const HashTexto&, const HashTexto&) = default;
};

// The text hash over the Windows-1252 bytes of `text` (UTF-8), so it equals
// the value other workstations compute for the same text; a text with
// characters outside Windows-1252 is hashed over its UTF-8 bytes instead.
HashTexto f_HashTexto(std::string_view text);
// The two words as 8 + 8 upper-case hexadecimal digits, w0 first.
std::string f_HashTextoHex(std::string_view text);
// The hash over raw bytes, for callers that already hold 8-bit text.
HashTexto hashBytes(std::string_view bytes);

std::string f_Hex2(std::uint64_t value);  // low 8 bits
std::string f_Hex4(std::uint64_t value);  // low 16 bits
std::string f_Hex8(std::uint64_t value);  // low 32 bits
// The trimmed text (an optional "$" or "0x" prefix allowed) read as a
// hexadecimal number; 0 when empty, invalid or above 2^63 - 1.
std::int64_t f_HexParaInteiro(std::string_view text);

}  // namespace velmar
