/*
 * Reads and writes 16- and 32-bit unsigned integers at a byte pointer, least significant byte
 * first, whatever the host's byte order; the pointer needs no alignment.
 */
#pragma once
// Little-endian integers inside byte buffers.

#include <bit>
#include <cstdint>
#include <cstring>

namespace velmar {

inline void putLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline std::uint16_t getLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline void putLe32(std::uint8_t* p, std::uint32_t v) {
  // On a little-endian host the memory image already has this byte order, so one memcpy does it;
  // elsewhere each byte is shifted out in turn.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, 4);
  } else {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}
inline std::uint32_t getLe32(const std::uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  } else {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  }
}

}  // namespace velmar
