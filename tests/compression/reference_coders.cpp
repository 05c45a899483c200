/*
 * Produces the expected output bytes for two coders. The first is an LZHUF encoder: a 4096-byte
 * sliding window searched through binary trees, with an adaptive Huffman code. The second is a
 * single-block LZRW1/KH coder. lzhufEncode drives one heap-allocated Lzhuf state. StartHuff and
 * InitTree prepare the code and the trees. Each step then codes a literal, or a length symbol plus
 * a position, updates the Huffman counts and slides the window by inserting new positions into the
 * trees. Bits go out most significant first, and the last partial byte is padded with zeros on the
 * right.
 */
#include "reference_coders.h"

#include <cstring>
#include <memory>

namespace velmar::reference {
namespace {

// N is a power of two, so & (N - 1) wraps window positions. NIL = N marks an empty tree link.
constexpr int N = 4096, F = 60, THRESHOLD = 2, NIL = N;
// Symbols 0 to 255 are literals, and 256 to 313 are match lengths 3 to 60, coded as 253 + length.
// T = 627 is the node count of a tree with 314 leaves, and R = 626 is its root.
constexpr int N_CHAR = 256 - THRESHOLD + F, T = N_CHAR * 2 - 1, R = T - 1;
// When the root count reaches this value, reconst halves every count.
constexpr unsigned MAX_FREQ = 0x8000;

// p_len[i] is the number of leading bits of p_code[i] that EncodePosition writes for the upper six
// bits i of a position.
const uint8_t p_len[64] = {
    0x03, 0x04, 0x04, 0x04, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x06, 0x06, 0x06, 0x06,
    0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07,
    0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07,
    0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08};
const uint8_t p_code[64] = {
    0x00, 0x20, 0x30, 0x40, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78, 0x80, 0x88, 0x90, 0x94, 0x98, 0x9C,
    0xA0, 0xA4, 0xA8, 0xAC, 0xB0, 0xB4, 0xB8, 0xBC, 0xC0, 0xC2, 0xC4, 0xC6, 0xC8, 0xCA, 0xCC, 0xCE,
    0xD0, 0xD2, 0xD4, 0xD6, 0xD8, 0xDA, 0xDC, 0xDE, 0xE0, 0xE2, 0xE4, 0xE6, 0xE8, 0xEA, 0xEC, 0xEE,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};

struct Lzhuf {
  // The F - 1 extra bytes mirror the window start (see the encoder loop). This lets comparisons
  // near N - 1 read on without wrapping.
  unsigned char text_buf[N + F - 1] = {};
  // The lson, rson and dad links form search trees of window positions. rson[N + 1 + c] roots the
  // tree for strings that begin with byte c, which is why rson has 256 extra slots.
  int match_position = 0, match_length = 0, lson[N + 1] = {}, rson[N + 257] = {}, dad[N + 1] = {};
  unsigned freq[T + 1] = {};
  // Leaves sit at index T + symbol. son[j] names the left one of two adjacent children, so one
  // prnt entry serves both.
  int prnt[T + N_CHAR] = {};
  int son[T] = {};
  std::vector<uint8_t> out;
  int putlen = 0;
  uint32_t putbuf = 0;
  int maxLen = 0;

