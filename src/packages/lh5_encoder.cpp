/*
 * Compresses a byte stream into lh5 by LZSS with lazy matching, then Huffman codes built per
 * block. Encoder::fill reads input into a sliding window and updates the CRC-32. deflateLazy finds
 * matches through hash chains (head_, prev_) and queues literals and matches in syms_ and pos_.
 * Every kBlockSymbols symbols, and once at the end, sendBlock builds the C, T and P codes and
 * writes them through BitWriter. run is called once and drives the whole stream.
 */
#include "packages/lh5_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "packages/lh5_format.h"

namespace velmar {
namespace {

using namespace lh5;

// Match search effort, in the spirit of a "default" deflate level: the
// package must stay close to deflate's size while packing about as fast.
constexpr int kMaxChain = 128;
constexpr int kGoodLength = 16;  // a match this long quarters the next search
constexpr int kMaxLazy = 32;     // no lazy search after a match this long
constexpr int kNiceLength = 128;

// 32768 hash buckets; head_ holds the newest position per bucket, or -1.
constexpr int kHashBits = 15;
constexpr int kHashSize = 1 << kHashBits;
// prev_ is a ring indexed by position modulo 16384, twice the match range, so a link is not
// overwritten while its position can still be reached.
constexpr int kPrevSize = 2 * kDicSize;
constexpr int kMaxDistance = kDicSize;  // position code p = distance - 1 < 8192
constexpr int kBufSize = 1 << 18;
// 260 = 256 + 3 + 1; deflateLazy refills whenever fewer bytes remain ahead of strstart_, so a
// full-length match can be measured unless input is ending.
constexpr int kMinLookahead = kMaxMatch + kThreshold + 1;
// Room past the data for the match checks that peek one lazy length ahead.
constexpr int kPadding = kMaxMatch + 16;
// Smaller blocks follow changes in the data with fresh codes.
constexpr int kBlockSymbols = 16384;
constexpr std::size_t kOutChunk = 1 << 16;

// Writes bits most significant first into a byte buffer flushed to `out`.
class BitWriter {
 public:
  // The 64 spare bytes hold what is written after the last flush check: flushing happens only once
  // kOutChunk is reached, and finish may add up to 5 bytes.
  explicit BitWriter(ByteOutput& out) : out_(out) { buf_.resize(kOutChunk + 64); }
  // Appends the low n bits of v, n at most 32; bits of v above n are not masked off. Fewer than 32
  // bits wait before each call, so shifting the 64-bit accumulator loses only bits already
  // written.
  void put(int n, std::uint32_t v) {
    acc_ = (acc_ << n) | v;
    bits_ += n;
    // Once 32 bits wait, the oldest 32 go out big-endian, e.g. 35 pending leave 3 in acc_.
    if (bits_ >= 32) {
      bits_ -= 32;
      const auto w = static_cast<std::uint32_t>(acc_ >> bits_);
      std::uint8_t* p = buf_.data() + used_;
      p[0] = static_cast<std::uint8_t>(w >> 24);
      p[1] = static_cast<std::uint8_t>(w >> 16);
      p[2] = static_cast<std::uint8_t>(w >> 8);
      p[3] = static_cast<std::uint8_t>(w);
      used_ += 4;
      if (used_ >= kOutChunk) flushBytes();
    }
  }
  void finish() {
    while (bits_ >= 8) {
      bits_ -= 8;
      buf_[used_++] = static_cast<std::uint8_t>(acc_ >> bits_);
    }
    // A partial byte is padded with zero bits on the right, e.g. pending bits 101 become 10100000.
    if (bits_ > 0) buf_[used_++] = static_cast<std::uint8_t>(acc_ << (8 - bits_));
    bits_ = 0;
    flushBytes();
  }

