#include "compression/lzhuf_coder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

#include "compression/compressor_exceptions.h"

namespace velmar {
namespace {

constexpr int N = 4096;                          // ring size
constexpr int F = 60;                            // look-ahead
constexpr int THRESHOLD = 2;                     // longest string sent as literals
constexpr int NIL = N;                           // no node
constexpr int N_CHAR = 256 - THRESHOLD + F;      // 314 symbols
constexpr int T = N_CHAR * 2 - 1;                // 627 tree nodes
constexpr int R = T - 1;                         // root position
constexpr unsigned MAX_FREQ = 0x8000;

// Prefix code of the upper 6 bits of a match position: lengths as published;
// the codes are the canonical ones for these lengths, which are the
// published codes.
constexpr std::array<uint8_t, 64> p_len = {
    3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

struct PositionTables {
  std::array<uint8_t, 64> p_code{};   // code, left-aligned in a byte
  std::array<uint8_t, 256> d_code{};  // byte -> upper 6 bits of the position
  std::array<uint8_t, 256> d_len{};   // byte -> code length
};

constexpr PositionTables makePositionTables() {
  PositionTables t;
  unsigned code = 0;  // next code, left-aligned in 8 bits
  for (int i = 0; i < 64; ++i) {
    t.p_code[i] = static_cast<uint8_t>(code);
    const unsigned span = 1u << (8 - p_len[i]);
    for (unsigned b = code; b < code + span; ++b) {
      t.d_code[b] = static_cast<uint8_t>(i);
      t.d_len[b] = p_len[i];
    }
    code += span;
  }
  return t;
}
constexpr PositionTables kPos = makePositionTables();
static_assert(kPos.p_code[1] == 0x20 && kPos.p_code[12] == 0x90 && kPos.p_code[24] == 0xC0 &&
              kPos.p_code[48] == 0xF0 && kPos.p_code[63] == 0xFF);

inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline uint64_t load64be(const uint8_t* p) {
  const uint64_t v = load64(p);
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(v);
  return v;
}

}  // namespace

struct TLZH::State {
  // Ring of N bytes plus a copy of its first F - 1 bytes, so that a string
  // starting near the end can be compared without wrapping; slack for wide
  // loads.
  uint8_t text_buf[N + F - 1 + 16];
  // The match search trees: child[p][0] is the left son (smaller strings),
  // child[p][1] the right one, so that one piece of code serves both sides.
  // N + 1 .. N + 256 are the roots, one per first byte; they use [1] only.
  int16_t child[N + 257][2];
  int16_t dad[N + 1];
  // freq[T] and the kFreqSlack counts after it are sentinels above every
  // count.
  static constexpr int kFreqSlack = 16;
  uint16_t freq[T + kFreqSlack];
  int16_t prnt[T + N_CHAR];
  int16_t son[T];
  // A walked root-to-leaf path (no path is longer than the number of
  // internal nodes).
  int16_t path[N_CHAR];

  // The decoder's table of the top kTopBits levels of the tree: for each
  // value of the next kTopBits bits, where the walk from the root gets to
  // (a node's first child, or a leaf) and through which positions. Rebuilt
  // when a swap or a rebuild of the tree touches one of those positions;
  // near the root counts are large and seldom tie, so that is rare.
  static constexpr int kTopBits = 5;
  struct TopEntry {
    int16_t next;   // son[] of the last position walked
    int16_t steps;  // positions walked (bits used), 1..kTopBits
    int16_t path[kTopBits];
  };
  TopEntry top[1 << kTopBits];
  bool topValid = false;
  uint8_t inTop[T];  // 1 for the positions the table walks through

  // The encoder's code of every position: the bits from the root down to
  // it (the last is the position's own low bit) and their count. Once kept,
  // they are kept up to date where the tree changes (a swap recodes the
  // subtrees that moved, a rebuild recodes all), so that a symbol's code
  // is one look-up instead of a walk up the tree, and the update knows how
  // many levels it climbs. Most swaps exchange two leaves, which changes no
  // position's code. While the counts are young many are equal, and most
  // updates move whole subtrees at every level: the codes are kept from
  // the first rebuild of the tree on.
  bool keepCodes = false;  // the encoder's choice
  bool codesKept = false;
  uint32_t pcode[T];
  uint8_t plen[T];
  int match_position = 0;
  int match_length = 0;
  uint8_t inbuf[kBufferSize];
  uint8_t outbuf[kBufferSize + 64];
  // The decoder's output, after the N bytes before it: matches copy from
  // it directly, with no ring index to wrap. Slack for wide copies.
  uint8_t window[N + kBufferSize + 64];

