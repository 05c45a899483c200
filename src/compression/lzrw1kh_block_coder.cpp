#include "compression/lzrw1kh_block_coder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "compression/compressor_exceptions.h"

namespace velmar {
namespace {

constexpr uint32_t kHashSize = 4096;
constexpr uint32_t kMaxOffset = 4095;
constexpr uint32_t kMaxMatch = 18;
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMinRun = 16;
constexpr uint32_t kMaxRun = 4095;
constexpr uint32_t kHashBias = kMaxOffset + 1;
static_assert(TLzrw1kh::kPieceSize - 1 + kHashBias <= 0xffff);

inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline void store16be(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// Number of equal leading bytes of two 8-byte words given their XOR (8 when
// they are equal).
inline uint32_t equalBytes(uint64_t x) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<uint32_t>(std::countr_zero(x)) / 8;
  } else {
    return static_cast<uint32_t>(std::countl_zero(x)) / 8;
  }
}

// Length of the common prefix of a and b, at most kMaxMatch (18) bytes; both
// must have 18 readable bytes.
inline uint32_t matchLength18(const uint8_t* a, const uint8_t* b) {
  const uint64_t x0 = load64(a) ^ load64(b);
  if (x0 != 0) return equalBytes(x0);
  const uint64_t x1 = load64(a + 8) ^ load64(b + 8);
  if (x1 != 0) return 8 + equalBytes(x1);
  const uint32_t e16 = a[16] == b[16];
  return 16 + e16 + (e16 & (a[17] == b[17]));
}

inline uint32_t hashOf(uint32_t b0, uint32_t b1, uint32_t b2) {
  const uint32_t v = (((b0 << 4) ^ b1) << 4) ^ b2;
  return ((v * 40543u) >> 4) & (kHashSize - 1);
}

// The coding of one piece. Each item's choice depends on the previous one
// through a chain of loads (input, hash entry, candidate), so one piece
// leaves the processor mostly waiting; two pieces stepped in turn overlap
// their chains.
class PieceCoder {
 public:
  PieceCoder(const uint8_t* src, uint8_t* dst, uint32_t size, uint16_t* hash)
      : src_(src), dst_(dst), n_(std::min(size, TLzrw1kh::kPieceSize)), hash_(hash) {
    // Entries hold position + kHashBias, so that an empty entry (0) is as
    // far away as an entry out of reach and one comparison tells both apart.
    std::fill(hash_, hash_ + kHashSize, uint16_t{0});
    dst_[0] = 0x40;
  }

  // True while at least a longest match of input is left and the output has
  // not outgrown the input: step() may run.
  bool roomy() const { return x_ + kMaxMatch <= n_ && out_ <= n_; }

  // Codes one item, with no check against the end of the input.
  void step() {
    beginItem();
    const uint64_t head = load64(src_ + x_);
    const uint32_t b = src_[x_];
    // A run needs its first 16 bytes equal.
    const uint64_t pattern = 0x0101010101010101ull * b;
    if (head == pattern && load64(src_ + x_ + 8) == pattern) [[unlikely]] {
      const uint32_t limit = std::min(n_ - x_, kMaxRun);
      uint32_t r = 16;
      while (r + 8 <= limit && load64(src_ + x_ + r) == pattern) r += 8;
      while (r < limit && src_[x_ + r] == b) ++r;
      putRun(r, b);
      return;
    }
    const uint32_t distance = candidate(hashOf(b, src_[x_ + 1], src_[x_ + 2]));
    // Whether an entry is within reach follows no pattern on incompressible
    // input, so it is not branched on: only an empty entry points before the
    // piece, and it is compared with the start of the piece instead; the
    // length found for a candidate out of reach is then discarded.
    const int32_t at = std::max(static_cast<int32_t>(x_ - distance), 0);
    const uint32_t len =
        matchLength18(src_ + x_, src_ + at) & (0u - static_cast<uint32_t>(distance <= kMaxOffset));
    if (literalsOnly_) {
      // The last group held only literals (incompressible input): a branch
      // on the outcome is predicted well, and lets the next item start
      // before this one is decided.
      if (len >= kMinMatch) {
        putMatch(distance, len);
      } else {
        putLiteral();
      }
      return;
    }
    // Otherwise whether the candidate matches is as unpredictable: the item
    // is written both ways with masks (compilers turn conditional forms back
    // into branches). A literal keeps the first byte; the second is
    // overwritten later.
    const uint32_t isMatch = static_cast<uint32_t>(len >= kMinMatch);
    const uint32_t matchMask = 0u - isMatch;
    const uint32_t word = (distance << 4) | (len - kMinMatch);
    dst_[out_] = static_cast<uint8_t>(b ^ ((b ^ (word >> 8)) & matchMask));
    dst_[out_ + 1] = static_cast<uint8_t>(word);
    out_ += 1 + isMatch;
    x_ += 1 + ((len - 1) & matchMask);
    ctrl_ = (ctrl_ << 1) | isMatch;
  }

