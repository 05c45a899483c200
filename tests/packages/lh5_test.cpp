// The lh5 coder: our streams decode with Debian's lhasa library, and our
// decoder expands them back and rejects damage.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <lha_decoder.h>
}

#include "packages/hk_stream_routines.h"
#include "packages/lh5_decoder.h"
#include "packages/lh5_encoder.h"

namespace velmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns the lh5 stream; the CRC that lh5Encode returns goes to crc when a pointer is given.
Bytes encode(const Bytes& data, std::uint32_t* crc = nullptr) {
  MemoryInput in(data);
  MemoryOutput out;
  const std::uint32_t c = lh5Encode(in, static_cast<std::int64_t>(data.size()), out);
  if (crc) *crc = c;
  return out.bytes();
}

// Passes both the stream size and the expected output length; damage is reported by lh5Decode
// throwing Lh5Error.
Bytes decode(const Bytes& stream, std::size_t length) {
  MemoryInput in(stream);
  MemoryOutput out;
  lh5Decode(in, static_cast<std::int64_t>(stream.size()), static_cast<std::int64_t>(length), out);
  return out.bytes();
}

// Read cursor over a byte vector for lhasa's read callback.
struct LhasaSource {
  const Bytes* data;
  std::size_t pos = 0;
};

// Copies at most the bytes left, so it returns 0 once the data is used up.
size_t lhasaRead(void* buf, size_t len, void* user) {
  auto* src = static_cast<LhasaSource*>(user);
  const std::size_t n = std::min(len, src->data->size() - src->pos);
  std::memcpy(buf, src->data->data() + src->pos, n);
  src->pos += n;
  return n;
}

// Decodes with lhasa as an independent check; the loop stops at the expected length or when lhasa
// yields nothing, and the result is cut to what was produced, so a short decode shows up as a
// mismatch.
Bytes lhasaDecode(const Bytes& stream, std::size_t length) {
  LhasaSource src{&stream};
  // A writable array, because lha_decoder_for_name takes a non-const char pointer.
  char name[] = "-lh5-";
  LHADecoder* decoder = lha_decoder_new(lha_decoder_for_name(name), lhasaRead, &src, length);
  Bytes out(length);
  std::size_t done = 0;
  while (done < length) {
    const std::size_t n = lha_decoder_read(decoder, out.data() + done, length - done);
    if (n == 0) break;
    done += n;
  }
  lha_decoder_free(decoder);
  out.resize(done);
  return out;
}

// Builds repetitive text that is the same for the same seed; the last word is cut so the size is
// exactly n.
Bytes textSample(std::size_t n, unsigned seed) {
  static const char* words[] = {"pacote ", "arquivo ", "de ", "transmissão ", "recepção ", "o ", "e ",
                                "servidor\r\n", "usuário ", "caixa ", "postal ", "1234 ", "grupo "};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < n) {
    // The modulus matches the 13 words in the list.
    const std::string w = words[rng() % 13];
    out.insert(out.end(), w.begin(), w.end());
  }
  out.resize(n);
  return out;
}

// Each byte is the low byte of one mt19937 output, so the data depends only on the seed.
Bytes randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

struct Sample {
  const char* name;
  Bytes data;
};

std::vector<Sample> samples() {
  Bytes longRuns(300000, 'x');
  // A 'y' every 997 bytes breaks the 300000 'x' bytes into long runs.
  for (std::size_t i = 0; i < longRuns.size(); i += 997) longRuns[i] = 'y';
  Bytes mixed = textSample(150000, 3);
  const Bytes noise = randomBytes(70000, 4);
  // The noise goes in at offset 50000, so this sample is 220000 bytes.
  mixed.insert(mixed.begin() + 50000, noise.begin(), noise.end());
  // Repeats just inside and just outside the 8192-byte window.
  Bytes window = randomBytes(8192, 5);
  const Bytes copy(window.begin(), window.end());
  window.insert(window.end(), copy.begin(), copy.end());
  window.push_back(1);
  window.insert(window.end(), copy.begin(), copy.end());
  return {
      {"empty", {}},
      {"one byte", {0x41}},
      {"three bytes", {1, 2, 3}},
      {"one symbol", Bytes(5000, 0)},
      {"two symbols", {'a', 'b', 'a', 'b'}},
      {"text", textSample(200000, 1)},
      {"random", randomBytes(100000, 2)},
      {"long runs", longRuns},
      {"mixed", mixed},
      {"window edges", window},
  };
}

