/*
 * Writes a whole input stream as a Blowfish CBC container (a 16-byte header, then ciphertext) and
 * reads such a container back. BLW_CBC_INIT must run first to fill the P-array and S-boxes; both
 * directions throw if it has not. CBC_l and CBC_r hold the chaining value between passes of
 * kPassSize bytes: cipherBlocks and decipherBlocks start from it and store the last ciphertext
 * block back, so the passes chain as one stream. Read and write errors go through fail, which
 * throws or calls OnError, and OnProgress fires after each pass while the counters are readable
 * through the accessors.
 */
#include "cipher/bfish_cbc.h"

#include <limits>
#include <vector>

#include "common/date_time.h"
#include "common/little_endian.h"

namespace velmar {
namespace {

// The two initial-vector masks: zero, since only our own packages are read.
constexpr std::uint32_t kMaskLeft = 0;
constexpr std::uint32_t kMaskRight = 0;
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kKeyLength = 56;

const char* const kTamanhoInvalido = "Descriptografia: Tamanho de dados de entrada inválido";

}  // namespace

T_BfishCBC::T_BfishCBC(Clock clock) : clock_(std::move(clock)) {
  // With no clock given, the initial vector is seeded from the current time.
  if (!clock_) clock_ = [] { return std::time(nullptr); };
}

void T_BfishCBC::BLW_CBC_INIT(std::string_view k) {
  // Only the first 56 characters are used; a shorter key is passed whole.
  T_BFish4B::InitBlowFish(k.substr(0, kKeyLength), v_P, v_S);
  keyed_ = true;
}

bool T_BfishCBC::fail(Failure kind, const std::string& text) {
  // The message is stored before any throw, so MsgErro() matches the exception text; returning
  // false lets callers write return fail(...).
  v_MsgErro = (kind == Failure::Read ? "Erro de leitura: " : "Erro de gravação: ") + text;
  if (!OnError) throw ECipherError(v_MsgErro);
  OnError(*this);
  return false;
}

// CBC in place: each 8-byte block is xored with the previous ciphertext block (the initial vector
// at first), then enciphered, and the result becomes the next chain value. Fewer than 8 trailing
// bytes are left untouched, and words are read and written little-endian.
void T_BfishCBC::cipherBlocks(std::uint8_t* data, std::size_t bytes) {
  std::uint32_t l = CBC_l, r = CBC_r;
  for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
    l ^= getLe32(data + i);
    r ^= getLe32(data + i + 4);
    T_BFish4B::BlowEncrypt(l, r, v_S, v_P);
    putLe32(data + i, l);
    putLe32(data + i + 4, r);
  }
  CBC_l = l;
  CBC_r = r;
}

// Plaintext is the deciphered block xored with the previous ciphertext block. Because the buffer
// is overwritten in place, each block's ciphertext words are kept before the store so they can
// chain into the next block.
void T_BfishCBC::decipherBlocks(std::uint8_t* data, std::size_t bytes) {
  std::uint32_t cl = CBC_l, cr = CBC_r;
  std::size_t i = 0;
  // Blocks decipher independently; two at a time keep the processor busy.
  for (; i + 16 <= bytes; i += 16) {
    const std::uint32_t al = getLe32(data + i), ar = getLe32(data + i + 4);
    const std::uint32_t bl = getLe32(data + i + 8), br = getLe32(data + i + 12);
    std::uint32_t l1 = al, r1 = ar, l2 = bl, r2 = br;
    T_BFish4B::BlowDecrypt2(l1, r1, l2, r2, v_S, v_P);
    putLe32(data + i, l1 ^ cl);
    putLe32(data + i + 4, r1 ^ cr);
    // The second block chains on the first block's ciphertext, saved in al and ar before that
    // block was overwritten.
    putLe32(data + i + 8, l2 ^ al);
    putLe32(data + i + 12, r2 ^ ar);
    cl = bl;
    cr = br;
  }
  for (; i + 8 <= bytes; i += 8) {
    const std::uint32_t sl = getLe32(data + i), sr = getLe32(data + i + 4);
    std::uint32_t l = sl, r = sr;
    T_BFish4B::BlowDecrypt(l, r, v_S, v_P);
    putLe32(data + i, l ^ cl);
    putLe32(data + i + 4, r ^ cr);
    cl = sl;
    cr = sr;
  }
  CBC_l = cl;
  CBC_r = cr;
}