  // Codes the rest with every check, and returns the coded length.
  uint32_t finish() {
    while (x_ < n_ && out_ <= n_) {
      beginItem();
      const uint8_t b = src_[x_];
      if (x_ + 1 < n_ && src_[x_ + 1] == b) {
        const uint32_t limit = std::min(n_ - x_, kMaxRun);
        uint32_t r = 2;
        while (r < limit && src_[x_ + r] == b) ++r;
        if (r >= kMinRun) {
          putRun(r, b);
          continue;
        }
      }
      // With fewer than three bytes left no match is possible, and the hash
      // entry would never be read again, so the table is left alone.
      if (x_ + 2 < n_) {
        const uint32_t distance = candidate(hashOf(b, src_[x_ + 1], src_[x_ + 2]));
        if (distance <= kMaxOffset) {
          const uint32_t limit = n_ - x_;
          uint32_t len = 0;
          while (len < limit && src_[x_ + len] == src_[x_ - distance + len]) ++len;
          if (len >= kMinMatch) {
            putMatch(distance, len);
            continue;
          }
        }
      }
      putLiteral();
    }
    store16be(dst_ + ctrlPos_, ctrl_ << (16 - items_));
    if (out_ > n_) {
      // Coding would not shrink the piece: store it.
      dst_[0] = 0x80;
      if (n_ > 0) std::memcpy(dst_ + 1, src_, n_);
      return n_ + 1;
    }
    return out_;
  }

 private:
  // Starts a new control word every 16 items.
  void beginItem() {
    if (items_ == 16) {
      store16be(dst_ + ctrlPos_, ctrl_);
      literalsOnly_ = ctrl_ == 0;
      ctrlPos_ = out_;
      out_ += 2;
      items_ = 0;
      ctrl_ = 0;
    }
    ++items_;
  }

  // Distance back to the last position with hash h (above kMaxOffset when
  // there is none in reach); records the current position there.
  uint32_t candidate(uint32_t h) {
    const uint32_t distance = x_ + kHashBias - hash_[h];
    hash_[h] = static_cast<uint16_t>(x_ + kHashBias);
    return distance;
  }

  void putLiteral() {
    dst_[out_++] = src_[x_++];
    ctrl_ <<= 1;
  }

  void putMatch(uint32_t distance, uint32_t len) {
    store16be(dst_ + out_, (distance << 4) | (len - kMinMatch));
    out_ += 2;
    x_ += len;
    ctrl_ = (ctrl_ << 1) | 1;
  }

  void putRun(uint32_t len, uint32_t b) {
    dst_[out_] = 0;
    store16be(dst_ + out_ + 1, len - kMinRun);
    dst_[out_ + 3] = static_cast<uint8_t>(b);
    out_ += 4;
    x_ += len;
    ctrl_ = (ctrl_ << 1) | 1;
  }

  const uint8_t* const src_;
  uint8_t* const dst_;
  const uint32_t n_;
  uint16_t* const hash_;
  uint32_t x_ = 0;
  uint32_t out_ = 3;
  uint32_t ctrl_ = 0;
  uint32_t items_ = 0;
  uint32_t ctrlPos_ = 1;
  bool literalsOnly_ = false;
};

}  // namespace

TLzrw1kh::TLzrw1kh() {
  try {
    hash_.reset(new uint16_t[2 * kHashSize]);
  } catch (const std::bad_alloc&) {
    throw ELzrw1KHCompressor("LZRW1KH : no memory for HASH table");
  }
}

TLzrw1kh::~TLzrw1kh() = default;

uint32_t TLzrw1kh::Compression(const uint8_t* Source, uint8_t* Dest, uint32_t SourceSize) {
  PieceCoder piece(Source, Dest, SourceSize, hash_.get());
  while (piece.roomy()) piece.step();
  return piece.finish();
}

std::pair<uint32_t, uint32_t> TLzrw1kh::CompressionPair(const uint8_t* Source1, uint8_t* Dest1, uint32_t SourceSize1,
                                                        const uint8_t* Source2, uint8_t* Dest2,
                                                        uint32_t SourceSize2) {
  PieceCoder first(Source1, Dest1, SourceSize1, hash_.get());
  PieceCoder second(Source2, Dest2, SourceSize2, hash_.get() + kHashSize);
  while (first.roomy() && second.roomy()) {
    first.step();
    second.step();
  }
  while (first.roomy()) first.step();
  while (second.roomy()) second.step();
  return {first.finish(), second.finish()};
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