 private:
  void flushBytes() {
    out_.write(buf_.data(), used_);
    used_ = 0;
  }
  ByteOutput& out_;
  std::vector<std::uint8_t> buf_;
  std::size_t used_ = 0;
  std::uint64_t acc_ = 0;
  int bits_ = 0;
};

// Huffman code lengths limited to 16 bits. With fewer than two used symbols
// every length stays 0 and the caller sends the single symbol instead.
// Returns the number of used symbols.
int buildLengths(const std::uint32_t* freq, int n, std::uint8_t* len) {
  std::fill(len, len + n, 0);
  std::array<int, NC> leaves{};
  int count = 0;
  for (int i = 0; i < n; ++i)
    if (freq[i]) leaves[count++] = i;
  // With zero or one used symbol no tree is built and every length stays 0.
  if (count < 2) return count;
  // The stable sort keeps equal frequencies in symbol order.
  std::stable_sort(leaves.begin(), leaves.begin() + count,
                   [&](int a, int b) { return freq[a] < freq[b]; });
  // Two-queue construction: leaves in frequency order, internal nodes in
  // creation order (which is also frequency order).
  std::array<std::uint64_t, NC> nodeFreq{};
  std::array<int, 2 * NC> parent{};
  int leafPos = 0, nodePos = 0, nodes = 0;
  // Leaves win ties; nodes are created with nondecreasing weights, so the two queue fronts are
  // always the two lightest items.
  auto takeSmallest = [&]() -> int {  // leaf i -> i, node j -> count + j
    if (leafPos < count && (nodePos >= nodes || freq[leaves[leafPos]] <= nodeFreq[nodePos]))
      return leafPos++;
    return count + nodePos++;
  };
  auto weight = [&](int id) -> std::uint64_t {
    return id < count ? freq[leaves[id]] : nodeFreq[id - count];
  };
  // count - 1 merges leave one root; a parent's id is always larger than its children's.
  for (int k = 0; k < count - 1; ++k) {
    const int a = takeSmallest();
    const int b = takeSmallest();
    nodeFreq[nodes] = weight(a) + weight(b);
    parent[a] = count + nodes;
    parent[b] = count + nodes;
    ++nodes;
  }
  // Depths: the root is the last node; parents always come after children.
  std::array<int, 2 * NC> depth{};
  const int root = count + nodes - 1;
  depth[root] = 0;
  // Walking ids downward reaches each parent before its children, so one pass sets every depth.
  for (int id = root - 1; id >= 0; --id) depth[id] = depth[parent[id]] + 1;
  std::array<int, kMaxCodeLength + 1> lenCount{};
  // Clamping depths over 16 can overfill the code space.
  for (int i = 0; i < count; ++i) lenCount[std::min(depth[i], kMaxCodeLength)]++;
  // Make the clamped lengths a complete code again.
  std::uint32_t cum = 0;
  // cum is the Kraft sum scaled by 2^16; a complete code gives exactly 1 << 16.
  for (int i = kMaxCodeLength; i > 0; --i) cum += static_cast<std::uint32_t>(lenCount[i]) << (kMaxCodeLength - i);
  // Each pass drops one 16-bit leaf and moves a leaf from the deepest used level i below 16 to i +
  // 1 beside it: leaf count is unchanged and cum falls by 1, e.g. i = 15 gives -1 - 2 + 2.
  while (cum != (1u << kMaxCodeLength)) {
    lenCount[kMaxCodeLength]--;
    for (int i = kMaxCodeLength - 1; i > 0; --i) {
      if (lenCount[i]) {
        lenCount[i]--;
        lenCount[i + 1] += 2;
        break;
      }
    }
    --cum;
  }
  // The most frequent symbols get the shortest codes.
  int k = count - 1;
  // leaves is ascending by frequency, so k starts at the most frequent symbol while l grows from
  // 1.
  for (int l = 1; l <= kMaxCodeLength; ++l)
    for (int c = lenCount[l]; c > 0; --c) len[leaves[k--]] = static_cast<std::uint8_t>(l);
  return count;
}

// Canonical codes: start[l] is the first code of length l, the end of the shorter codes shifted
// left; equal lengths take consecutive codes in symbol order. E.g. lengths {1,2,2} give 0, 10, 11.
// Length-0 symbols get no code.
void buildCodes(const std::uint8_t* len, int n, std::uint16_t* code) {
  std::array<std::uint32_t, kMaxCodeLength + 2> start{};
  std::array<int, kMaxCodeLength + 1> count{};
  for (int i = 0; i < n; ++i) count[len[i]]++;
  for (int i = 1; i <= kMaxCodeLength; ++i) start[i + 1] = (start[i] + count[i]) << 1;
  for (int i = 0; i < n; ++i)
    if (len[i]) code[i] = static_cast<std::uint16_t>(start[len[i]]++);
}

// Bit length of p, 0 for p = 0; e.g. p = 5 (101) is class 3, sent with the 2 low bits 01.
inline int positionClass(unsigned p) { return p ? 32 - __builtin_clz(p) : 0; }

class Encoder {
 public:
  Encoder(ByteInput& in, std::int64_t length, ByteOutput& out)
      : in_(in), remaining_(length), bits_(out) {
    // Zeroed padding gives the 4-byte hash loads and match peeks near the data's end defined
    // bytes.
    win_.reset(new std::uint8_t[kBufSize + kPadding]);
    std::memset(win_.get(), 0, kBufSize + kPadding);
    head_.fill(-1);
    prev_.fill(-1);
    syms_.resize(kBlockSymbols);
    pos_.resize(kBlockSymbols);
  }

