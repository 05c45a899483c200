/*
 * Keys T_BFish4B: the key is XORed into the initial P-array, then P and the S-boxes are
 * overwritten with chained encryptions of a zero block.
 */
#include "cipher/bfish4b.h"

#include "cipher/blowfish_tables.h"

namespace velmar {

void T_BFish4B::InitBlowFish(std::string_view Key, PArray& P, SBoxes& S2) {
  if (Key.empty()) throw std::invalid_argument("Key must be not null!");
  P = kBlowfishInitialP;
  S2 = kBlowfishInitialS;
  std::size_t k = 0;
  for (auto& word : P) {
    std::uint32_t data = 0;
    for (int b = 0; b < 4; ++b) {
      // Key bytes repeat cyclically, so a two-byte key "ab" gives every P word the bytes a, b, a,
      // b.
      data = (data << 8) | static_cast<std::uint8_t>(Key[k]);
      k = (k + 1) % Key.size();
    }
    word ^= data;
  }
  std::uint32_t l = 0, r = 0;
  for (std::size_t i = 0; i < P.size(); i += 2) {
    BlowEncrypt(l, r, S2, P);
    P[i] = l;
    P[i + 1] = r;
  }
  for (std::size_t i = 0; i < S2.size(); i += 2) {
    BlowEncrypt(l, r, S2, P);
    S2[i] = l;
    S2[i + 1] = r;
  }
}

}  // namespace velmar
