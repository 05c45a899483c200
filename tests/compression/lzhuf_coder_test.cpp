/*
 * Tests the TLZH LZHUF coder against a reference encoder, its own decoder and lhasa. pack and
 * unpack drive the coder through callbacks: a reader that fills up to cap bytes and returns how
 * many, with 0 at the end, and a writer that appends the output. lhasaDecode wraps the body in a
 * minimal one-member archive so that an independent decoder can read it.
 */
#include "compression/lzhuf_coder.h"

#include <gtest/gtest.h>
#include <lhasa.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "reference_coders.h"
#include "sample_inputs.h"

namespace velmar {
namespace {

std::vector<uint8_t> pack(const std::vector<uint8_t>& input) {
  TLZH lzh;
  size_t pos = 0;
  std::vector<uint8_t> out;
  const uint64_t n = lzh.LZHPack(
      [&](uint8_t* buf, size_t cap) {
        // Odd block sizes check that the coder does not depend on them.
        const size_t k = std::min({cap, input.size() - pos, size_t{7777}});
        if (k > 0) std::memcpy(buf, input.data() + pos, k);
        pos += k;
        return k;
      },
      [&](const uint8_t* d, size_t k) { out.insert(out.end(), d, d + k); });
  // LZHPack returns the number of input bytes it consumed.
  EXPECT_EQ(n, input.size());
  return out;
}

std::vector<uint8_t> unpack(const std::vector<uint8_t>& body, uint64_t size) {
  TLZH lzh;
  size_t pos = 0;
  std::vector<uint8_t> out;
  // The size passed first is the number of bytes to produce; the result is the number actually
  // produced.
  const uint64_t n = lzh.LZHUnpack(
      size,
      [&](uint8_t* buf, size_t cap) {
        // Reading in chunks of at most 1000 bytes checks that the decoder can stop and resume
        // across them.
        const size_t k = std::min({cap, body.size() - pos, size_t{1000}});
        if (k > 0) std::memcpy(buf, body.data() + pos, k);
        pos += k;
        return k;
      },
      [&](const uint8_t* d, size_t k) { out.insert(out.end(), d, d + k); });
  EXPECT_EQ(n, out.size());
  return out;
}

// Decodes an LZHUF body with lhasa, placed as the one member of an archive
// with a level-0 "-lh1-" header.
std::vector<uint8_t> lhasaDecode(const std::vector<uint8_t>& body, uint32_t size) {
  const std::string name = "member.bin";
  // Two placeholder bytes for the header length and checksum come first, then the method id.
  std::vector<uint8_t> header = {0, 0, '-', 'l', 'h', '1', '-'};
  auto le32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) header.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  le32(static_cast<uint32_t>(body.size()));
  le32(size);
  le32(0x00210000);  // DOS date 1980-01-01
  header.push_back(0x20);  // attribute
  header.push_back(0);     // header level
  header.push_back(static_cast<uint8_t>(name.size()));
  header.insert(header.end(), name.begin(), name.end());
  header.push_back(0);  // CRC-16, not checked when reading
  header.push_back(0);
  // The first byte counts the header bytes after the first two.
  header[0] = static_cast<uint8_t>(header.size() - 2);
  uint8_t sum = 0;
  // The second byte is the sum of those bytes, wrapping at 256.
  for (size_t i = 2; i < header.size(); ++i) sum = static_cast<uint8_t>(sum + header[i]);
  header[1] = sum;

  std::vector<uint8_t> archive = header;
  archive.insert(archive.end(), body.begin(), body.end());
  archive.push_back(0);  // end of archive
  // fmemopen lets lhasa read the archive from memory through a FILE.
  FILE* f = fmemopen(archive.data(), archive.size(), "rb");
  EXPECT_NE(f, nullptr);
  LHAInputStream* stream = lha_input_stream_from_FILE(f);
  LHAReader* reader = lha_reader_new(stream);
  std::vector<uint8_t> out;
  LHAFileHeader* member = lha_reader_next_file(reader);
  EXPECT_NE(member, nullptr);
  if (member != nullptr) {
    EXPECT_STREQ(member->compress_method, "-lh1-");
    uint8_t buf[4096];
    for (size_t n; (n = lha_reader_read(reader, buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
  }
  // Freed in reverse order of creation: reader, stream, then the FILE.
  lha_reader_free(reader);
  lha_input_stream_free(stream);
  std::fclose(f);
  return out;
}

struct Sample {
  const char* name;
  std::vector<uint8_t> bytes;
};

std::vector<Sample> samplesTable() {
  return {
      {"one byte", {'x'}},
      {"short text", samples::textLike(59, 1)},
      {"look-ahead plus one", samples::textLike(61, 2)},
      {"spaces like the dictionary", std::vector<uint8_t>(5000, ' ')},
      {"zeros like the look-ahead", std::vector<uint8_t>(9000, 0)},
      {"text", samples::textLike(300000, 3)},
      {"binary", samples::binaryLike(300000, 4)},
      // 200000 literals: the tree is rebuilt six times.
      {"random", samples::randomBytes(200000, 5)},
  };
}

TEST(LzhufCoder, SameBytesAsThePublishedCoder) {
  for (const auto& s : samplesTable()) {
    // The output must match the reference byte for byte, not merely decode to the same data.
    EXPECT_EQ(pack(s.bytes), reference::lzhufEncode(s.bytes)) << s.name;
  }
}

TEST(LzhufCoder, RoundTripAndIndependentDecoder) {
  for (const auto& s : samplesTable()) {
    const auto body = pack(s.bytes);
    EXPECT_EQ(unpack(body, s.bytes.size()), s.bytes) << s.name;
    EXPECT_EQ(lhasaDecode(body, static_cast<uint32_t>(s.bytes.size())), s.bytes) << s.name;
  }
}

TEST(LzhufCoder, CodesLongerThan16BitsAreWrittenWhole) {
  const auto input = samples::longCodeInput();
  int longest = 0;
  const auto published = reference::lzhufEncode(input, &longest);
  // The input must actually produce a code longer than 16 bits, or the test would prove nothing.
  ASSERT_GT(longest, 16);
  const auto body = pack(input);
  EXPECT_EQ(body, published);
  EXPECT_EQ(unpack(body, input.size()), input);
  EXPECT_EQ(lhasaDecode(body, static_cast<uint32_t>(input.size())), input);
}

TEST(LzhufCoder, EmptyInputWritesNothing) {
  EXPECT_TRUE(pack({}).empty());
  // Empty input gives an empty body, and asking for 0 bytes from it gives nothing.
  EXPECT_TRUE(unpack({}, 0).empty());
}

TEST(LzhufCoder, TruncatedOrDamagedCodeEndsShort) {
  const auto text = samples::textLike(50000, 8);
  const auto body = pack(text);
  // Cuts the body to nothing, to one byte, to half and to all but the last byte.
  for (const size_t keep : {size_t{0}, size_t{1}, body.size() / 2, body.size() - 1}) {
    const std::vector<uint8_t> cut(body.begin(), body.begin() + static_cast<ptrdiff_t>(keep));
    const auto out = unpack(cut, text.size());
    EXPECT_LT(out.size(), text.size()) << keep;
    // What was produced is a correct prefix.
    EXPECT_TRUE(std::equal(out.begin(), out.end(), text.begin())) << keep;
  }
  // Asking for more than the body holds stops at its end; asking for less
  // never gives more.
  EXPECT_LT(unpack(body, text.size() + 100).size(), text.size() + 100);
  const auto head = unpack(body, 1000);
  EXPECT_LE(head.size(), 1000u);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), text.begin()));
}

}  // namespace
}  // namespace velmar
