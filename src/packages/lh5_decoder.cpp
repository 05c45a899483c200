/*
 * Expands an lh5 stream into a ByteOutput and returns the zlib CRC-32 of what it wrote. BitReader
 * supplies bits, most significant first, from at most the compressed length. Decoder reads each
 * block header (T lengths, then C, then P) into three HuffmanTable objects and decodes literals
 * and matches into a buffer that keeps the last kDicSize bytes as match history. flush sends
 * output and updates the CRC whenever the buffer passes kOutKeep + kOutSpan, and once at the end.
 */
#include "packages/lh5_decoder.h"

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

constexpr std::size_t kInChunk = 1 << 16;
constexpr int kOutKeep = kDicSize;
constexpr int kOutSpan = 1 << 17;
// A match may copy 8 bytes at a time past its end.
constexpr int kOutBuf = kOutKeep + kOutSpan + kMaxMatch + 16;

[[noreturn]] void damaged() { throw Lh5Error("Tamanho inválido Descompactação"); }
[[noreturn]] void badTable() { throw Lh5Error("Tabela inválida Descompactação"); }

class BitReader {
 public:
  BitReader(ByteInput& in, std::int64_t length) : in_(in), remaining_(length) {
    buf_.resize(kInChunk + 8);
  }

  // The next 16 bits, without consuming them.
  std::uint32_t peek16() {
    if (count_ < 16) refill();
    return static_cast<std::uint32_t>(acc_ >> 48);
  }
  void skip(int n) {
    acc_ <<= n;
    count_ -= n;
  }
  std::uint32_t get(int n) {
    if (n == 0) return 0;
    if (count_ < n) refill();
    const auto v = static_cast<std::uint32_t>(acc_ >> (64 - n));
    skip(n);
    return v;
  }
  // Bits consumed beyond the end of the real data mean a truncated stream.
  void checkNotOverrun() const {
    // Each pad byte added 8 zero bits. If fewer bits remain than were padded, some pad was
    // consumed: with 2 pad bytes (16 bits) and 10 bits left, 6 zero bits were read as data.
    if (static_cast<std::int64_t>(padBytes_) * 8 > count_) damaged();
  }

 private:
  void refill() {
    if (end_ - pos_ >= 8) {
      // Whole bytes up to 56 bits in one load.
      std::uint64_t v;
      std::memcpy(&v, buf_.data() + pos_, 8);
      // The byte swap puts the first byte into the top bits on a little-endian host.
      v = __builtin_bswap64(v);
      acc_ |= v >> count_;
      // Only whole bytes that fit are consumed: with count_ 20, (63 - 20) >> 3 is 5 bytes, and 20
      // | 56 gives 60, which is 20 + 40.
      pos_ += static_cast<std::size_t>((63 - count_) >> 3);
      count_ |= 56;
      return;
    }
    while (count_ <= 56) {
      if (pos_ == end_) loadChunk();
      if (pos_ == end_) {
        // Past the end: zeros, so the last code can still be peeked at.
        if (++padBytes_ > 16) damaged();
        count_ += 8;
        continue;
      }
      acc_ |= static_cast<std::uint64_t>(buf_[pos_++]) << (56 - count_);
      count_ += 8;
    }
  }
  void loadChunk() {
    // remaining_ keeps reads within the compressed length. A read of 0 bytes ends the input early,
    // and the pad check catches any use of bits past that point.
    if (remaining_ <= 0) return;
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(remaining_, kInChunk));
    const std::size_t got = in_.read(buf_.data(), want);
    if (got == 0) {
      remaining_ = 0;
      return;
    }
    remaining_ -= static_cast<std::int64_t>(got);
    pos_ = 0;
    end_ = got;
  }

  ByteInput& in_;
  std::int64_t remaining_;
  std::vector<std::uint8_t> buf_;
  std::size_t pos_ = 0, end_ = 0;
  std::uint64_t acc_ = 0;
  int count_ = 0;
  int padBytes_ = 0;
};