  // --- adaptive Huffman tree -------------------------------------------

  void StartHuff() {
    for (int i = 0; i < N_CHAR; i++) {
      freq[i] = 1;
      son[i] = static_cast<int16_t>(i + T);
      prnt[i + T] = static_cast<int16_t>(i);
    }
    int i = 0;
    int j = N_CHAR;
    while (j <= R) {
      freq[j] = static_cast<uint16_t>(freq[i] + freq[i + 1]);
      son[j] = static_cast<int16_t>(i);
      prnt[i] = prnt[i + 1] = static_cast<int16_t>(j);
      i += 2;
      j++;
    }
    std::fill(freq + T, freq + T + kFreqSlack, uint16_t{0xffff});
    prnt[R] = 0;
    topValid = false;
    std::memset(inTop, 0, sizeof inTop);
    for (TopEntry& e : top) e = TopEntry{};
    codesKept = false;
  }

  void recodeAll() {
    pcode[R] = 0;
    plen[R] = 0;
    // Parents come after their children in the table.
    for (int p = R; p >= 0; --p) recodeSons(p);
  }

  // Codes p's two sons from p's code.
  void recodeSons(int p) {
    const int s = son[p];
    if (s >= T) return;
    for (const int q : {s, s + 1}) {
      pcode[q] = (pcode[p] << 1) | static_cast<uint32_t>(q & 1);
      plen[q] = static_cast<uint8_t>(plen[p] + 1);
    }
  }

  void recodeBelow(int p) {
    const int s = son[p];
    if (s >= T) return;
    recodeSons(p);
    recodeBelow(s);
    recodeBelow(s + 1);
  }

  // Rebuilds the tree from the halved leaf counts. The moves shift whole
  // elements (the published code counted them as 16-bit bytes).
  void reconst() {
    topValid = false;
    int j = 0;
    for (int i = 0; i < T; i++) {
      if (son[i] >= T) {
        freq[j] = static_cast<uint16_t>((freq[i] + 1) / 2);
        son[j] = son[i];
        j++;
      }
    }
    for (int i = 0, jj = N_CHAR; jj < T; i += 2, jj++) {
      const unsigned f = static_cast<unsigned>(freq[i]) + freq[i + 1];
      freq[jj] = static_cast<uint16_t>(f);
      int k = jj - 1;
      while (f < freq[k]) k--;
      k++;
      const size_t count = static_cast<size_t>(jj - k);
      std::memmove(&freq[k + 1], &freq[k], count * sizeof freq[0]);
      freq[k] = static_cast<uint16_t>(f);
      std::memmove(&son[k + 1], &son[k], count * sizeof son[0]);
      son[k] = static_cast<int16_t>(i);
    }
    for (int i = 0; i < T; i++) {
      const int k = son[i];
      if (k >= T) {
        prnt[k] = static_cast<int16_t>(i);
      } else {
        prnt[k] = prnt[k + 1] = static_cast<int16_t>(i);
      }
    }
    if (keepCodes) {
      codesKept = true;
      recodeAll();
    }
  }

  // Counts symbol c and restores the ordering of the counts by swapping
  // nodes, from the leaf up to the root.
  void update(int c) {
    if (freq[R] == MAX_FREQ) reconst();
    if (codesKept) {
      updateCounted(prnt[c + T]);
    } else {
      updateFrom(prnt[c + T]);
    }
  }

  // updateFrom when the codes are kept: a position's code length is its
  // number of ancestors, so the loop counts its steps instead of testing
  // each parent link for the root. The loop's end then does not wait for
  // the chain of parent loads, and a mispredicted end costs little.
  void updateCounted(int c) {
    for (int n = plen[c];; --n) {
      const unsigned k = ++freq[c];
      if (k > freq[c + 1]) {
        c = swapUp(c, k);
        n = plen[c];
      }
      if (n == 0) return;
      c = prnt[c];
    }
  }