  // A zero length sends one empty block header instead of data.
  std::uint32_t run() {
    if (remaining_ == 0) {
      // An empty stream: one block of no codes, as the classic coder sends it.
      bits_.put(16, 0);
      bits_.put(TBIT, 0);
      bits_.put(TBIT, 0);
      bits_.put(CBIT, 0);
      bits_.put(CBIT, 0);
      bits_.put(PBIT, 0);
      bits_.put(PBIT, 0);
    } else {
      deflateLazy();
      if (nsyms_) sendBlock();
    }
    bits_.put(7, 0);
    bits_.finish();
    return crc_;
  }

 private:
  void fill() {
    if (strstart_ >= kBufSize - kMinLookahead && remaining_ > 0) {
      // Keeps exactly kMaxDistance + 1 bytes before strstart_, so every distance up to 8192 stays
      // reachable; stored positions shift by the same amount and those moved out become -1.
      const int move = strstart_ - kMaxDistance - 1;
      std::memmove(win_.get(), win_.get() + move, static_cast<std::size_t>(filled_ - move));
      filled_ -= move;
      strstart_ -= move;
      matchStart_ -= move;
      for (auto& h : head_) h = h >= move ? h - move : -1;
      for (auto& p : prev_) p = p >= move ? p - move : -1;
    }
    // Reads until the buffer is full or length bytes are read; the CRC covers exactly those bytes
    // in order. A zero-byte read earlier means the input is shorter than promised.
    while (remaining_ > 0 && filled_ < kBufSize) {
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(remaining_, kBufSize - filled_));
      const std::size_t got = in_.read(win_.get() + filled_, want);
      if (got == 0) throw StreamReadError("o arquivo de entrada ficou menor durante a leitura");
      crc_ = static_cast<std::uint32_t>(crc32(crc_, win_.get() + filled_, static_cast<uInt>(got)));
      filled_ += static_cast<int>(got);
      remaining_ -= static_cast<std::int64_t>(got);
    }
  }

  // Hashes the low 24 bits of a 4-byte load (the first three bytes on a little-endian host),
  // keeping the top kHashBits bits of the product.
  std::uint32_t hashAt(int p) const {
    std::uint32_t v;
    std::memcpy(&v, win_.get() + p, 4);
    return ((v & 0xFFFFFFu) * 2654435761u) >> (32 - kHashBits);
  }