// Canonical Huffman decoding: a direct table for short codes and a search by
// length for the rare long ones. A table can also hold one symbol coded in
// zero bits.
template <int N, int TableBits>
class HuffmanTable {
 public:
  void setSingle(int symbol) {
    if (symbol >= N) badTable();
    single_ = symbol;
  }
  void build(const std::uint8_t* len) {
    single_ = -1;
    std::array<int, kMaxCodeLength + 1> count{};
    // Length 0 marks an unused symbol, and its count is dropped.
    for (int i = 0; i < N; ++i) count[len[i]]++;
    count[0] = 0;
    std::uint32_t code = 0;
    int offset = 0;
    for (int l = 1; l <= kMaxCodeLength; ++l) {
      first_[l] = code;
      count_[l] = count[l];
      offset_[l] = offset;
      // Canonical codes: each length starts where the previous one ended, doubled. Lengths {1, 1}
      // give first codes 0 and 2 at lengths 1 and 2, and after kMaxCodeLength steps code reaches
      // exactly 2^(kMaxCodeLength + 1). An incomplete or oversubscribed set, or all zeros, misses
      // that value.
      code = (code + static_cast<std::uint32_t>(count[l])) << 1;
      offset += count[l];
    }
    // Only complete codes are valid.
    if (code != (1u << (kMaxCodeLength + 1))) badTable();
    std::array<int, kMaxCodeLength + 1> next{};
    for (int l = 1; l <= kMaxCodeLength; ++l) next[l] = offset_[l];
    for (int i = 0; i < N; ++i)
      if (len[i]) sorted_[next[len[i]]++] = static_cast<std::uint16_t>(i);
    std::fill(table_.begin(), table_.end(), 0);
    for (int l = 1; l <= TableBits; ++l) {
      for (int k = 0; k < count_[l]; ++k) {
        const std::uint32_t c = first_[l] + static_cast<std::uint32_t>(k);
        // An entry packs symbol << 5 with the code length, so 0 marks a code longer than
        // TableBits. A code of length l fills 2^(TableBits - l) slots: with TableBits 8, length 3
        // and code 5, slots 160 to 191.
        const std::uint16_t entry = static_cast<std::uint16_t>((sorted_[offset_[l] + k] << 5) | l);
        const std::uint32_t lo = c << (TableBits - l), hi = (c + 1) << (TableBits - l);
        for (std::uint32_t j = lo; j < hi; ++j) table_[j] = entry;
      }
    }
  }
  int decode(BitReader& bits) const {
    if (single_ >= 0) return single_;
    const std::uint32_t v = bits.peek16();
    const std::uint16_t e = table_[v >> (16 - TableBits)];
    if (e) {
      bits.skip(e & 31);
      return e >> 5;
    }
    for (int l = TableBits + 1; l <= kMaxCodeLength; ++l) {
      const std::uint32_t c = v >> (16 - l);
      // The unsigned subtraction also rejects codes below first_[l], since these wrap to large
      // values.
      if (c - first_[l] < static_cast<std::uint32_t>(count_[l])) {
        bits.skip(l);
        return sorted_[offset_[l] + static_cast<int>(c - first_[l])];
      }
    }
    badTable();
  }

 private:
  int single_ = -1;
  std::array<std::uint16_t, 1 << TableBits> table_{};
  std::array<std::uint32_t, kMaxCodeLength + 1> first_{};
  std::array<int, kMaxCodeLength + 1> count_{};
  std::array<int, kMaxCodeLength + 1> offset_{};
  std::array<std::uint16_t, N> sorted_{};
};

class Decoder {
 public:
  Decoder(ByteInput& in, std::int64_t compressedLength, std::int64_t length, ByteOutput& out)
      : bits_(in, compressedLength), remaining_(length), out_(out) {
    buf_.reset(new std::uint8_t[kOutBuf]);
  }

  std::uint32_t run() {
    std::uint8_t* const base = buf_.get();
    while (remaining_ > 0) {
      if (blockLeft_ == 0) readBlockHeader();
      --blockLeft_;
      const int c = cTable_.decode(bits_);
      if (c < 256) {
        base[op_++] = static_cast<std::uint8_t>(c);
        --remaining_;
      } else {
        // Codes from 256 up are match lengths offset by kThreshold.
        int len = c - 256 + kThreshold;
        int j = pTable_.decode(bits_);
        // Position codes 0 and 1 are literal. Above that, code j means 2^(j - 1) plus j - 1 extra
        // bits: j 4 with extra bits 5 gives 13, so a distance of 14.
        if (j > 1) j = (1 << (j - 1)) + static_cast<int>(bits_.get(j - 1));
        const int distance = j + 1;
        // Before the first flush op_ is all there is; later it keeps a window.
        if (distance > op_) damaged();
        // A match is clipped so that the output never exceeds length.
        if (len > remaining_) len = static_cast<int>(remaining_);
        std::uint8_t* dst = base + op_;
        const std::uint8_t* src = dst - distance;
        if (distance >= 8) {
          // With a distance of 8 or more, each 8-byte copy reads only bytes already written. It
          // may write up to 7 bytes past len into the buffer's slack.
          for (int k = 0; k < len; k += 8) std::memcpy(dst + k, src + k, 8);
        } else {
          // Shorter distances copy byte by byte, so an overlapping match repeats its pattern: a
          // distance of 1 repeats one byte len times.
          for (int k = 0; k < len; ++k) dst[k] = src[k];
        }
        op_ += len;
        remaining_ -= len;
      }
      if (op_ >= kOutKeep + kOutSpan) flush(true);
    }
    bits_.checkNotOverrun();
    flush(false);
    return crc_;
  }

