#pragma once
// The block cipher of ciphered package entries: Blowfish rounds on 64-bit
// blocks held as two 32-bit words, with one difference from the published
// cipher: the halves are not exchanged after the last round. The key
// schedule starts from the published tables and a zero block.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace velmar {

class T_BFish4B {
 public:
  using PArray = std::array<std::uint32_t, 18>;
  using SBoxes = std::array<std::uint32_t, 1024>;

  // Builds the keyed P-array and S-boxes; an empty key raises
  // std::invalid_argument("Key must be not null!").
  static void InitBlowFish(std::string_view Key, PArray& P, SBoxes& S2);

  static inline std::uint32_t F(const SBoxes& S, std::uint32_t x) {
    return ((S[x >> 24] + S[256 + ((x >> 16) & 0xFF)]) ^ S[512 + ((x >> 8) & 0xFF)]) +
           S[768 + (x & 0xFF)];
  }

  static inline void BlowEncrypt(std::uint32_t& Xl, std::uint32_t& Xr, const SBoxes& S2,
                                 const PArray& P) {
    std::uint32_t l = Xl ^ P[0], r = Xr;
    // Written out: this is the cipher's whole cost.
    r ^= P[1] ^ F(S2, l);
    l ^= P[2] ^ F(S2, r);
    r ^= P[3] ^ F(S2, l);
    l ^= P[4] ^ F(S2, r);
    r ^= P[5] ^ F(S2, l);
    l ^= P[6] ^ F(S2, r);
    r ^= P[7] ^ F(S2, l);
    l ^= P[8] ^ F(S2, r);
    r ^= P[9] ^ F(S2, l);
    l ^= P[10] ^ F(S2, r);
    r ^= P[11] ^ F(S2, l);
    l ^= P[12] ^ F(S2, r);
    r ^= P[13] ^ F(S2, l);
    l ^= P[14] ^ F(S2, r);
    r ^= P[15] ^ F(S2, l);
    l ^= P[16] ^ F(S2, r);
    Xl = l;
    Xr = r ^ P[17];
  }

  static inline void BlowDecrypt(std::uint32_t& Xl, std::uint32_t& Xr, const SBoxes& S2,
                                 const PArray& P) {
    std::uint32_t l = Xl, r = Xr ^ P[17];
    l ^= P[16] ^ F(S2, r);
    r ^= P[15] ^ F(S2, l);
    l ^= P[14] ^ F(S2, r);
    r ^= P[13] ^ F(S2, l);
    l ^= P[12] ^ F(S2, r);
    r ^= P[11] ^ F(S2, l);
    l ^= P[10] ^ F(S2, r);
    r ^= P[9] ^ F(S2, l);
    l ^= P[8] ^ F(S2, r);
    r ^= P[7] ^ F(S2, l);
    l ^= P[6] ^ F(S2, r);
    r ^= P[5] ^ F(S2, l);
    l ^= P[4] ^ F(S2, r);
    r ^= P[3] ^ F(S2, l);
    l ^= P[2] ^ F(S2, r);
    r ^= P[1] ^ F(S2, l);
    Xl = l ^ P[0];
    Xr = r;
  }

  // Two independent blocks, interleaved.
  static inline void BlowDecrypt2(std::uint32_t& l1, std::uint32_t& r1, std::uint32_t& l2,
                                  std::uint32_t& r2, const SBoxes& S2, const PArray& P) {
    std::uint32_t a = l1, b = r1 ^ P[17], c = l2, d = r2 ^ P[17];
    for (int i = 16; i > 1; i -= 2) {
      a ^= P[i] ^ F(S2, b);
      c ^= P[i] ^ F(S2, d);
      b ^= P[i - 1] ^ F(S2, a);
      d ^= P[i - 1] ^ F(S2, c);
    }
    l1 = a ^ P[0];
    r1 = b;
    l2 = c ^ P[0];
    r2 = d;
  }
};

}  // namespace velmar