  // Makes p the newest entry of its chain and returns the former head, -1 if none, as the first
  // candidate.
  int insert(int p) {
    const std::uint32_t h = hashAt(p);
    const int old = head_[h];
    prev_[p & (kPrevSize - 1)] = old;
    head_[h] = p;
    return old;
  }

  // Compares 8 bytes at a time; the lowest set bit of the XOR marks the first differing byte on a
  // little-endian host.
  int matchLength(const std::uint8_t* a, const std::uint8_t* b, int limit) const {
    int n = 0;
    while (n + 8 <= limit) {
      std::uint64_t x, y;
      std::memcpy(&x, a + n, 8);
      std::memcpy(&y, b + n, 8);
      if (x != y) return n + (__builtin_ctzll(x ^ y) >> 3);
      n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
  }

  // Walks the chain from cur for a match longer than prevLength, capped by kMaxMatch and the
  // lookahead. matchStart_ changes only on a strictly longer match, so returning prevLength leaves
  // it as it was.
  int longestMatch(int cur, int prevLength) {
    int chain = prevLength >= kGoodLength ? kMaxChain >> 2 : kMaxChain;
    const int lookahead = filled_ - strstart_;
    const int maxLen = std::min(kMaxMatch, lookahead);
    const int nice = std::min(kNiceLength, maxLen);
    int best = prevLength;
    const int limit = strstart_ - kMaxDistance;
    const std::uint8_t* scan = win_.get() + strstart_;
    do {
      const std::uint8_t* m = win_.get() + cur;
      // A longer match must agree at best and best - 1, which skips most candidates cheaply; the
      // first two bytes then reject hash collisions.
      if (best >= 2 && (m[best] != scan[best] || m[best - 1] != scan[best - 1])) continue;
      if (m[0] != scan[0] || m[1] != scan[1]) continue;
      const int len = matchLength(m, scan, maxLen);
      if (len > best) {
        matchStart_ = cur;
        best = len;
        if (len >= nice) break;
      }
    } while ((cur = prev_[cur & (kPrevSize - 1)]) >= 0 && cur >= limit && --chain != 0);
    return best;
  }

  void literal(int c) {
    syms_[nsyms_++] = static_cast<std::uint16_t>(c);
    if (nsyms_ == kBlockSymbols) sendBlock();
  }
  void match(int len, int distance) {
    // Length 3 is symbol 256 and 256 is 509, the last of NC; pos_ keeps distance - 1, 0..8191.
    syms_[nsyms_] = static_cast<std::uint16_t>(256 + len - kThreshold);
    pos_[nsyms_++] = static_cast<std::uint16_t>(distance - 1);
    if (nsyms_ == kBlockSymbols) sendBlock();
  }

  // A match found at one position is emitted only after the next position is searched, and loses
  // to a literal plus that longer match. available marks an unsent byte at strstart_ - 1;
  // kThreshold - 1 means no match.
  void deflateLazy() {
    int matchLen = kThreshold - 1;
    bool available = false;
    for (;;) {
      if (filled_ - strstart_ < kMinLookahead) {
        fill();
        if (filled_ == strstart_) break;
      }
      const int lookahead = filled_ - strstart_;
      int hashHead = -1;
      // Fewer than 3 bytes ahead cannot start a match, so the position stays out of the chains.
      if (lookahead >= kThreshold) hashHead = insert(strstart_);
      const int prevLength = matchLen;
      const int prevMatch = matchStart_;
      matchLen = kThreshold - 1;
      // No search after a previous match of 32 or more, or when the newest candidate is out of
      // range.
      if (hashHead >= 0 && prevLength < kMaxLazy && strstart_ - hashHead <= kMaxDistance) {
        matchLen = longestMatch(hashHead, prevLength);
        if (matchLen < kThreshold) matchLen = kThreshold - 1;
      }
      // The previous match, starting at strstart_ - 1, wins. Its covered positions are hashed
      // while 3 bytes remain, and strstart_ ends just past it: prevLength 5 found at s - 1 inserts
      // s + 1..s + 3 and leaves strstart_ at s + 4.
      if (prevLength >= kThreshold && matchLen <= prevLength) {
        const int maxInsert = strstart_ + lookahead - kThreshold;
        match(prevLength, strstart_ - 1 - prevMatch);
        for (int k = prevLength - 2; k > 0; --k)
          if (++strstart_ <= maxInsert) insert(strstart_);
        available = false;
        matchLen = kThreshold - 1;
        ++strstart_;
      } else if (available) {
        literal(win_[strstart_ - 1]);
        ++strstart_;
      } else {
        available = true;
        ++strstart_;
      }
    }
    if (available) literal(win_[strstart_ - 1]);
  }

  // Sends T or P lengths: their count after trailing zeros in nbit bits, then 0..6 in 3 bits and k
  // >= 7 as k - 4 ones and a zero, e.g. 8 as 11110. After index special, a 2-bit count replaces
  // zero lengths up to index 6.
  void writePtLen(const std::uint8_t* len, int n, int nbit, int special) {
    while (n > 0 && len[n - 1] == 0) --n;
    bits_.put(nbit, static_cast<std::uint32_t>(n));
    int i = 0;
    while (i < n) {
      const int k = len[i++];
      if (k <= 6)
        bits_.put(3, static_cast<std::uint32_t>(k));
      else
        bits_.put(k - 3, (1u << (k - 3)) - 2);
      if (i == special) {
        while (i < 6 && len[i] == 0) ++i;
        bits_.put(2, static_cast<std::uint32_t>((i - 3) & 3));
      }
    }
  }

  template <typename Visit>
  static void walkCLengths(const std::uint8_t* cLen, Visit&& visit) {
    int n = NC;
    while (n > 0 && cLen[n - 1] == 0) --n;
    int i = 0;
    while (i < n) {
      const int k = cLen[i++];
      if (k == 0) {
        int count = 1;
        while (i < n && cLen[i] == 0) {
          ++i;
          ++count;
        }
        visit(true, count);
      } else {
        visit(false, k);
      }
    }
  }

  // Sends the 16-bit symbol count, T code and C lengths, P code, then the symbols. A code with one
  // used symbol is sent as count 0 plus that symbol; its length stays 0, so the symbol costs no
  // bits in the data.
  void sendBlock() {
    std::array<std::uint32_t, NC> cFreq{};
    std::array<std::uint32_t, NP> pFreq{};
    for (int i = 0; i < nsyms_; ++i) {
      const int s = syms_[i];
      cFreq[s]++;
      if (s >= 256) pFreq[positionClass(pos_[i])]++;
    }
    std::array<std::uint8_t, NC> cLen{};
    std::array<std::uint16_t, NC> cCode{};
    std::array<std::uint8_t, NT> tLen{};
    std::array<std::uint16_t, NT> tCode{};
    std::array<std::uint8_t, NP> pLen{};
    std::array<std::uint16_t, NP> pCode{};

    bits_.put(16, static_cast<std::uint32_t>(nsyms_));
    if (buildLengths(cFreq.data(), NC, cLen.data()) >= 2) {
      buildCodes(cLen.data(), NC, cCode.data());
      std::array<std::uint32_t, NT> tFreq{};
      // Length L becomes T symbol L + 2; 1-2 zeros that many symbol 0; 3-18 zeros symbol 1 with 4
      // bits of run - 3; 19 zeros symbol 0 then an 18 run; 20 or more symbol 2 with 9 bits of run
      // - 20. The sending pass below must choose identical symbols.
      walkCLengths(cLen.data(), [&](bool zeros, int k) {
        if (!zeros) {
          tFreq[k + 2]++;
        } else if (k <= 2) {
          tFreq[0] += static_cast<std::uint32_t>(k);
        } else if (k <= 18) {
          tFreq[1]++;
        } else if (k == 19) {
          tFreq[0]++;
          tFreq[1]++;
        } else {
          tFreq[2]++;
        }
      });
      if (buildLengths(tFreq.data(), NT, tLen.data()) >= 2) {
        buildCodes(tLen.data(), NT, tCode.data());
        writePtLen(tLen.data(), NT, TBIT, kTSpecial);
      } else {
        const int only = static_cast<int>(std::find_if(tFreq.begin(), tFreq.end(), [](auto f) { return f; }) - tFreq.begin());
        bits_.put(TBIT, 0);
        bits_.put(TBIT, static_cast<std::uint32_t>(only));
      }
      int cCount = NC;
      while (cCount > 0 && cLen[cCount - 1] == 0) --cCount;
      bits_.put(CBIT, static_cast<std::uint32_t>(cCount));
      auto putT = [&](int s) { bits_.put(tLen[s], tCode[s]); };
      walkCLengths(cLen.data(), [&](bool zeros, int k) {
        if (!zeros) {
          putT(k + 2);
        } else if (k <= 2) {
          for (int j = 0; j < k; ++j) putT(0);
        } else if (k <= 18) {
          putT(1);
          bits_.put(4, static_cast<std::uint32_t>(k - 3));
        } else if (k == 19) {
          putT(0);
          putT(1);
          bits_.put(4, 15);
        } else {
          putT(2);
          bits_.put(CBIT, static_cast<std::uint32_t>(k - 20));
        }
      });
    } else {
      const int only = syms_[0];
      bits_.put(TBIT, 0);
      bits_.put(TBIT, 0);
      bits_.put(CBIT, 0);
      bits_.put(CBIT, static_cast<std::uint32_t>(only));
    }
    if (buildLengths(pFreq.data(), NP, pLen.data()) >= 2) {
      buildCodes(pLen.data(), NP, pCode.data());
      writePtLen(pLen.data(), NP, PBIT, -1);
    } else {
      const int only = static_cast<int>(std::find_if(pFreq.begin(), pFreq.end(), [](auto f) { return f; }) - pFreq.begin());
      bits_.put(PBIT, 0);
      // A block without matches leaves pFreq empty, so only is NP and class 0 is sent.
      bits_.put(PBIT, static_cast<std::uint32_t>(only == NP ? 0 : only));
    }
    for (int i = 0; i < nsyms_; ++i) {
      const int s = syms_[i];
      bits_.put(cLen[s], cCode[s]);
      if (s >= 256) {
        const unsigned p = pos_[i];
        const int c = positionClass(p);
        bits_.put(pLen[c], pCode[c]);
        // Class c > 1 carries the c - 1 bits below p's leading one.
        if (c > 1) bits_.put(c - 1, p & ((1u << (c - 1)) - 1));
      }
    }
    nsyms_ = 0;
  }

  ByteInput& in_;
  std::int64_t remaining_;
  BitWriter bits_;
  std::uint32_t crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  std::unique_ptr<std::uint8_t[]> win_;
  int filled_ = 0;
  int strstart_ = 0;
  int matchStart_ = 0;
  std::array<int, kHashSize> head_;
  // prev_[p & (kPrevSize - 1)] is the previous position with p's hash.
  std::array<int, kPrevSize> prev_;
  // For symbols from 256, pos_ holds distance - 1 at the same index.
  std::vector<std::uint16_t> syms_;
  std::vector<std::uint16_t> pos_;
  int nsyms_ = 0;
};

}  // namespace

std::uint32_t lh5Encode(ByteInput& in, std::int64_t length, ByteOutput& out) {
  // On the heap because the hash tables alone hold 49152 ints.
  auto encoder = std::make_unique<Encoder>(in, length, out);
  return encoder->run();
}

}  // namespace velmar
