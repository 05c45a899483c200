#pragma once
// Tlzrw1: the compressor component and its stream format.
//
//   offset 0  4 bytes  method: "WRZL" = LZRW1/KH, "!HZL" = LZHUF
//   offset 4  4 bytes  uncompressed size, signed 32-bit little-endian
//   offset 8  body     LZRW1/KH: blocks of (16-bit LE length, coded block)
//                      for 32768-byte pieces, ending with the first piece
//                      shorter than 32768 (possibly empty);
//                      LZHUF: one bit stream for the whole input.
//
// Input and output are two files (InputFile/OutputFile) or, with UseStream,
// two positionable streams, which are rewound to their start. In file mode
// a failed run leaves no output file behind. Every failure raises
// ELzrw1Exception (or the coders' own exceptions) with a fixed text.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "compression/byte_stream.h"
#include "compression/lzhuf_coder.h"
#include "compression/lzrw1kh_block_coder.h"

namespace velmar {

// Good = LZHUF over the whole input, Fast = LZRW1/KH per 32768-byte piece,
// Auto = let Advise choose.
enum class TCompressMode { Good = 0, Fast = 1, Auto = 2 };

// brYes: the pump callback runs after every block; brInterval: only when
// IntervalRespondEvent milliseconds passed since it last ran.
enum class TBlockRespondEvent { brYes, brInterval };

class Tlzrw1 {
 public:
  // Receives the component's caption: progress lines (at most once per
  // second) and the outcome. Leaving it empty hides the component.
  using CaptionEvent = std::function<void(const std::string& caption)>;
  // Lets the caller service its event loop during long work.
  using PumpEvent = std::function<void()>;

  Tlzrw1();
  ~Tlzrw1();
  Tlzrw1(const Tlzrw1&) = delete;
  Tlzrw1& operator=(const Tlzrw1&) = delete;

  bool UseStream = false;
  std::string InputFile;
  std::string OutputFile;
  ByteStream* InputStream = nullptr;
  ByteStream* OutputStream = nullptr;
  TCompressMode CompressMode = TCompressMode::Good;
  int Threshold = 40;  // per cent: Auto picks Fast when samples shrink below it
  TBlockRespondEvent BlockRespondEvent = TBlockRespondEvent::brYes;
  int IntervalRespondEvent = 1000;  // milliseconds
  CaptionEvent OnCaption;
  PumpEvent OnPump;

  // Returns the number of bytes written, header included.
  int64_t Compress();
  // Returns the number of bytes written (the expanded size).
  int64_t Decompress();
  // Good for inputs up to 98303 bytes; otherwise codes two 32768-byte
  // samples (at one and two thirds) with LZRW1/KH and answers Fast when they
  // shrink below Threshold per cent. Leaves the input where it was.
  TCompressMode Advise();

  // Bytes read and written by the last run.
  int64_t InSize() const { return InSize_; }
  int64_t OutSize() const { return OutSize_; }

 private:
  struct Run;
  void pump();
  void progress(const char* mark);
  void caption(const std::string& text);
  void ensureBuffers(const char* failure);
  TLzrw1kh& blockCoder();
  TLZH& lzh();
  void compressFast(Run& run);
  void compressGood(Run& run);
  void expandFast(Run& run);
  void expandGood(Run& run);

  std::unique_ptr<uint8_t[]> buffer1_;
  std::unique_ptr<uint8_t[]> buffer2_;
  std::unique_ptr<TLzrw1kh> Lzrw1kh_;
  std::unique_ptr<TLZH> LZH_;
  int64_t InSize_ = 0;
  int64_t OutSize_ = 0;
  int64_t Size_ = 0;
  std::chrono::steady_clock::time_point v_Antes{};
  std::chrono::steady_clock::time_point v_CtrlUpdate{};
};

}  // namespace velmar