  // The same, given the positions from the root down to c's leaf that were
  // just walked (path[0] == R). Up to the first swap the counts
  // to raise are those positions, so they need not be found one parent link
  // after another; each link is a load the next step would wait for.
  void update(int c, const int16_t* path, int depth) {
    if (freq[R] == MAX_FREQ) {
      update(c);
      return;
    }
    for (int i = depth - 1; i >= 0; --i) {
      const int p = path[i];
      const unsigned k = ++freq[p];
      if (k > freq[p + 1]) {
        const int up = prnt[swapUp(p, k)];
        if (up != 0) updateFrom(up);
        return;
      }
    }
  }

  void updateFrom(int c) {
    do {
      const unsigned k = ++freq[c];
      if (k > freq[c + 1]) c = swapUp(c, k);
    } while ((c = prnt[c]) != 0);
  }

  // Node c's count has just become k, above the next one: moves it after
  // the last node whose count is still below k, and returns its new place.
  int swapUp(int c, unsigned k) {
    // Counts are non-decreasing along the table, so the nodes whose count
    // is still below k directly follow c. Usually there are few: count the
    // next kFreqSlack without a branch per node (the sentinels end the
    // count). Early in a stream, when many counts are equal, there can be
    // hundreds: search those by doubling steps, then halving. The published
    // code scans one by one.
    int below = 0;
    for (int j = 1; j <= kFreqSlack; ++j) below += freq[c + j] < k ? 1 : 0;
    int l = c + below;
    if (below == kFreqSlack) {
      int lo = l;
      int hi = lo + 1;
      for (int step = 1; freq[hi] < k; step <<= 1) {
        lo = hi;
        hi = std::min(lo + step * 2, T);
      }
      while (hi - lo > 1) {
        const int mid = (lo + hi) >> 1;
        if (freq[mid] < k) {
          lo = mid;
        } else {
          hi = mid;
        }
      }
      l = lo;
    }
    if (topValid && (inTop[c] | inTop[l]) != 0) topValid = false;  // never valid in the encoder
    freq[c] = freq[l];
    freq[l] = static_cast<uint16_t>(k);

    const int i = son[c];
    prnt[i] = static_cast<int16_t>(l);
    if (i < T) prnt[i + 1] = static_cast<int16_t>(l);

    const int j = son[l];
    son[l] = static_cast<int16_t>(i);

    prnt[j] = static_cast<int16_t>(c);
    if (j < T) prnt[j + 1] = static_cast<int16_t>(c);
    son[c] = static_cast<int16_t>(j);
    if (codesKept && (i < T || j < T)) {
      recodeBelow(c);
      recodeBelow(l);
    }
    return l;
  }

  void buildTop() {
    for (const TopEntry& e : top) {
      for (int i = 0; i < e.steps; ++i) inTop[e.path[i]] = 0;
    }
    for (unsigned v = 0; v < (1u << kTopBits); ++v) {
      TopEntry& e = top[v];
      e = TopEntry{};
      unsigned c = static_cast<unsigned>(son[R]);
      int steps = 0;
      do {
        const unsigned node = c + ((v >> (kTopBits - 1 - steps)) & 1);
        e.path[steps++] = static_cast<int16_t>(node);
        inTop[node] = 1;
        c = static_cast<unsigned>(son[node]);
      } while (c < static_cast<unsigned>(T) && steps < kTopBits);
      e.next = static_cast<int16_t>(c);
      e.steps = static_cast<int16_t>(steps);
    }
    topValid = true;
  }

  // --- match search trees ----------------------------------------------

  void InitTree() {
    for (int i = N + 1; i <= N + 256; i++) child[i][1] = NIL;
    for (int i = 0; i < N; i++) dad[i] = NIL;
  }

  // Where the string at `key` (whose bytes 1..8 are `head`, big-endian)
  // and the string at b first differ in [1, F), or F when they do not, and
  // whether the key's byte there is the greater. The side is taken from
  // whole big-endian words, so that the walk down the tree does not wait
  // for the position of the difference.
  struct Difference {
    int at;
    bool greater;
  };
  static Difference compare(const uint8_t* key, uint64_t head, const uint8_t* b) {
    const uint64_t first = load64be(b + 1);
    if (head != first) return {1 + std::countl_zero(head ^ first) / 8, head > first};
    for (int i = 9; i < F; i += 8) {
      // The last word overlaps the one before it, whose bytes are equal.
      const int at = std::min(i, F - 8);
      const uint64_t x = load64be(key + at);
      const uint64_t y = load64be(b + at);
      if (x != y) return {at + std::countl_zero(x ^ y) / 8, x > y};
    }
    return {F, false};
  }

