#include "codecs/lzrw1kh_block_coder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "codecs/compressor_exceptions.h"

namespace velmar {
namespace {

constexpr uint32_t kHashSize = 4096;
constexpr uint32_t kMaxOffset = 4095;
constexpr uint32_t kMaxMatch = 18;
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMinRun = 16;
constexpr uint32_t kMaxRun = 4095;

inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline void store16be(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// Index of the first differing byte of two 8-byte words that differ.
inline uint32_t firstDifference(uint64_t x) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<uint32_t>(std::countr_zero(x)) / 8;
  } else {
    return static_cast<uint32_t>(std::countl_zero(x)) / 8;
  }
}

// Length of the common prefix of a and b, at most `limit` (<= 18) bytes.
inline uint32_t matchLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t len = 0;
  if (limit == kMaxMatch) {
    for (; len < 16; len += 8) {
      const uint64_t x = load64(a + len) ^ load64(b + len);
      if (x != 0) return len + firstDifference(x);
    }
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

}  // namespace

TLzrw1kh::TLzrw1kh() {
  try {
    hash_.reset(new int16_t[kHashSize]);
  } catch (const std::bad_alloc&) {
    throw ELzrw1KHCompressor("LZRW1KH : no memory for HASH table");
  }
}

TLzrw1kh::~TLzrw1kh() = default;

uint32_t TLzrw1kh::Compression(const uint8_t* Source, uint8_t* Dest, uint32_t SourceSize) {
  const uint8_t* const src = Source;
  uint8_t* const dst = Dest;
  const uint32_t n = std::min(SourceSize, kPieceSize);
  int16_t* const hash = hash_.get();
  std::fill(hash, hash + kHashSize, static_cast<int16_t>(-1));

  dst[0] = 0x40;
  uint32_t ctrlPos = 1;
  uint32_t out = 3;
  uint32_t ctrl = 0;
  uint32_t items = 0;
  uint32_t x = 0;
  while (x < n && out <= n) {
    if (items == 16) {
      store16be(dst + ctrlPos, ctrl);
      ctrlPos = out;
      out += 2;
      items = 0;
      ctrl = 0;
    }
    ++items;
    const uint8_t b = src[x];

    if (x + 1 < n && src[x + 1] == b) {
      const uint32_t limit = std::min(n - x, kMaxRun);
      uint32_t r = 2;
      const uint64_t pattern = 0x0101010101010101ull * b;
      while (r + 8 <= limit && load64(src + x + r) == pattern) r += 8;
      while (r < limit && src[x + r] == b) ++r;
      if (r >= kMinRun) {
        dst[out] = 0;
        store16be(dst + out + 1, r - kMinRun);
        dst[out + 3] = b;
        out += 4;
        x += r;
        ctrl = (ctrl << 1) | 1;
        continue;
      }
    }

    // With fewer than three bytes left no match is possible, and the hash
    // entry would never be read again, so the table is left alone.
    if (x + 2 < n) {
      const uint32_t v = (((uint32_t{b} << 4) ^ src[x + 1]) << 4) ^ src[x + 2];
      const uint32_t h = ((v * 40543u) >> 4) & (kHashSize - 1);
      const int32_t p = hash[h];
      hash[h] = static_cast<int16_t>(x);
      if (p >= 0 && x - static_cast<uint32_t>(p) <= kMaxOffset) {
        const uint32_t len = matchLength(src + x, src + p, std::min(n - x, kMaxMatch));
        if (len >= kMinMatch) {
          store16be(dst + out, ((x - static_cast<uint32_t>(p)) << 4) | (len - kMinMatch));
          out += 2;
          x += len;
          ctrl = (ctrl << 1) | 1;
          continue;
        }
      }
    }

    dst[out++] = b;
    ++x;
    ctrl <<= 1;
  }
  store16be(dst + ctrlPos, ctrl << (16 - items));

  if (out > n) {
    dst[0] = 0x80;
    if (n > 0) std::memcpy(dst + 1, src, n);
    return n + 1;
  }
  return out;
}

int32_t TLzrw1kh::Decompression(const uint8_t* Source, uint8_t* Dest, uint32_t SourceSize) {
  const uint8_t* const src = Source;
  uint8_t* const dst = Dest;
  const uint32_t size = SourceSize;
  if (size < 2) return 0;
  if (src[0] == 0x80) {
    const uint32_t n = size - 1;
    if (n > kPieceSize) return -1;
    std::memcpy(dst, src + 1, n);
    return static_cast<int32_t>(n);
  }
  if (size < 3) return -1;

  // Flags are kept left-aligned, the next one in bit 31, followed by a marker
  // bit: when only the marker is left, the control word is used up. The
  // marker also stops countl_zero at the last flag.
  constexpr uint32_t kNoFlags = 0x80000000u;
  auto controlWord = [&](uint32_t at) { return (static_cast<uint32_t>(src[at] << 8 | src[at + 1]) << 16) | 0x8000u; };
  uint32_t ctrl = controlWord(1);
  uint32_t pos = 3;
  uint32_t out = 0;

  // Room a group of 16 items can need: 2 bytes of control word, 16 items of
  // at most 4 bytes, and 16 bytes read past a literal stretch; on the output
  // side 16 matches of at most 18 bytes. While both hold, items are expanded
  // without checking each one against the ends, and copies move whole words
  // (the output buffer has kBufferSize - kPieceSize bytes of slack for the
  // bytes written past the end of a copy, which later items overwrite).
  constexpr uint32_t kGroupInput = 2 + 16 * 4 + 16;
  constexpr uint32_t kGroupOutput = 16 * kMaxMatch;
  static_assert(kPieceSize - kGroupOutput + 15 * kMaxMatch + 24 <= kBufferSize);

  while (pos < size) {
    if (size - pos >= kGroupInput && out <= kPieceSize - kGroupOutput) {
      for (;;) {
        if (ctrl == kNoFlags) {
          ctrl = controlWord(pos);
          pos += 2;
        }
        for (;;) {
          // Each round: a stretch of literals (perhaps empty), then a copy
          // item. The stretch is copied without a branch on its length,
          // which follows the data and would be mispredicted often.
          const uint32_t k = static_cast<uint32_t>(std::countl_zero(ctrl));
          std::memcpy(dst + out, src + pos, 16);
          pos += k;
          out += k;
          ctrl <<= k;
          if (ctrl == kNoFlags) break;
          ctrl <<= 1;
          const uint32_t b0 = src[pos];
          const uint32_t b1 = src[pos + 1];
          const uint32_t offset = (b0 << 4) | (b1 >> 4);
          if (offset != 0) {
            const uint32_t len = (b1 & 15) + kMinMatch;
            pos += 2;
            if (offset > out) return -1;
            uint8_t* d = dst + out;
            const uint8_t* s = d - offset;
            // Each move reads only bytes already written when the offset is
            // at least its width.
            if (offset >= 8) {
              std::memcpy(d, s, 8);
              std::memcpy(d + 8, s + 8, 8);
              std::memcpy(d + 16, s + 16, 8);
            } else {
              for (uint32_t i = 0; i < len; ++i) d[i] = s[i];
            }
            out += len;
          } else {
            const uint32_t count = ((b1 << 8) | src[pos + 2]) + kMinRun;
            const uint8_t value = src[pos + 3];
            pos += 4;
            if (out + count > kPieceSize) return -1;
            std::memset(dst + out, value, count);
            out += count;
            // The rest of the group may no longer fit: finish it carefully.
            if (out > kPieceSize - kGroupOutput) break;
          }
        }
        if (size - pos < kGroupInput || out > kPieceSize - kGroupOutput) break;
      }
      continue;
    }

    if (ctrl == kNoFlags) {
      // A control word is only written when an item follows it.
      if (size - pos < 3) return -1;
      ctrl = controlWord(pos);
      pos += 2;
    }
    if ((ctrl & 0x80000000u) == 0) {
      // A stretch of literals: copy them at once. The last control word of a
      // block is padded with zero flags, so the stretch may end with the block.
      const uint32_t k = std::min(static_cast<uint32_t>(std::countl_zero(ctrl)), size - pos);
      if (out + k > kPieceSize) return -1;
      std::memcpy(dst + out, src + pos, k);
      pos += k;
      out += k;
      ctrl <<= k;
      continue;
    }
    ctrl <<= 1;
    if (size - pos < 2) return -1;
    const uint32_t b0 = src[pos];
    const uint32_t b1 = src[pos + 1];
    const uint32_t offset = (b0 << 4) | (b1 >> 4);
    if (offset != 0) {
      const uint32_t len = (b1 & 15) + kMinMatch;
      pos += 2;
      if (offset > out || out + len > kPieceSize) return -1;
      uint8_t* d = dst + out;
      const uint8_t* s = d - offset;
      for (uint32_t i = 0; i < len; ++i) d[i] = s[i];
      out += len;
    } else {
      if (size - pos < 4) return -1;
      const uint32_t count = ((b1 << 8) | src[pos + 2]) + kMinRun;
      const uint8_t value = src[pos + 3];
      pos += 4;
      if (out + count > kPieceSize) return -1;
      std::memset(dst + out, value, count);
      out += count;
    }
  }
  return static_cast<int32_t>(out);
}

}  // namespace velmar
