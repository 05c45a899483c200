#pragma once
// Constants of the lh5 method: LZSS over an 8192-byte window with matches of
// 3 to 256 bytes, coded in blocks, each block carrying static Huffman codes
// for characters and lengths (C), for match positions (P) and, for sending
// the C code lengths, a code for code lengths (T). Bits go most significant
// first.

#include <cstddef>

namespace velmar::lh5 {

inline constexpr int kDicBits = 13;
inline constexpr int kDicSize = 1 << kDicBits;
inline constexpr int kMaxMatch = 256;
inline constexpr int kThreshold = 3;  // shortest match

inline constexpr int NC = 256 + kMaxMatch + 2 - kThreshold;  // 510 characters and lengths
inline constexpr int NP = kDicBits + 1;                       // 14 position classes
inline constexpr int NT = 16 + 3;                             // 19 code-length symbols
inline constexpr int CBIT = 9;
inline constexpr int PBIT = 4;
inline constexpr int TBIT = 5;
inline constexpr int kMaxCodeLength = 16;
// Index after which the T lengths carry a 2-bit count of following zeros.
inline constexpr int kTSpecial = 3;

}  // namespace velmar::lh5
