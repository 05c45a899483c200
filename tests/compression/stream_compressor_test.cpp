/*
 * Tests Tlzrw1, which compresses or expands a whole stream or file by either the Good method
 * (signature !HZL) or the Fast method (signature WRZL). Every stream begins with 8 bytes: the
 * signature, then the original size as a little-endian 32-bit value. In Fast streams, the blocks
 * that follow each start with a 16-bit little-endian length. The helpers point the component at
 * memory streams, check that the returned count equals the bytes written, and turn a thrown
 * ELzrw1Exception into its message for comparison.
 */
#include "compression/stream_compressor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../support/temp_folder.h"
#include "compression/compressor_exceptions.h"
#include "sample_inputs.h"

namespace velmar {
namespace {

using Bytes = std::vector<uint8_t>;

// Passing used reuses one component, so settings and callbacks set earlier carry into this run.
// Otherwise a fresh component is used.
Bytes compressed(const Bytes& input, TCompressMode mode, Tlzrw1* used = nullptr) {
  Tlzrw1 own;
  Tlzrw1& c = used ? *used : own;
  MemoryStream in(input);
  MemoryStream out;
  c.UseStream = true;
  c.InputStream = &in;
  c.OutputStream = &out;
  c.CompressMode = mode;
  const int64_t written = c.Compress();
  EXPECT_EQ(written, static_cast<int64_t>(out.bytes().size()));
  return out.take();
}

Bytes expanded(const Bytes& stream) {
  Tlzrw1 c;
  MemoryStream in(stream);
  MemoryStream out;
  c.UseStream = true;
  c.InputStream = &in;
  c.OutputStream = &out;
  const int64_t written = c.Decompress();
  EXPECT_EQ(written, static_cast<int64_t>(out.bytes().size()));
  return out.take();
}

// Returns the exception text, or "no error" when expansion succeeds.
std::string expandError(const Bytes& stream) {
  try {
    expanded(stream);
  } catch (const ELzrw1Exception& e) {
    return e.what();
  }
  return "no error";
}

// A negative size goes through uint32_t, so -5 is written as its two's-complement bytes.
Bytes header(const char* id, int32_t size) {
  Bytes h(id, id + 4);
  for (int i = 0; i < 4; ++i) h.push_back(static_cast<uint8_t>(static_cast<uint32_t>(size) >> (8 * i)));
  return h;
}

TEST(StreamCompressor, EmptyInputAndFullPieces) {
  // Good writes only the header. Fast adds one block of length 1 that holds the stored-empty flag
  // 0x80.
  EXPECT_EQ(compressed({}, TCompressMode::Good), header("!HZL", 0));
  Bytes fastEmpty = header("WRZL", 0);
  fastEmpty.insert(fastEmpty.end(), {0x01, 0x00, 0x80});
  EXPECT_EQ(compressed({}, TCompressMode::Fast), fastEmpty);

  // Exactly one piece: its block, then the stored empty piece.
  const Bytes zeros(32768, 0);
  // 32768 bytes fill exactly one piece, so a stored empty block still follows the first block.
  const Bytes out = compressed(zeros, TCompressMode::Fast);
  ASSERT_GE(out.size(), 13u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), header("WRZL", 32768));
  // The block length is little-endian in bytes 8 and 9.
  const size_t first = out[8] | out[9] << 8;
  ASSERT_EQ(out.size(), 10 + first + 3);
  EXPECT_EQ(Bytes(out.end() - 3, out.end()), (Bytes{0x01, 0x00, 0x80}));
}

TEST(StreamCompressor, RoundTripsInBothMethods) {
  const std::vector<Bytes> inputs = {
      {},
      {42},
      samples::textLike(32767, 1),
      samples::textLike(32769, 2),
      samples::binaryLike(100000, 3),
      samples::randomBytes(70000, 4),
      Bytes(65536, 0xAA),
  };
  Tlzrw1 reused;  // one component for many runs, as the packet codec does
  for (const auto& input : inputs) {
    for (const auto mode : {TCompressMode::Good, TCompressMode::Fast}) {
      const Bytes stream = compressed(input, mode, &reused);
      EXPECT_EQ(std::string(stream.begin(), stream.begin() + 4), mode == TCompressMode::Good ? "!HZL" : "WRZL");
      EXPECT_EQ(expanded(stream), input) << input.size();
    }
  }
}

TEST(StreamCompressor, DamagedStreams) {
  const std::string fastSize = "Lzrw1 (decompressão LZRW1/KH) : Tamanhos original and comprimido não conferem !";
  const std::string goodSize = "Lzrw1 (LZH decompressão) : Tamanhos original e comprimido não conferem !";
  const std::string readError = "(cmp/dsc) : Erro lendo stream de entrada !";
  const Bytes text = samples::textLike(40000, 5);
  const Bytes good = compressed(text, TCompressMode::Good);
  const Bytes fast = compressed(text, TCompressMode::Fast);
  // Overwrites the size field in bytes 4 to 7.
  auto withSize = [](Bytes s, int32_t size) {
    for (int i = 0; i < 4; ++i) s[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(size) >> (8 * i));
    return s;
  };
  auto cut = [](const Bytes& s, size_t n) { return Bytes(s.begin(), s.begin() + static_cast<ptrdiff_t>(n)); };
  // Read little-endian, 0x03, 0x80 gives 0x8003 = 32771 bytes, two more than a stored 32768-byte
  // piece of 32769.
  Bytes longBlock = header("WRZL", 40000);
  longBlock.insert(longBlock.end(), {0x03, 0x80});  // block length above a stored piece

  EXPECT_EQ(expandError({'P', 'K', 3, 4, 0, 0, 0, 0}), "Lzrw1 descompressão : Stream de entrada não contém header válido !");
  // Input shorter than the 8 header bytes is a read error.
  EXPECT_EQ(expandError({'W', 'R'}), readError);
  EXPECT_EQ(expandError(cut(good, 6)), readError);
  // For Good streams, an announced size that differs from the output in either direction, or a
  // negative size, or a body cut in half all end as the size error.
  EXPECT_EQ(expandError(withSize(good, 39999)), goodSize);
  EXPECT_EQ(expandError(withSize(good, 40001)), goodSize);
  EXPECT_EQ(expandError(withSize(good, -5)), goodSize);
  EXPECT_EQ(expandError(cut(good, good.size() / 2)), goodSize);
  EXPECT_EQ(expandError(withSize(fast, 39999)), fastSize);
  EXPECT_EQ(expandError(withSize(fast, 40001)), fastSize);
  // A cut inside the length prefix gives the plain read error, and a cut inside the block body
  // adds " (*)".
  EXPECT_EQ(expandError(cut(fast, 9)), readError);                   // block length cut
  EXPECT_EQ(expandError(cut(fast, 20)), readError + " (*)");        // block cut
  EXPECT_EQ(expandError(longBlock), fastSize);
}

// Advise measures the input, reports two captions and restores the stream position, which is 5
// here. The 98303-byte input is called small. Of the larger inputs, zeros give 0% and Fast, and
// random bytes give 100% and Good.
TEST(StreamCompressor, AdviseAndAuto) {
  struct Case {
    Bytes input;
    TCompressMode advice;
    std::string caption;
  } cases[] = {
      {samples::randomBytes(98303, 1), TCompressMode::Good, "Lzrw1 recomenda método Bom :  arquivo pequeno !!"},
      {Bytes(98304, 0), TCompressMode::Fast, "Lzrw1 recomenda método Rápido : 0%."},
      {samples::randomBytes(200000, 2), TCompressMode::Good, "Lzrw1 recomenda método Bom : 100%."},
  };
  for (auto& c : cases) {
    Tlzrw1 lz;
    std::vector<std::string> captions;
    lz.OnCaption = [&](const std::string& s) { captions.push_back(s); };
    MemoryStream in(c.input);
    in.seek(5);
    lz.UseStream = true;
    lz.InputStream = &in;
    EXPECT_EQ(lz.Advise(), c.advice);
    EXPECT_EQ(in.position(), 5);
    ASSERT_EQ(captions.size(), 2u);
    EXPECT_EQ(captions[0], "Obtendo melhor modo de compressão para stream de entrada");
    EXPECT_EQ(captions[1], c.caption);
    // Auto writes what Advise chose.
    const Bytes out = compressed(c.input, TCompressMode::Auto);
    EXPECT_EQ(out[0], c.advice == TCompressMode::Fast ? 'W' : '!');
  }
  // A higher threshold turns the text's advice from Good to Fast.
  const Bytes text = samples::textLike(300000, 3);
  Tlzrw1 lz;
  MemoryStream in(text);
  lz.UseStream = true;
  lz.InputStream = &in;
  EXPECT_EQ(lz.Advise(), TCompressMode::Good);
  lz.Threshold = 90;
  EXPECT_EQ(lz.Advise(), TCompressMode::Fast);
}

// 100000 bytes make four blocks, three of 32768 and the rest, so there is one pump before them
// plus four. The caption comes after the first piece: 32768 / 100000 gives 32,8%.
TEST(StreamCompressor, ProgressAndPump) {
  Tlzrw1 lz;
  std::vector<std::string> captions;
  int pumps = 0;
  lz.OnCaption = [&](const std::string& s) { captions.push_back(s); };
  lz.OnPump = [&] { ++pumps; };
  const Bytes input(100000, 'x');
  compressed(input, TCompressMode::Fast, &lz);
  // One pump at the start and one per block; the progress line only once
  // within the second.
  EXPECT_EQ(pumps, 1 + 4);
  ASSERT_EQ(captions.size(), 2u);
  EXPECT_EQ(captions[0], "(*)  Lidos: 32,0 KB Gravados: 48 bytes (32,8% concluído...)");
  EXPECT_EQ(captions[1], "Lzrw1 : Stream de entrada comprimido com sucesso a 0%");

  // With brInterval the pump only runs when the interval has passed.
  pumps = 0;
  // With an interval as large as 60000, only the initial pump runs during the short compression.
  lz.BlockRespondEvent = TBlockRespondEvent::brInterval;
  lz.IntervalRespondEvent = 60000;
  compressed(input, TCompressMode::Fast, &lz);
  EXPECT_EQ(pumps, 1);
}

// Each test gets its own temporary folder. path names a file inside it.
class StreamCompressorFiles : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return folder_.path(name); }
  void write(const std::string& p, const Bytes& b) const {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  Bytes read(const std::string& p) const {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  const test::TempFolder folder_;
};

// On files, the final caption begins with the input path. Decompress returns the size of the
// expanded output.
TEST_F(StreamCompressorFiles, RoundTripAndCaptions) {
  const Bytes input = samples::binaryLike(150000, 9);
  write(path("in.bin"), input);
  Tlzrw1 lz;
  std::string last;
  lz.OnCaption = [&](const std::string& s) { last = s; };
  lz.InputFile = path("in.bin");
  lz.OutputFile = path("in.cmp");
  lz.CompressMode = TCompressMode::Auto;
  const int64_t written = lz.Compress();
  EXPECT_EQ(written, static_cast<int64_t>(std::filesystem::file_size(path("in.cmp"))));
  EXPECT_EQ(last.rfind(path("in.bin") + " : Lzrw1 : Comprimido com sucesso a ", 0), 0u) << last;
  lz.InputFile = path("in.cmp");
  lz.OutputFile = path("out.bin");
  EXPECT_EQ(lz.Decompress(), static_cast<int64_t>(input.size()));
  EXPECT_EQ(last.rfind(path("in.cmp") + " : Lzrw1 : Descompressão com sucesso a ", 0), 0u) << last;
  EXPECT_EQ(read(path("out.bin")), input);
}

// Each failing Decompress must leave no output file behind.
TEST_F(StreamCompressorFiles, FailuresLeaveNoOutput) {
  write(path("bad.cmp"), {'n', 'o', 't', ' ', 'o', 'u', 'r', 's', 1, 2, 3});
  Tlzrw1 lz;
  auto error = [&] {
    try {
      lz.Decompress();
    } catch (const ELzrw1Exception& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  lz.InputFile = path("bad.cmp");
  lz.OutputFile = path("out.bin");
  EXPECT_EQ(error(), path("bad.cmp") + " : Lzrw1 decompressão : Este arquivo não tem header válido !");
  EXPECT_FALSE(std::filesystem::exists(path("out.bin")));

  Bytes truncated = compressed(samples::textLike(50000, 1), TCompressMode::Fast);
  truncated.resize(truncated.size() - 10);
  write(path("cut.cmp"), truncated);
  lz.InputFile = path("cut.cmp");
  EXPECT_EQ(error(), "(cmp/dsc) : Erro lendo arquivo de entrada: " + path("cut.cmp") + " (*)");
  EXPECT_FALSE(std::filesystem::exists(path("out.bin")));

  lz.InputFile = path("missing");
  EXPECT_EQ(error(), "Lzrw1 descompressão : Falha ao abrir arquivo de entrada : " + path("missing"));

  // The output may not be the input itself: that would destroy it.
  lz.InputFile = path("cut.cmp");
  lz.OutputFile = path("cut.cmp");
  EXPECT_EQ(error(), "Lzrw1 descompressão : Falha ao abrir arquivo de saída : " + path("cut.cmp"));
  EXPECT_EQ(read(path("cut.cmp")), truncated);

  // Compress fails earlier than Decompress here: it cannot read the size of a missing input.
  lz.InputFile = path("missing");
  lz.OutputFile = path("x.cmp");
  try {
    lz.Compress();
    ADD_FAILURE();
  } catch (const ELzrw1Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Lzrw1 compressão : Falha ao obter o tamanho de : " + path("missing"));
  }
}

}  // namespace
}  // namespace velmar