TEST(Lh5, RoundTripsAndLhasaAgrees) {
  for (const auto& s : samples()) {
    SCOPED_TRACE(s.name);
    std::uint32_t crc = 0;
    const Bytes stream = encode(s.data, &crc);
    // The encoder's CRC must equal zlib's crc32 of the input.
    EXPECT_EQ(crc, crc32(0, s.data.data(), static_cast<uInt>(s.data.size())));
    EXPECT_EQ(decode(stream, s.data.size()), s.data);
    EXPECT_EQ(lhasaDecode(stream, s.data.size()), s.data);
  }
}

TEST(Lh5, CompressesRedundantData) {
  const Bytes text = textSample(200000, 7);
  // Text must shrink below a third of its size, and 1 MiB of zeros below 2000 bytes.
  EXPECT_LT(encode(text).size(), text.size() / 3);
  const Bytes zeros(1 << 20, 0);
  EXPECT_LT(encode(zeros).size(), 2000u);
}

TEST(Lh5, DamageIsDetectedNeverOverrun) {
  const Bytes text = textSample(60000, 9);
  const Bytes stream = encode(text);
  // Truncated streams cannot produce the announced length.
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, stream.size() / 2, stream.size() - 3}) {
    SCOPED_TRACE(cut);
    const Bytes part(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_THROW(decode(part, text.size()), Lh5Error);
  }
  // Flipped bits either raise or give other bytes, which the frame's CRC catches.
  std::mt19937 rng(11);
  for (int i = 0; i < 200; ++i) {
    Bytes bad = stream;
    // Flips one random bit in a copy of the stream.
    bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    try {
      const Bytes out = decode(bad, text.size());
      // Only the length is checked, because a wrong but full-length output is allowed here.
      EXPECT_EQ(out.size(), text.size());
    } catch (const Lh5Error&) {
    }
  }
}

TEST(Lh5Frame, CarriesLengthAndCrc) {
  const Bytes text = textSample(40000, 12);
  MemoryInput in(text);
  MemoryOutput frame;
  // The frame is a 4-byte little-endian length, the stream and a 4-byte little-endian CRC;
  // LHACompress returns the whole frame's size.
  const std::int64_t size = THKStreamRoutines::LHACompress(in, frame);
  ASSERT_EQ(size, static_cast<std::int64_t>(frame.bytes().size()));
  const Bytes& f = frame.bytes();
  EXPECT_EQ(f[0] | f[1] << 8 | f[2] << 16 | f[3] << 24, 40000);
  const std::uint32_t crc = crc32(0, text.data(), static_cast<uInt>(text.size()));
  EXPECT_EQ(static_cast<std::uint32_t>(f[size - 4] | f[size - 3] << 8 | f[size - 2] << 16) |
                static_cast<std::uint32_t>(f[size - 1]) << 24,
            crc);

  MemoryInput back(f);
  MemoryOutput out;
  EXPECT_EQ(THKStreamRoutines::LHAExpandEx(back, out, size), 40000);
  EXPECT_EQ(out.bytes(), text);

  struct Case {
    const char* name;
    Bytes frame;
    std::int64_t size;
    const char* message;
  };
  Bytes badCrc = f;
  badCrc[size - 1] ^= 1;
  Bytes negative = f;
  // Setting the top byte of the length to 0x80 makes it negative as a signed 32-bit value.
  negative[3] = 0x80;
  // "no crc" drops the last four bytes but still passes the full size; "tiny" is shorter than the
  // length field itself.
  const Case cases[] = {
      {"crc", badCrc, size, "Erro de CRC Descompactação"},
      {"no crc", Bytes(f.begin(), f.end() - 4), size, "Tamanho inválido Descompactação"},
      {"negative length", negative, size, "Tamanho inválido Descompactação"},
      {"tiny", Bytes(f.begin(), f.begin() + 3), 3, "Tamanho inválido Descompactação"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryInput bad(c.frame);
    MemoryOutput sink;
    try {
      THKStreamRoutines::LHAExpandEx(bad, sink, c.size);
      ADD_FAILURE() << "no error";
    } catch (const Lh5Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace velmar