  // Inserts the string at r and sets match_length (THRESHOLD or less when
  // no longer match exists) and match_position: the longest match met on
  // the way down, the nearest of those as long.
  void InsertNode(int r) {
    const uint8_t* key = &text_buf[r];
    int p = N + 1 + key[0];
    int side = 1;
    const uint64_t head = load64be(key + 1);
    child[r][0] = child[r][1] = NIL;
    // Starting at THRESHOLD makes "longer" imply "long enough"; a tie at
    // THRESHOLD only moves a position nobody reads.
    int length = THRESHOLD;
    int position = 0;
    for (;;) {
      // Branching on the side (rather than indexing with it) lets the walk
      // run ahead where the side is predictable, as in structured input
      // and short packets; random input loses little by it.
      int next;
      if (side != 0) {
        next = child[p][1];
      } else {
        next = child[p][0];
      }
      if (next == NIL) {
        child[p][side] = static_cast<int16_t>(r);
        dad[r] = static_cast<int16_t>(p);
        match_length = length;
        match_position = position;
        return;
      }
      p = next;
      const Difference d = compare(key, head, &text_buf[p]);
      const int i = d.at;
      const int distance = ((r - p) & (N - 1)) - 1;
      if (i >= F) {
        // Same F bytes: this is the longest match, and r takes p's place.
        match_length = F;
        match_position = distance;
        break;
      }
      side = d.greater;
      if (i > length) {
        length = i;
        position = distance;
      } else if (i == length && distance < position) {
        position = distance;
      }
    }
    dad[r] = dad[p];
    child[r][0] = child[p][0];
    child[r][1] = child[p][1];
    dad[child[p][0]] = static_cast<int16_t>(r);
    dad[child[p][1]] = static_cast<int16_t>(r);
    const int d = dad[p];
    child[d][child[d][1] == p] = static_cast<int16_t>(r);
    dad[p] = NIL;
  }

  void DeleteNode(int p) {
    if (dad[p] == NIL) return;
    int q;
    if (child[p][1] == NIL) {
      q = child[p][0];
    } else if (child[p][0] == NIL) {
      q = child[p][1];
    } else {
      q = child[p][0];
      if (child[q][1] != NIL) {
        do {
          q = child[q][1];
        } while (child[q][1] != NIL);
        child[dad[q]][1] = child[q][0];
        dad[child[q][0]] = dad[q];
        child[q][0] = child[p][0];
        dad[child[p][0]] = static_cast<int16_t>(q);
      }
      child[q][1] = child[p][1];
      dad[child[p][1]] = static_cast<int16_t>(q);
    }
    const int d = dad[p];
    dad[q] = static_cast<int16_t>(d);
    child[d][child[d][1] == p] = static_cast<int16_t>(q);
    dad[p] = NIL;
  }

  void InitText() {
    std::memset(text_buf, ' ', N - F);
    std::memset(text_buf + (N - F), 0, sizeof text_buf - (N - F));
  }
};

namespace {

// Bits most significant first into the coder's output buffer.
class BitWriter {
 public:
  BitWriter(uint8_t* buffer, const TLZH::PutBytes& put) : buf_(buffer), put_(put) {}

  // Appends the low `len` (<= 32) bits of v.
  void putBits(uint32_t v, int len) {
    acc_ = (acc_ << len) | v;
    count_ += len;
    if (count_ >= 32) {
      count_ -= 32;
      const uint32_t w = static_cast<uint32_t>(acc_ >> count_);
      buf_[pos_] = static_cast<uint8_t>(w >> 24);
      buf_[pos_ + 1] = static_cast<uint8_t>(w >> 16);
      buf_[pos_ + 2] = static_cast<uint8_t>(w >> 8);
      buf_[pos_ + 3] = static_cast<uint8_t>(w);
      pos_ += 4;
      if (pos_ >= TLZH::kBufferSize) flush();
    }
  }

  // Pads the last byte with zero bits and hands everything over.
  void finish() {
    if (count_ > 0) {
      const uint32_t w = static_cast<uint32_t>(acc_ << (32 - count_));
      for (int shift = 24; count_ > 0; shift -= 8, count_ -= 8) {
        buf_[pos_++] = static_cast<uint8_t>(w >> shift);
      }
      count_ = 0;
    }
    flush();
  }

