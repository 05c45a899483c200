#pragma once
// The cipher container of ciphered package entries: T_BFish4B in CBC mode.
//   0  4  initial vector, left word   (file date-time of the clock xor mask)
//   4  4  initial vector, right word  (size hint xor mask)
//   8  2  version tag 0xBF01
//  10  4  plaintext length P (signed)
//  14  2  padding bytes D (1..8)
//  16  P + D ciphertext, in passes of 32768 bytes; the padding bytes are
//         zeros, and when the tail already fills whole blocks they are
//         written unciphered.
// Both masks are zero. Integers are little-endian.

#include <cstdint>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cipher/bfish4b.h"
#include "common/byte_streams.h"

namespace velmar {

// Malformed containers and unkeyed use; read and write failures become
// this too when no OnError handler is set.
struct ECipherError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class T_BfishCBC {
 public:
  using Clock = std::function<std::time_t()>;
  static constexpr std::uint16_t kVersao = 0xBF01;
  static constexpr std::size_t kPassSize = 32768;

  // `clock` gives the time that seeds the initial vector (default: now).
  explicit T_BfishCBC(Clock clock = {});

  // Keys the container with the first 56 characters of `k`.
  void BLW_CBC_INIT(std::string_view k);

  // Ciphers the whole input (from its start) and appends the container at
  // the output's position. `v_InfoInit` is the size hint, 0 = input length.
  bool BLW_CBC_CRYPT(ByteInput& v_InputStream, ByteOutput& v_OutputStream,
                     std::int64_t v_InfoInit = 0);

  // Reads a container at the input's position and writes P + D bytes of
  // plaintext from the start of the output; gives P and the size hint.
  bool BLW_CBC_DECRYPT(ByteInput& v_InputStream, ByteOutput& v_OutputStream,
                       std::int64_t& v_OutputOrigSize, std::int64_t& v_InfoInit);

  const std::string& MsgErro() const { return v_MsgErro; }
  int iPasse() const { return v_Counter; }
  int Passes() const { return v_Passes; }
  std::int64_t BytesLidos() const { return NumRead; }
  std::int64_t BytesGravados() const { return NumWritten; }

  std::function<void(T_BfishCBC&)> OnProgress;
  // When set, read and write failures call it and the operation returns
  // false instead of raising.
  std::function<void(T_BfishCBC&)> OnError;

 private:
  enum class Failure { Read, Write };
  bool fail(Failure kind, const std::string& text);
  void cipherBlocks(std::uint8_t* data, std::size_t bytes);
  void decipherBlocks(std::uint8_t* data, std::size_t bytes);

  Clock clock_;
  bool keyed_ = false;
  T_BFish4B::PArray v_P{};
  T_BFish4B::SBoxes v_S{};
  std::uint32_t CBC_l = 0, CBC_r = 0;
  std::int64_t NumRead = 0, NumWritten = 0;
  int v_Counter = 0, v_Passes = 0;
  std::string v_MsgErro;
};

}  // namespace velmar