 private:
  void flush(bool keepHistory) {
    const int n = op_ - flushed_;
    if (n > 0) {
      crc_ = static_cast<std::uint32_t>(crc32(crc_, buf_.get() + flushed_, static_cast<uInt>(n)));
      out_.write(buf_.get() + flushed_, static_cast<std::size_t>(n));
    }
    flushed_ = op_;
    if (keepHistory) {
      // The last kOutKeep bytes move to the front as match history, so distances up to kDicSize
      // stay valid across flushes.
      std::memmove(buf_.get(), buf_.get() + op_ - kOutKeep, kOutKeep);
      op_ = flushed_ = kOutKeep;
    }
  }

  // Reads the code lengths of the T or P code.
  void readPtLen(std::uint8_t* len, int nn, int nbit, int special) {
    // A count of 0 means the whole code is one symbol, read from the next nbit bits.
    const int n = static_cast<int>(bits_.get(nbit));
    std::fill(len, len + nn, 0);
    if (n == 0) {
      const int c = static_cast<int>(bits_.get(nbit));
      if (nn == NT) tTable_.setSingle(c);
      else pTable_.setSingle(c);
      return;
    }
    if (n > nn) badTable();
    int i = 0;
    while (i < n) {
      // Lengths 0 to 6 take 3 bits. The value 7 is extended by one for each following 1 bit, up to
      // a 0: "111" "11" "0" gives 9 in 6 bits, which is 9 - 3 as skipped below.
      int c = static_cast<int>(bits_.peek16() >> 13);
      if (c == 7) {
        std::uint32_t mask = 1u << 12;
        const std::uint32_t v = bits_.peek16();
        while (mask & v) {
          mask >>= 1;
          ++c;
        }
        if (c > kMaxCodeLength) badTable();
      }
      bits_.skip(c < 7 ? 3 : c - 3);
      len[i++] = static_cast<std::uint8_t>(c);
      // At position special, a 2-bit count of extra zero lengths follows.
      if (i == special) {
        int zeros = static_cast<int>(bits_.get(2));
        if (i + zeros > nn) badTable();
        while (zeros-- > 0) len[i++] = 0;
      }
    }
    // nn tells which table these lengths belong to.
    if (nn == NT) tTable_.build(len);
    else pTable_.build(len);
  }

  void readCLen() {
    std::array<std::uint8_t, NC> len{};
    const int n = static_cast<int>(bits_.get(CBIT));
    if (n == 0) {
      cTable_.setSingle(static_cast<int>(bits_.get(CBIT)));
      return;
    }
    if (n > NC) badTable();
    int i = 0;
    while (i < n) {
      int c = tTable_.decode(bits_);
      if (c <= 2) {
        // T symbol 0 is one zero length, 1 is 3 plus a 4-bit count of zeros, and 2 is 20 plus a
        // CBIT count of zeros: symbol 1 with bits 5 gives 8 zeros. Other symbols are a length of c
        // - 2.
        int run = c == 0 ? 1 : c == 1 ? static_cast<int>(bits_.get(4)) + 3 : static_cast<int>(bits_.get(CBIT)) + 20;
        if (i + run > n) badTable();
        while (run-- > 0) len[i++] = 0;
      } else {
        len[i++] = static_cast<std::uint8_t>(c - 2);
      }
    }
    cTable_.build(len.data());
  }

  void readBlockHeader() {
    // The block's code count; decoding reads a new header when it runs out, and a count of zero is
    // refused.
    blockLeft_ = static_cast<int>(bits_.get(16));
    if (blockLeft_ == 0) damaged();
    std::array<std::uint8_t, NT> tLen{};
    readPtLen(tLen.data(), NT, TBIT, kTSpecial);
    readCLen();
    std::array<std::uint8_t, NP> pLen{};
    readPtLen(pLen.data(), NP, PBIT, -1);
    bits_.checkNotOverrun();
  }

  BitReader bits_;
  std::int64_t remaining_;
  ByteOutput& out_;
  std::unique_ptr<std::uint8_t[]> buf_;
  int op_ = 0, flushed_ = 0;
  int blockLeft_ = 0;
  // Starts from zlib's initial CRC value, so the running CRC over all flushes equals the CRC of
  // the whole output.
  std::uint32_t crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  HuffmanTable<NC, 12> cTable_;
  HuffmanTable<NP, 8> pTable_;
  HuffmanTable<NT, 8> tTable_;
};

}  // namespace

std::uint32_t lh5Decode(ByteInput& in, std::int64_t compressedLength, std::int64_t length,
                        ByteOutput& out) {
  // Negative lengths are refused before any reading starts.
  if (length < 0 || compressedLength < 0) throw Lh5Error("Tamanho inválido Descompactação");
  auto decoder = std::make_unique<Decoder>(in, compressedLength, length, out);
  return decoder->run();
}

}  // namespace velmar