  void InitTree() {
    for (int i = N + 1; i <= N + 256; i++) rson[i] = NIL;
    for (int i = 0; i < N; i++) dad[i] = NIL;
  }
  // Descends the tree for key[0], comparing up to F bytes at each node. It keeps the longest
  // match, with ties going to the nearer one, as distance minus one. For example, r = 10 and p = 5
  // give match_position 4.
  void InsertNode(int r) {
    int i, p, cmp = 1;
    unsigned char* key = &text_buf[r];
    unsigned c;
    p = N + 1 + key[0];
    rson[r] = lson[r] = NIL;
    match_length = 0;
    for (;;) {
      if (cmp >= 0) {
        if (rson[p] != NIL) p = rson[p];
        else { rson[p] = r; dad[r] = p; return; }
      } else {
        if (lson[p] != NIL) p = lson[p];
        else { lson[p] = r; dad[r] = p; return; }
      }
      for (i = 1; i < F; i++)
        if ((cmp = key[i] - text_buf[p + i]) != 0) break;
      if (i > THRESHOLD) {
        if (i > match_length) {
          match_position = ((r - p) & (N - 1)) - 1;
          if ((match_length = i) >= F) break;
        }
        if (i == match_length) {
          if ((c = ((r - p) & (N - 1)) - 1) < (unsigned)match_position) match_position = c;
        }
      }
    }
    // An F-byte match means node p holds the same string, but older. Node r takes p's place and
    // links, and p leaves the tree.
    dad[r] = dad[p]; lson[r] = lson[p]; rson[r] = rson[p];
    dad[lson[p]] = r; dad[rson[p]] = r;
    if (rson[dad[p]] == p) rson[dad[p]] = r; else lson[dad[p]] = r;
    dad[p] = NIL;
  }
  // A node with two children is replaced by the rightmost node of its left subtree, which keeps
  // the tree in order.
  void DeleteNode(int p) {
    int q;
    if (dad[p] == NIL) return;
    if (rson[p] == NIL) q = lson[p];
    else if (lson[p] == NIL) q = rson[p];
    else {
      q = lson[p];
      if (rson[q] != NIL) {
        do { q = rson[q]; } while (rson[q] != NIL);
        rson[dad[q]] = lson[q]; dad[lson[q]] = dad[q];
        lson[q] = lson[p]; dad[lson[p]] = q;
      }
      rson[q] = rson[p]; dad[rson[p]] = q;
    }
    dad[q] = dad[p];
    if (rson[dad[p]] == p) rson[dad[p]] = q; else lson[dad[p]] = q;
    dad[p] = NIL;
  }
  // Bits of a code, most significant first.
  void putBits(int len, uint64_t code) {
    for (int b = len - 1; b >= 0; --b) {
      putbuf = (putbuf << 1) | ((code >> b) & 1);
      if (++putlen == 8) { out.push_back(static_cast<uint8_t>(putbuf)); putlen = 0; putbuf = 0; }
    }
  }
  // Every symbol starts with count 1. Internal nodes N_CHAR..R join adjacent pairs, so freq stays
  // ascending. freq[T] = 0xffff is a sentinel that stops the forward scan in update.
  void StartHuff() {
    int i, j;
    for (i = 0; i < N_CHAR; i++) { freq[i] = 1; son[i] = i + T; prnt[i + T] = i; }
    i = 0; j = N_CHAR;
    while (j <= R) { freq[j] = freq[i] + freq[i + 1]; son[j] = i; prnt[i] = prnt[i + 1] = j; i += 2; j++; }
    freq[T] = 0xffff; prnt[R] = 0;
  }
  // Moves the leaves to the front with counts halved and rounded up. It then rebuilds each
  // internal node by inserting the pair sum at its sorted place, and finally resets every parent
  // link.
  void reconst() {
    int i, j, k;
    unsigned f;
    j = 0;
    for (i = 0; i < T; i++)
      if (son[i] >= T) { freq[j] = (freq[i] + 1) / 2; son[j] = son[i]; j++; }
    for (i = 0, j = N_CHAR; j < T; i += 2, j++) {
      k = i + 1;
      f = freq[j] = freq[i] + freq[k];
      for (k = j - 1; f < freq[k]; k--) {}
      k++;
      std::memmove(&freq[k + 1], &freq[k], (j - k) * sizeof freq[0]);
      freq[k] = f;
      std::memmove(&son[k + 1], &son[k], (j - k) * sizeof son[0]);
      son[k] = i;
    }
    for (i = 0; i < T; i++)
      if ((k = son[i]) >= T) prnt[k] = i; else prnt[k] = prnt[k + 1] = i;
  }
  // Raises each count on the path from the symbol's leaf to the root. When a count passes its
  // right neighbour, the node swaps with the last node that holds a smaller count, so freq stays
  // ascending.
  void update(int c) {
    int i, j, l;
    unsigned k;
    if (freq[R] == MAX_FREQ) reconst();
    c = prnt[c + T];
    do {
      k = ++freq[c];
      if (k > freq[l = c + 1]) {
        while (k > freq[++l]) {}
        l--;
        freq[c] = freq[l]; freq[l] = k;
        i = son[c]; prnt[i] = l; if (i < T) prnt[i + 1] = l;
        j = son[l]; son[l] = i;
        prnt[j] = c; if (j < T) prnt[j + 1] = c;
        son[c] = j;
        c = l;
      }
    } while ((c = prnt[c]) != 0);
  }
  // Climbs from the leaf toward R, taking k & 1 as the side bit at each level, so the bit nearest
  // the leaf lands at bit 0. putBits writes the root-side bit first. maxLen records the longest
  // code, which can exceed 16 bits.
  void EncodeChar(unsigned c) {
    uint64_t code = 0;
    int j = 0, k = prnt[c + T];
    do {
      if (k & 1) code |= uint64_t{1} << j;
      j++;
    } while ((k = prnt[k]) != R);
    if (j > maxLen) maxLen = j;
    putBits(j, code);
    update(static_cast<int>(c));
  }
  // For example, c = 100 gives i = 1. The leading p_len[1] bits of p_code[1] are written, then 100
  // & 63 = 36 goes out as 100100.
  void EncodePosition(unsigned c) {
    unsigned i = c >> 6;
    putBits(p_len[i], p_code[i] >> (8 - p_len[i]));
    putBits(6, c & 0x3f);
  }
};

}  // namespace

std::vector<uint8_t> lzhufEncode(const std::vector<uint8_t>& input, int* maxCodeLength) {
  // The Lzhuf state holds several arrays of thousands of ints, so it lives on the heap.
  auto z = std::make_unique<Lzhuf>();
  Lzhuf& h = *z;
  size_t in = 0;
  auto getc = [&]() -> int { return in < input.size() ? input[in++] : -1; };
  if (input.empty()) return {};
  int i, c, len, r, s, last_match_length;
  h.StartHuff();
  h.InitTree();
  s = 0;
  // The first F input bytes sit at the window end, and the N - F spaces before them act as earlier
  // text that matches can point into.
  r = N - F;
  for (i = s; i < r; i++) h.text_buf[i] = ' ';
  for (len = 0; len < F && (c = getc()) != -1; len++) h.text_buf[r + len] = static_cast<unsigned char>(c);
  // These positions are inserted so that input beginning with spaces can match the filled history
  // at once.
  for (i = 1; i <= F; i++) h.InsertNode(r - i);
  h.InsertNode(r);
  do {
    // Near the end, fewer than match_length bytes remain, so len caps the length.
    if (h.match_length > len) h.match_length = len;
    // Matches of THRESHOLD bytes or fewer are sent as one literal, and the window then advances by
    // one byte.
    if (h.match_length <= THRESHOLD) {
      h.match_length = 1;
      h.EncodeChar(h.text_buf[r]);
    } else {
      h.EncodeChar(255 - THRESHOLD + h.match_length);
      h.EncodePosition(h.match_position);
    }
    last_match_length = h.match_length;
    for (i = 0; i < last_match_length && (c = getc()) != -1; i++) {
      h.DeleteNode(s);
      h.text_buf[s] = static_cast<unsigned char>(c);
      // The first F - 1 window bytes are copied past N, into the mirror used by InsertNode's
      // comparisons.
      if (s < F - 1) h.text_buf[s + N] = static_cast<unsigned char>(c);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      h.InsertNode(r);
    }
    // Once input runs out, the window still advances over the coded bytes. len shrinks to 0, and
    // positions with no lookahead left are not inserted.
    while (i++ < last_match_length) {
      h.DeleteNode(s);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (--len) h.InsertNode(r);
    }
  } while (len > 0);
  if (h.putlen) h.out.push_back(static_cast<uint8_t>(h.putbuf << (8 - h.putlen)));
  if (maxCodeLength) *maxCodeLength = h.maxLen;
  return h.out;
}

// Byte 0 is the flag, 0x40 for compressed or 0x80 for stored. Each group of up to 16 items follows
// a 16-bit big-endian control word. From its top bit down, each bit marks an item as a literal (0)
// or a copy or run (1). When the output passes n, the input is stored after the flag instead, so
// the result is at most n + 1 bytes.
std::vector<uint8_t> lzrw1khCompress(const uint8_t* src, uint32_t n) {
  std::vector<uint8_t> dst(n + 64);
  // Holds the last position seen for each 12-bit hash; -1 means the slot is empty.
  std::vector<int> hash(4096, -1);
  dst[0] = 0x40;
  // ctrlPos is the reserved slot of the current control word. out starts at 3, just past the flag
  // and the first slot.
  uint32_t ctrlPos = 1, out = 3, items = 0, ctrl = 0, x = 0;
  auto put16 = [&](uint32_t at, uint32_t v) { dst[at] = (v >> 8) & 0xff; dst[at + 1] = v & 0xff; };
  // out <= n stops coding as soon as the output is longer than the input, because that block will
  // be stored anyway.
  while (x < n && out <= n) {
    if (items == 16) { put16(ctrlPos, ctrl); ctrlPos = out; out += 2; items = 0; }
    uint32_t r = 1;
    while (x + r < n && r < 4095 && src[x + r] == src[x]) r++;
    // A run of 16 or more bytes becomes the 4 bytes 00, length - 16 in big-endian, then the byte.
    // For example, 20 'a' gives 00 00 04 'a'.
    if (r >= 16) {
      dst[out] = 0; put16(out + 1, r - 16); dst[out + 3] = src[x];
      out += 4; x += r; ctrl = (ctrl << 1) | 1; items++;
      continue;
    }
    // Bytes past the end hash as 0, so the last two positions still get a hash.
    auto at = [&](uint32_t i) -> uint32_t { return i < n ? src[i] : 0; };
    uint32_t h = (((((at(x) * 16) ^ at(x + 1)) * 16 ^ at(x + 2)) * 40543u) >> 4) % 4096;
    int p = hash[h];
    hash[h] = static_cast<int>(x);
    uint32_t len = 0;
    // The candidate must be under 4096 bytes back, which keeps the offset within 12 bits. Matches
    // stop at 18 bytes, so length - 3 fits in 4 bits.
    if (p != -1 && x - p < 4096)
      while (len < 18 && x + len < n && src[x + len] == src[p + len]) len++;
    if (len >= 3) {
      // Offset 1 with length 14 gives 1 * 16 + 11 = 0x001B, as in the 15-byte 'a' block.
      put16(out, (x - p) * 16 + len - 3); out += 2; x += len; ctrl = (ctrl << 1) | 1;
    } else {
      dst[out++] = src[x]; x++; ctrl <<= 1;
    }
    items++;
  }
  // Unused item bits of the last control word end up as low zeros. Empty input leaves out = 3 > 0,
  // so the block becomes the single stored byte 0x80.
  put16(ctrlPos, (ctrl << (16 - items)) & 0xffff);
  if (out > n) {
    dst[0] = 0x80;
    std::memcpy(&dst[1], src, n);
    out = n + 1;
  }
  dst.resize(out);
  return dst;
}

}  // namespace velmar::reference