// Example with kPassSize 32768 and length 70000: tail = 4464, which is a multiple of 8, so pad = 8
// and there are 3 passes; the last pass reads 4464 bytes and writes 4472. With length 13: tail 13,
// pad 3, one pass writing 16 bytes.
bool T_BfishCBC::BLW_CBC_CRYPT(ByteInput& in, ByteOutput& out, std::int64_t v_InfoInit) {
  v_MsgErro.clear();
  NumRead = NumWritten = 0;
  if (!keyed_) throw ECipherError("Key must be not null!");
  std::int64_t length = 0;
  try {
    length = in.size();
    in.seek(0);
  } catch (const StreamReadError& e) {
    return fail(Failure::Read, e.what());
  }
  // The header keeps the length in 4 bytes that are read back as signed, so longer inputs are
  // refused.
  if (length > std::numeric_limits<std::int32_t>::max())
    throw ECipherError("Erro de leitura: dados de entrada maiores que 2 GiB");
  // The hint is cut to 32 bits and becomes the right word of the initial vector.
  const std::uint32_t hint = static_cast<std::uint32_t>(v_InfoInit != 0 ? v_InfoInit : length);
  CBC_l = dosDateTimeFromUnix(clock_()) ^ kMaskLeft;
  CBC_r = hint ^ kMaskRight;
  const std::size_t tail = static_cast<std::size_t>(length % kPassSize);
  const auto pad = static_cast<std::uint16_t>(8 - tail % 8);

  std::uint8_t header[kHeaderSize];
  putLe32(header, CBC_l);
  putLe32(header + 4, CBC_r);
  putLe16(header + 8, kVersao);
  putLe32(header + 10, static_cast<std::uint32_t>(length));
  putLe16(header + 14, pad);
  // Holds one pass plus room for up to 8 padding bytes.
  std::vector<std::uint8_t> buf(kPassSize + 8);
  // When the length is a multiple of kPassSize, the last pass reads no bytes and writes only the 8
  // padding bytes.
  v_Passes = static_cast<int>(length / static_cast<std::int64_t>(kPassSize)) + 1;
  try {
    out.write(header, kHeaderSize);
  } catch (const StreamWriteError& e) {
    return fail(Failure::Write, e.what());
  }
  // v_Counter is a member, so OnProgress can read the current pass through iPasse().
  for (v_Counter = 1; v_Counter <= v_Passes; ++v_Counter) {
    const bool last = v_Counter == v_Passes;
    const std::size_t n = last ? tail : kPassSize;
    try {
      in.readExact(buf.data(), n);
    } catch (const StreamReadError& e) {
      return fail(Failure::Read, e.what());
    }
    NumRead += static_cast<std::int64_t>(n);
    std::size_t total = n;
    if (last) {
      // The padding bytes are zeros.
      std::fill(buf.begin() + static_cast<std::ptrdiff_t>(n), buf.begin() + static_cast<std::ptrdiff_t>(n + pad), 0);
      total = n + pad;
    }
    // A pad that makes a block of its own stays in the clear.
    cipherBlocks(buf.data(), last && pad == 8 ? n : total);
    try {
      out.write(buf.data(), total);
    } catch (const StreamWriteError& e) {
      return fail(Failure::Write, e.what());
    }
    NumWritten += static_cast<std::int64_t>(total);
    if (OnProgress) OnProgress(*this);
  }
  return true;
}

// Reads the header at the input's position, checks it, seeds the chain from its initial vector and
// deciphers P + D bytes in passes to the output's start. The caller gets P through
// v_OutputOrigSize.
bool T_BfishCBC::BLW_CBC_DECRYPT(ByteInput& in, ByteOutput& out, std::int64_t& v_OutputOrigSize,
                                 std::int64_t& v_InfoInit) {
  v_MsgErro.clear();
  NumRead = NumWritten = 0;
  if (!keyed_) throw ECipherError("Key must be not null!");
  std::uint8_t header[kHeaderSize];
  std::int64_t available = 0;
  try {
    // A short header raises ECipherError, which the catch clauses below do not take.
    if (in.read(header, kHeaderSize) != kHeaderSize) throw ECipherError(kTamanhoInvalido);
    // Bytes left after the header, used to reject a truncated body.
    available = in.size() - in.position();
    out.seek(0);
  } catch (const StreamReadError& e) {
    return fail(Failure::Read, e.what());
  } catch (const StreamWriteError& e) {
    return fail(Failure::Write, e.what());
  }
  if (getLe16(header + 8) != kVersao) throw ECipherError("Dado encriptado não compatível com esta versão");
  const auto length = static_cast<std::int32_t>(getLe32(header + 10));
  const int pad = getLe16(header + 14);
  const std::int64_t total = static_cast<std::int64_t>(length) + pad;
  // Example: length 13 and pad 3 give total 16, which is accepted; a pad of 0 or 9, or a total
  // that is not a multiple of 8, is refused.
  if (length < 0 || pad < 1 || pad > 8 || total % 8 != 0 || total > available)
    throw ECipherError(kTamanhoInvalido);
  CBC_l = getLe32(header);
  CBC_r = getLe32(header + 4);
  v_OutputOrigSize = length;
  // The size hint comes back from the initial vector's right word.
  v_InfoInit = static_cast<std::int64_t>(CBC_r ^ kMaskRight);

  std::vector<std::uint8_t> buf(kPassSize);
  // Example: a total of 32768 gives 2 passes, and the second reads no bytes.
  v_Passes = static_cast<int>(total / static_cast<std::int64_t>(kPassSize)) + 1;
  std::int64_t remaining = total;
  for (v_Counter = 1; v_Counter <= v_Passes; ++v_Counter) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(remaining, kPassSize));
    try {
      in.readExact(buf.data(), n);
    } catch (const StreamReadError& e) {
      return fail(Failure::Read, e.what());
    }
    NumRead += static_cast<std::int64_t>(n);
    remaining -= static_cast<std::int64_t>(n);
    decipherBlocks(buf.data(), n);
    try {
      out.write(buf.data(), n);
    } catch (const StreamWriteError& e) {
      return fail(Failure::Write, e.what());
    }
    NumWritten += static_cast<std::int64_t>(n);
    if (OnProgress) OnProgress(*this);
  }
  return true;
}

}  // namespace velmar
