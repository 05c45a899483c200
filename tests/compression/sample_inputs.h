#pragma once
// Deterministic inputs for the compressor tests.

#include <cstdint>
#include <string>
#include <vector>

namespace velmar::samples {

inline uint64_t nextRandom(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

inline std::vector<uint8_t> randomBytes(size_t n, uint64_t seed) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(nextRandom(seed));
  return v;
}

// Words drawn with skewed odds, with punctuation and line breaks.
inline std::vector<uint8_t> textLike(size_t n, uint64_t seed) {
  static const char* const words[] = {
      "de", "a", "o", "que", "e", "do", "da", "em", "um", "para", "arquivo", "com", "não", "uma",
      "os", "no", "se", "na", "por", "mais", "as", "dos", "como", "mas", "foi", "ao", "ele", "das",
      "recepção", "transmissão", "servidor", "usuário", "protocolo", "compactação", "mensagem"};
  constexpr size_t kWords = sizeof words / sizeof words[0];
  std::string s;
  while (s.size() < n) {
    const uint64_t r = nextRandom(seed);
    const size_t w = (r % kWords) * ((r >> 8) % kWords) / kWords;
    s += words[w];
    const unsigned p = (r >> 20) % 16;
    s += p == 0 ? ". " : p == 1 ? ",\r\n" : " ";
  }
  s.resize(n);
  return {s.begin(), s.end()};
}

// Records with small numbers, zero padding and repeated tags, like a
// program's data tables.
inline std::vector<uint8_t> binaryLike(size_t n, uint64_t seed) {
  std::vector<uint8_t> v;
  v.reserve(n + 64);
  while (v.size() < n) {
    const uint64_t r = nextRandom(seed);
    const uint8_t rec[] = {0x55, 0x8B, 0xEC, static_cast<uint8_t>(r & 7), static_cast<uint8_t>(r >> 8),
                           0, 0, static_cast<uint8_t>((r >> 16) % 5), 0xE8, static_cast<uint8_t>(r >> 24),
                           static_cast<uint8_t>(r >> 32), 0xFF, 0xFF, 0xC3};
    v.insert(v.end(), rec, rec + 3 + (r >> 40) % 11);
    if ((r >> 50) % 9 == 0) v.insert(v.end(), (r >> 54) % 40, 0);
  }
  v.resize(n);
  return v;
}

// About 4 MB that drive the LZHUF tree very deep: a 600-byte block over 192
// byte values, then copies from it whose lengths have Fibonacci-like odds,
// the block again, and so on (the copies become matches of those lengths);
// in the second half, one never-used byte value per round is coded as a
// literal from the deepest part of the tree, with a code of 17 bits.
inline std::vector<uint8_t> longCodeInput() {
  uint64_t seed = 5;
  auto block = randomBytes(600, seed);
  for (auto& b : block) b %= 192;
  const int weights[] = {21, 13, 5, 3, 2, 1, 1};
  const int total = 46;
  const size_t target = 4000000;
  uint8_t rare = 192;
  std::vector<uint8_t> v;
  while (v.size() < target) {
    v.insert(v.end(), block.begin(), block.end());
    if (v.size() > target / 2 && rare != 0) v.push_back(rare++);
    size_t copied = 0;
    int prevEnd = -1;
    while (copied < 3300) {
      int u = static_cast<int>(nextRandom(seed) % total);
      size_t i = 0;
      while (u >= weights[i]) u -= weights[i++];
      const int len = 59 - static_cast<int>(i) * 3;
      size_t from;
      do {
        from = nextRandom(seed) % (block.size() - static_cast<size_t>(len));
      } while (prevEnd >= 0 && block[from] == block[static_cast<size_t>(prevEnd)]);
      v.insert(v.end(), block.begin() + static_cast<ptrdiff_t>(from), block.begin() + static_cast<ptrdiff_t>(from) + len);
      prevEnd = static_cast<int>(from) + len;
      copied += static_cast<size_t>(len);
    }
  }
  return v;
}

}  // namespace velmar::samples