 private:
  void flush() {
    if (pos_ > 0) put_(buf_, pos_);
    pos_ = 0;
  }

  uint8_t* buf_;
  const TLZH::PutBytes& put_;
  size_t pos_ = 0;
  uint64_t acc_ = 0;
  int count_ = 0;
};

class ByteReader {
 public:
  ByteReader(uint8_t* buffer, const TLZH::GetBytes& get) : buf_(buffer), get_(get) {}

  // Next input byte, or -1 at the end.
  int next() {
    if (pos_ == len_ && !fill()) return -1;
    return buf_[pos_++];
  }

  // Refills an exhausted buffer; false at the end.
  bool fill() {
    if (eof_) return false;
    len_ = std::min(get_(buf_, TLZH::kBufferSize), TLZH::kBufferSize);
    pos_ = 0;
    if (len_ == 0) eof_ = true;
    return len_ > 0;
  }

  uint8_t* buf_;
  const TLZH::GetBytes& get_;
  size_t pos_ = 0;
  size_t len_ = 0;
  bool eof_ = false;
};

void encodeChar(TLZH::State& s, BitWriter& out, unsigned c) {
  if (s.codesKept) {
    const int leaf = s.prnt[c + T];
    out.putBits(s.pcode[leaf], s.plen[leaf]);
    s.update(static_cast<int>(c));
    return;
  }
  // Walk from the leaf to the root; the code is collected in 32 bits (a
  // count-limited Huffman tree of this size is never deeper than 24). The
  // positions walked are kept, root first, for the update.
  int16_t* const end = s.path + N_CHAR;
  int16_t* at = end;
  uint32_t code = 0;
  int k = s.prnt[c + T];
  do {
    *--at = static_cast<int16_t>(k);
    code = (code >> 1) | (static_cast<uint32_t>(k) << 31);
  } while ((k = s.prnt[k]) != R);
  const int len = static_cast<int>(end - at);
  *--at = R;
  out.putBits(code >> (32 - len), len);
  s.update(static_cast<int>(c), at, len + 1);
}

}  // namespace

TLZH::TLZH() {
  try {
    s_ = std::make_unique<State>();
  } catch (const std::bad_alloc&) {
    throw ElzhException("LZH : Cannot get memory for dictionary tables");
  }
}

TLZH::~TLZH() = default;

uint64_t TLZH::LZHPack(const GetBytes& get, const PutBytes& put) {
  State& s = *s_;
  ByteReader in(s.inbuf, get);
  BitWriter out(s.outbuf, put);

  s.InitText();
  int r = N - F;
  int len = 0;
  for (; len < F; len++) {
    const int c = in.next();
    if (c < 0) break;
    s.text_buf[r + len] = static_cast<uint8_t>(c);
  }
  if (len == 0) return 0;
  uint64_t textsize = static_cast<uint64_t>(len);

  s.keepCodes = true;
  s.StartHuff();
  s.InitTree();
  int sp = 0;
  if (s.text_buf[r] != ' ') {
    // The F strings before the look-ahead are i spaces followed by the text.
    // Each differs from every one inserted before it at that one's first
    // non-space byte, a space against the text's first byte, so they all go
    // the same way: the published insertions build one chain, built here
    // directly (short inputs such as packets would otherwise spend most of
    // their time walking it).
    const int side = ' ' > s.text_buf[r] ? 1 : 0;
    int parent = N + 1 + ' ';
    int parentSide = 1;
    for (int i = 1; i <= F; i++) {
      const int node = r - i;
      s.child[node][0] = s.child[node][1] = NIL;
      s.child[parent][parentSide] = static_cast<int16_t>(node);
      s.dad[node] = static_cast<int16_t>(parent);
      parent = node;
      parentSide = side;
    }
  } else {
    for (int i = 1; i <= F; i++) s.InsertNode(r - i);
  }
  s.InsertNode(r);
  do {
    if (s.match_length > len) s.match_length = len;
    if (s.match_length <= THRESHOLD) {
      s.match_length = 1;
      encodeChar(s, out, s.text_buf[r]);
    } else {
      encodeChar(s, out, static_cast<unsigned>(255 - THRESHOLD + s.match_length));
      const unsigned position = static_cast<unsigned>(s.match_position);
      const unsigned upper = position >> 6;
      const int plen = p_len[upper];
      out.putBits(((kPos.p_code[upper] >> (8 - plen)) << 6) | (position & 0x3f), plen + 6);
    }
    const int last_match_length = s.match_length;
    int i = 0;
    for (; i < last_match_length; i++) {
      const int c = in.next();
      if (c < 0) break;
      s.DeleteNode(sp);
      s.text_buf[sp] = static_cast<uint8_t>(c);
      if (sp < F - 1) s.text_buf[sp + N] = static_cast<uint8_t>(c);
      sp = (sp + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      s.InsertNode(r);
    }
    textsize += static_cast<uint64_t>(i);
    while (i++ < last_match_length) {
      s.DeleteNode(sp);
      sp = (sp + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (--len) s.InsertNode(r);
    }
  } while (len > 0);
  out.finish();
  return textsize;
}

uint64_t TLZH::LZHUnpack(uint64_t TextSize, const GetBytes& get, const PutBytes& put) {
  if (TextSize == 0) return 0;
  State& s = *s_;
  ByteReader in(s.inbuf, get);
  s.keepCodes = false;
  s.StartHuff();

  // Bits are kept left-aligned in `bits`; `count` of them are valid, and the
  // last `padding` of those are zeros appended past the end of the input.
  uint64_t bits = 0;
  int count = 0;
  int64_t padding = 0;
  auto refill = [&] {
    if (in.len_ - in.pos_ >= 8) {
      bits |= load64be(in.buf_ + in.pos_) >> count;
      in.pos_ += static_cast<size_t>((63 - count) >> 3);
      count |= 56;
      return;
    }
    while (count <= 56) {
      uint64_t b = 0;
      if (in.pos_ < in.len_ || in.fill()) {
        b = in.buf_[in.pos_++];
      } else {
        padding += 8;
      }
      bits |= b << (56 - count);
      count += 8;
    }
  };

  // The ring of the published decoder starts as N - F spaces and F zeros,
  // with output written from N - F on: the N bytes before the output are
  // F zeros and N - F spaces.
  uint8_t* const window = s.window;
  std::memset(window, 0, F);
  std::memset(window + F, ' ', N - F);
  size_t w = N;  // next output byte
  uint64_t produced = 0;
  const int16_t* const son = s.son;
  while (produced < TextSize) {
    if (count <= 56) refill();
    int16_t* const path = s.path;
    path[0] = R;
    if (!s.topValid) s.buildTop();
    const State::TopEntry& e = s.top[bits >> (64 - State::kTopBits)];
    std::memcpy(path + 1, e.path, sizeof e.path);
    int depth = 1 + e.steps;
    bits <<= e.steps;
    unsigned c = static_cast<unsigned>(e.next);
    while (c < static_cast<unsigned>(T)) {
      const unsigned node = c + static_cast<unsigned>(bits >> 63);
      path[depth++] = static_cast<int16_t>(node);
      c = static_cast<unsigned>(son[node]);
      bits <<= 1;
    }
    count -= depth - 1;
    c -= T;
    s.update(static_cast<int>(c), path, depth);
    if (c < 256) {
      if (count < padding) break;  // the code ran past the input
      window[w++] = static_cast<uint8_t>(c);
      ++produced;
    } else {
      const unsigned top = static_cast<unsigned>(bits >> 50);  // next 14 bits
      const unsigned upper = top >> 6;
      const int total = kPos.d_len[upper] + 6;
      const unsigned position = (static_cast<unsigned>(kPos.d_code[upper]) << 6) |
                                ((top >> (14 - total)) & 0x3f);
      bits <<= total;
      count -= total;
      if (count < padding) break;
      const unsigned length = c - 255 + THRESHOLD;
      if (length > TextSize - produced) break;  // damaged: would run past the end
      uint8_t* d = window + w;
      const uint8_t* from = d - position - 1;
      if (position + 1 >= 8) {
        // Each 8-byte move reads only bytes already in place; the last may
        // run past the match into the slack.
        for (unsigned k = 0; k < length; k += 8) std::memcpy(d + k, from + k, 8);
      } else {
        for (unsigned k = 0; k < length; k++) d[k] = from[k];
      }
      w += length;
      produced += length;
    }
    if (w > N + kBufferSize - F) {
      put(window + N, w - N);
      std::memmove(window, window + w - N, N);
      w = N;
    }
  }
  if (w > N) put(window + N, w - N);
  return produced;
}

}  // namespace velmar
