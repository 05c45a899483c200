/*
 * Compresses or expands a whole input, between two ByteStreams or two files, in one of two formats
 * named by a four-byte id. Fast is a sequence of length-prefixed TLzrw1kh blocks; Good is one TLZH
 * stream. Both formats follow the id with the original size as a signed 32-bit little-endian
 * field. Compress and Decompress open the ends through openEnds, run the format's loop inside a
 * try, and on any exception delete an output file they created before rethrowing. The I/O helpers
 * add every byte moved to InSize_ and OutSize_; these feed the progress captions, the final
 * percentage and Decompress's size check.
 */
#include "compression/stream_compressor.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>

#include "compression/compressor_exceptions.h"

namespace velmar {
namespace {

constexpr uint8_t kFastId[4] = {'W', 'R', 'Z', 'L'};
constexpr uint8_t kGoodId[4] = {'!', 'H', 'Z', 'L'};
constexpr uint32_t kPiece = TLzrw1kh::kPieceSize;
// Room for a 2-byte block length before a block of kBufferSize bytes.
constexpr size_t kIoBufferSize = TLzrw1kh::kBufferSize + 16;
// Inputs of at most this many bytes get Good mode without sampling; see the note in Advise on why
// larger ones can always be sampled.
constexpr int64_t kAdviseSmall = 98303;

// Always one decimal, with a comma as separator: 2.5 becomes "2,5".
std::string oneDecimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string s = text;
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

// The unit is chosen by powers of 1024; for example 1536 bytes gives 1536/1024 = 1.5, shown as
// "1,5 KB".
std::string sizeText(int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  const double b = static_cast<double>(bytes);
  if (bytes < 1024 * 1024) return oneDecimal(b / 1024) + " KB";
  if (bytes < 1024 * 1024 * 1024) return oneDecimal(b / (1024.0 * 1024)) + " MB";
  return oneDecimal(b / (1024.0 * 1024 * 1024)) + " GB";
}

// Returns -1 for an empty name or a failed stat, which Compress and Advise turn into a size error.
int64_t fileSize(const std::string& name) {
  struct stat st {};
  if (name.empty() || ::stat(name.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

// An error counts as "not the same". For example, an output file that does not exist yet makes
// equivalent report an error, so creating it may go ahead.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

// Integer percentage, truncated, and 0 for an empty whole: 3000 of 4000 gives 75.
int64_t percentOf(int64_t part, int64_t whole) { return whole > 0 ? part * 100 / whole : 0; }

}  // namespace

// One Compress or Decompress: the two ends and what must be undone on failure.
struct Tlzrw1::Run {
  // in and out point either at the caller's streams or into inFile and outFile, which own the
  // files for this run. A non-null outFile marks a file that discardOutput must delete on failure.
  ByteStream* in = nullptr;
  ByteStream* out = nullptr;
  std::unique_ptr<FileStream> inFile;
  std::unique_ptr<FileStream> outFile;
  int64_t remaining = 0;  // input bytes still to be coded
};

Tlzrw1::Tlzrw1() = default;
Tlzrw1::~Tlzrw1() = default;

// Marks the time of this pump; progress measures IntervalRespondEvent from it.
void Tlzrw1::pump() {
  if (OnPump) OnPump();
  v_Antes = std::chrono::steady_clock::now();
}

void Tlzrw1::caption(const std::string& text) {
  if (OnCaption) OnCaption(text);
}

// Captions are limited to one per second. Pumping happens on every call when BlockRespondEvent is
// brYes, otherwise only once IntervalRespondEvent milliseconds have passed since the last pump.
void Tlzrw1::progress(const char* mark) {
  if (!OnCaption && !OnPump) return;
  const auto now = std::chrono::steady_clock::now();
  if (OnCaption && now - v_CtrlUpdate >= std::chrono::seconds(1)) {
    v_CtrlUpdate = now;
    const double done = Size_ > 0 ? static_cast<double>(InSize_) / static_cast<double>(Size_) * 100 : 100;
    OnCaption(std::string(mark) + " Lidos: " + sizeText(InSize_) + " Gravados: " + sizeText(OutSize_) +
              " (" + oneDecimal(done) + "% concluído...)");
  }
  if (BlockRespondEvent == TBlockRespondEvent::brYes ||
      now - v_Antes > std::chrono::milliseconds(IntervalRespondEvent)) {
    pump();
  }
}

// Each buffer holds two halves of kIoBufferSize, enough for a pair of pieces or a pair of
// 2-byte-prefixed blocks. The buffers are kept for later calls, and a failed allocation becomes an
// ELzrw1Exception carrying the caller's message.
void Tlzrw1::ensureBuffers(const char* failure) {
  try {
    // Two pieces and two blocks: compressFast codes pairs.
    if (!buffer1_) buffer1_.reset(new uint8_t[2 * kIoBufferSize]);
    if (!buffer2_) buffer2_.reset(new uint8_t[2 * kIoBufferSize]);
  } catch (const std::bad_alloc&) {
    throw ELzrw1Exception(failure);
  }
}

// Created on first use and kept; its constructor may throw when the hash table cannot be
// allocated.
TLzrw1kh& Tlzrw1::blockCoder() {
  if (!Lzrw1kh_) Lzrw1kh_ = std::make_unique<TLzrw1kh>();
  return *Lzrw1kh_;
}

// Created on first use and kept, so later Good runs reuse its tables.
TLZH& Tlzrw1::lzh() {
  if (!LZH_) LZH_ = std::make_unique<TLZH>();
  return *LZH_;
}

namespace {

// mark names the format being read, so the message tells which loop failed.
[[noreturn]] void throwReadError(const Tlzrw1& c, const char* mark) {
  if (c.UseStream) throw ELzrw1Exception(std::string("(cmp/dsc) : Erro lendo stream de entrada !") + mark);
  throw ELzrw1Exception("(cmp/dsc) : Erro lendo arquivo de entrada: " + c.InputFile + mark);
}

[[noreturn]] void throwWriteError(const Tlzrw1& c) {
  if (c.UseStream) throw ELzrw1Exception("(cmp/dsc) : Erro gravando stream saída !");
  throw ELzrw1Exception("(cmp/dsc) : Erro gravando arquivo de saída (ver.disco!): " + c.OutputFile);
}

[[noreturn]] void throwSizeMismatch(TCompressMode method) {
  if (method == TCompressMode::Fast) {
    throw ELzrw1Exception("Lzrw1 (decompressão LZRW1/KH) : Tamanhos original and comprimido não conferem !");
  }
  throw ELzrw1Exception("Lzrw1 (LZH decompressão) : Tamanhos original e comprimido não conferem !");
}

// Reads up to n bytes, counting them; a failed read raises the read error.
size_t readSome(const Tlzrw1& c, ByteStream& in, uint8_t* buffer, size_t n, const char* mark, int64_t& counter) {
  // A short count is returned as is, which is how the end of input is seen; only a negative count
  // raises the read error.
  const int64_t got = in.read(buffer, n);
  if (got < 0) throwReadError(c, mark);
  counter += got;
  return static_cast<size_t>(got);
}

void readExact(const Tlzrw1& c, ByteStream& in, uint8_t* buffer, size_t n, const char* mark, int64_t& counter) {
  // Here a short read is an error too, since the caller needs all n bytes.
  if (readSome(c, in, buffer, n, mark, counter) != n) throwReadError(c, mark);
}

void writeAll(const Tlzrw1& c, ByteStream& out, const uint8_t* data, size_t n, int64_t& counter) {
  // The counter grows only after the write succeeds.
  if (!out.write(data, n)) throwWriteError(c);
  counter += static_cast<int64_t>(n);
}

// Opens both ends: rewinds the streams, or opens the input file and creates
// the output file.
void openEnds(const Tlzrw1& c, std::unique_ptr<FileStream>& inFile, std::unique_ptr<FileStream>& outFile,
              ByteStream*& in, ByteStream*& out) {
  // Both streams are rewound to 0; one stream used for both ends is refused, since writing would
  // overwrite input not yet read.
  if (c.UseStream) {
    if (!c.InputStream || !c.InputStream->seek(0)) {
      throw ELzrw1Exception("Lzrw1 descompressão : Falha ao inicializar o stream de entrada !");
    }
    if (!c.OutputStream || c.OutputStream == c.InputStream || !c.OutputStream->seek(0)) {
      throw ELzrw1Exception("Lzrw1 descompressão : Falha ao inicializar o stream de saída !");
    }
    in = c.InputStream;
    out = c.OutputStream;
    return;
  }
  // The input is opened first, so a missing input fails before any output file is created.
  inFile = std::make_unique<FileStream>(c.InputFile, FileStream::Mode::Read);
  if (c.InputFile.empty() || !inFile->isOpen()) {
    throw ELzrw1Exception("Lzrw1 descompressão : Falha ao abrir arquivo de entrada : " + c.InputFile);
  }
  // Creating the output over the input would destroy the input.
  if (c.OutputFile.empty() || sameFile(c.InputFile, c.OutputFile)) {
    throw ELzrw1Exception("Lzrw1 descompressão : Falha ao abrir arquivo de saída : " + c.OutputFile);
  }
  auto created = std::make_unique<FileStream>(c.OutputFile, FileStream::Mode::Create);
  if (!created->isOpen()) {
    throw ELzrw1Exception("Lzrw1 descompressão : Falha ao abrir arquivo de saída : " + c.OutputFile);
  }
  // outFile is set only once the file is open, so discardOutput deletes only a file this run
  // created.
  outFile = std::move(created);
  in = inFile.get();
  out = outFile.get();
}

void discardOutput(const Tlzrw1& c, std::unique_ptr<FileStream>& outFile) {
  // Stream outputs are left as written; only a created file is closed and removed, and a failed
  // removal is ignored.
  if (!outFile) return;
  outFile->close();
  outFile.reset();
  std::error_code ec;
  std::filesystem::remove(c.OutputFile, ec);
}

void closeOutput(const Tlzrw1& c, std::unique_ptr<FileStream>& outFile) {
  // A failing close is reported as a write error; the callers call this inside their try, so the
  // file is then discarded.
  if (outFile && !outFile->close()) throwWriteError(c);
}

}  // namespace

// With Auto mode, Advise decides the method before anything is opened. The returned count includes
// the 8-byte header.
int64_t Tlzrw1::Compress() {
  pump();
  OutSize_ = 0;
  InSize_ = 0;
  const TCompressMode method = CompressMode == TCompressMode::Auto ? Advise() : CompressMode;
  ensureBuffers("Lzrw1 descompressão : Falha ao obter memória para buffers de I/O !");

  int64_t size = -1;
  if (UseStream) {
    if (InputStream) size = InputStream->size();
    if (size < 0) throw ELzrw1Exception("Lzrw1 compressão : Falha ao obter o tamanho do stream de entrada !");
  } else {
    size = fileSize(InputFile);
    if (size < 0) throw ELzrw1Exception("Lzrw1 compressão : Falha ao obter o tamanho de : " + InputFile);
  }
  // The size field is signed 32-bit: a larger input could not be expanded.
  if (size > std::numeric_limits<int32_t>::max()) {
    if (UseStream) throw ELzrw1Exception("Lzrw1 compressão : Stream de entrada maior que 2 GB não suportado !");
    throw ELzrw1Exception("Lzrw1 compressão : Arquivo de entrada maior que 2 GB não suportado : " + InputFile);
  }
  // Kept for the percentage shown in progress captions.
  Size_ = size;

  Run run;
  openEnds(*this, run.inFile, run.outFile, run.in, run.out);
  try {
    uint8_t header[8];
    // The id selects the format. The size follows little-endian; for example 100000 (0x186A0) is
    // written as A0 86 01 00.
    std::memcpy(header, method == TCompressMode::Fast ? kFastId : kGoodId, 4);
    const uint32_t le = static_cast<uint32_t>(size);
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<uint8_t>(le >> (8 * i));
    writeAll(*this, *run.out, header, sizeof header, OutSize_);
    run.remaining = size;
    if (method == TCompressMode::Fast) {
      compressFast(run);
    } else {
      compressGood(run);
    }
    closeOutput(*this, run.outFile);
  } catch (...) {
    discardOutput(*this, run.outFile);
    throw;
  }
  // Output over input, including the header: 400 written for 1000 read gives "40%".
  const std::string pct = std::to_string(percentOf(OutSize_, InSize_)) + "%";
  caption(UseStream ? "Lzrw1 : Stream de entrada comprimido com sucesso a " + pct
                    : InputFile + " : Lzrw1 : Comprimido com sucesso a " + pct);
  return OutSize_;
}

// Each block is written as its coded length, two bytes little-endian, followed by the coded bytes.
// The coder writes at offset 2, so the length goes in front without a copy.
void Tlzrw1::compressFast(Run& run) {
  TLzrw1kh& coder = blockCoder();
  uint8_t* const pieces[2] = {buffer1_.get(), buffer1_.get() + kIoBufferSize};
  uint8_t* const blocks[2] = {buffer2_.get(), buffer2_.get() + kIoBufferSize};
  auto readPiece = [&](uint8_t* piece, int64_t& counter) {
    // Reads at most one piece. For 70000 input bytes the pieces are 32768, 32768 and 4464; the
    // first two are coded as a pair.
    const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(kPiece, run.remaining));
    readExact(*this, *run.in, piece, n, " (*)", counter);
    run.remaining -= n;
    return n;
  };
  auto writeBlock = [&](uint8_t* block, uint32_t coded) {
    block[0] = static_cast<uint8_t>(coded);
    block[1] = static_cast<uint8_t>(coded >> 8);
    writeAll(*this, *run.out, block, coded + 2, OutSize_);
    progress("(*) ");
  };
  // The pieces are coded two at a time while the input has two (the coder
  // is much faster so); the last piece is shorter than kPiece, possibly
  // empty. The second piece of a pair counts as read once the first block
  // is written, so that progress reads as if they were coded in turn.
  uint32_t n;
  // The loop ends at the first piece shorter than kPiece. An input that is an exact multiple of
  // kPiece, including an empty one, therefore ends with an empty piece, which the coder stores as
  // the single byte 0x80. That block is what stops expandFast.
  do {
    n = readPiece(pieces[0], InSize_);
    // Pairing needs a full first piece and more input, so the second piece is never read past the
    // end.
    if (n == kPiece && run.remaining > 0) {
      int64_t secondRead = 0;
      const uint32_t n2 = readPiece(pieces[1], secondRead);
      const auto [coded1, coded2] = coder.CompressionPair(pieces[0], blocks[0] + 2, n, pieces[1], blocks[1] + 2, n2);
      writeBlock(blocks[0], coded1);
      InSize_ += secondRead;
      writeBlock(blocks[1], coded2);
      n = n2;
    } else {
      writeBlock(blocks[0], coder.Compression(pieces[0], blocks[0] + 2, n));
    }
  } while (n == kPiece);
}

void Tlzrw1::compressGood(Run& run) {
  // The callbacks capture the run by pointer and update its remaining count as the packer pulls
  // input.
  Run* const r = &run;
  lzh().LZHPack(
      [this, r](uint8_t* buffer, size_t capacity) -> size_t {
        const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(capacity), r->remaining));
        // Returning 0 once the announced size has been read ends LZHPack. readExact makes an input
        // that shrinks during the run a read error rather than a short stream.
        if (n == 0) return 0;
        readExact(*this, *r->in, buffer, n, " (+)", InSize_);
        r->remaining -= static_cast<int64_t>(n);
        progress("(+) ");
        return n;
      },
      [this, r](const uint8_t* data, size_t count) { writeAll(*this, *r->out, data, count, OutSize_); });
}

int64_t Tlzrw1::Decompress() {
  pump();
  OutSize_ = 0;
  InSize_ = 0;
  ensureBuffers("Lzrw1 descompressão : Falha ao obter memória para buffers de I/O !");
  Run run;
  openEnds(*this, run.inFile, run.outFile, run.in, run.out);
  try {
    uint8_t field[4];
    // The first four bytes pick the format; anything else is rejected as a missing header.
    readExact(*this, *run.in, field, 4, "", InSize_);
    TCompressMode method;
    if (std::memcmp(field, kFastId, 4) == 0) {
      method = TCompressMode::Fast;
    } else if (std::memcmp(field, kGoodId, 4) == 0) {
      method = TCompressMode::Good;
    } else if (UseStream) {
      throw ELzrw1Exception("Lzrw1 descompressão : Stream de entrada não contém header válido !");
    } else {
      throw ELzrw1Exception(InputFile + " : Lzrw1 decompressão : Este arquivo não tem header válido !");
    }
    readExact(*this, *run.in, field, 4, "", InSize_);
    // Read as signed 32-bit, matching what Compress writes; the format loops reject a negative
    // value.
    Size_ = static_cast<int32_t>(static_cast<uint32_t>(field[0]) | static_cast<uint32_t>(field[1]) << 8 |
                                 static_cast<uint32_t>(field[2]) << 16 | static_cast<uint32_t>(field[3]) << 24);
    if (method == TCompressMode::Fast) {
      expandFast(run);
    } else {
      expandGood(run);
    }
    // Output must match the announced size exactly; a shorter LZHUF result, from truncated input,
    // fails here.
    if (OutSize_ != Size_) throwSizeMismatch(method);
    closeOutput(*this, run.outFile);
  } catch (...) {
    discardOutput(*this, run.outFile);
    throw;
  }
  const std::string pct = std::to_string(percentOf(OutSize_, InSize_)) + "%";
  caption(UseStream ? "LZrw1 : Stream de entrada comprimido com sucess a " + pct
                    : InputFile + " : Lzrw1 : Descompressão com sucesso a " + pct);
  return OutSize_;
}

void Tlzrw1::expandFast(Run& run) {
  TLzrw1kh& coder = blockCoder();
  // Each buffer has 2 * kIoBufferSize bytes, more than the kBufferSize both sides of Decompression
  // need.
  uint8_t* const block = buffer1_.get();
  uint8_t* const piece = buffer2_.get();
  int32_t n;
  do {
    uint8_t length[2];
    readExact(*this, *run.in, length, 2, "", InSize_);
    const uint32_t len = static_cast<uint32_t>(length[0]) | static_cast<uint32_t>(length[1]) << 8;
    // No coded block is longer than a stored full piece.
    if (len > kPiece + 1) throwSizeMismatch(TCompressMode::Fast);
    readExact(*this, *run.in, block, len, " (*)", InSize_);
    n = coder.Decompression(block, piece, len);
    // Checked before writing, so no more than the announced size ever reaches the output.
    if (n < 0 || OutSize_ + n > Size_) throwSizeMismatch(TCompressMode::Fast);
    writeAll(*this, *run.out, piece, static_cast<size_t>(n), OutSize_);
    progress("(*) ");
  } while (n == static_cast<int32_t>(kPiece));
}

void Tlzrw1::expandGood(Run& run) {
  // LZHUnpack takes an unsigned count, so a negative size is refused before it could turn into a
  // huge limit.
  if (Size_ < 0) throwSizeMismatch(TCompressMode::Good);
  Run* const r = &run;
  lzh().LZHUnpack(
      static_cast<uint64_t>(Size_),
      [this, r](uint8_t* buffer, size_t capacity) -> size_t {
        // At the end of input readSome returns 0, which ends the unpacker; any shortfall is caught
        // by the size check in Decompress.
        const size_t n = readSome(*this, *r->in, buffer, capacity, " (+)", InSize_);
        if (n > 0) progress("(+) ");
        return n;
      },
      [this, r](const uint8_t* data, size_t count) { writeAll(*this, *r->out, data, count, OutSize_); });
}

// Picks Fast when two sample pieces, taken at one and two thirds of the input, shrink below
// Threshold percent under TLzrw1kh; otherwise Good. A stream's position is put back afterwards,
// and an opened file is closed by its unique_ptr.
TCompressMode Tlzrw1::Advise() {
  caption(UseStream ? std::string("Obtendo melhor modo de compressão para stream de entrada")
                    : "Obtendo melhor modo de compressão para : " + InputFile);
  ensureBuffers("Lzrw1 advise : Erro obtendo buffers de I/O");
  int64_t size = -1;
  if (UseStream) {
    if (InputStream) size = InputStream->size();
    if (size < 0) throw ELzrw1Exception("Lzrw1 advise : Não pôde obter tamanho do stream de entrada !");
  } else {
    size = fileSize(InputFile);
    if (size < 0) throw ELzrw1Exception("Lzrw1 advise : Não pôde obter o tamanho de : " + InputFile);
  }
  if (size <= kAdviseSmall) {
    caption("Lzrw1 recomenda método Bom :  arquivo pequeno !!");
    return TCompressMode::Good;
  }

  std::unique_ptr<FileStream> file;
  ByteStream* in = InputStream;
  int64_t saved = 0;
  if (UseStream) {
    saved = in->position();
  } else {
    file = std::make_unique<FileStream>(InputFile, FileStream::Mode::Read);
    if (!file->isOpen()) throw ELzrw1Exception("Lzrw1 advise : Não abriu arquivo de entrada : " + InputFile);
    in = file.get();
  }
  auto readError = [&] {
    if (UseStream) return ELzrw1Exception("Lzrw1 advise : Erro de leitura no stream de entrada !");
    return ELzrw1Exception("Lzrw1 advise : Erro de leitura no arquivo de entrada : " + InputFile);
  };
  int64_t coded = 0;
  int64_t sampled = 0;
  try {
    for (const int64_t at : {size / 3, size * 2 / 3}) {
      // Offsets are rounded down to a piece boundary. Since size is at least 3 * kPiece here,
      // offset + kPiece is at most 2·size/3 + kPiece, which is at most size, so both reads are
      // whole pieces. For 300000 bytes the offsets are 98304 and 196608.
      const int64_t offset = at / kPiece * kPiece;
      if (!in->seek(offset)) {
        if (UseStream) throw ELzrw1Exception("Lzrw1 edvise : Não pôde inicializar o stream de entrada!");
        throw readError();
      }
      if (in->read(buffer1_.get(), kPiece) != kPiece) throw readError();
      coded += blockCoder().Compression(buffer1_.get(), buffer2_.get(), kPiece);
      sampled += kPiece;
    }
  } catch (...) {
    if (UseStream) in->seek(saved);
    throw;
  }
  if (UseStream) in->seek(saved);

  const std::string pct = std::to_string(percentOf(coded, sampled)) + "%.";
  // For example, with Threshold 50 and 65536 bytes sampled, Fast is chosen only when the samples
  // code to fewer than 32768 bytes.
  if (coded < sampled * Threshold / 100) {
    caption("Lzrw1 recomenda método Rápido : " + pct);
    return TCompressMode::Fast;
  }
  caption("Lzrw1 recomenda método Bom : " + pct);
  return TCompressMode::Good;
}

}  // namespace velmar
