/*
 * Computes a file's CRC-32 through zlib, the weighted file checksum and the two-word text hash,
 * plus hexadecimal formatting and parsing. File reads go through InputFile, which owns one
 * descriptor and retries interrupted reads; both file functions read in 64 KiB pieces and answer 0
 * on any open or read failure. The text hash converts text to Windows-1252 when every character
 * fits, then hashBytes mixes it byte by byte.
 */
#include "common/integrity.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <vector>

#include "common/path_names.h"
#include "common/windows1252.h"

namespace velmar {
namespace {

constexpr std::size_t kPiece = 65536;

class InputFile {
 public:
  explicit InputFile(const std::string& name)
      : fd_(::open(localPath(name).c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~InputFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  bool ok() const { return fd_ >= 0; }
  // Bytes read, 0 at the end, -1 on error.
  ssize_t read(unsigned char* buffer, std::size_t size) {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0 || errno != EINTR) return n;
    }
  }

 private:
  int fd_;
};

std::string hexDigits(std::uint64_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(static_cast<std::size_t>(digits), '0');
  // Digits are filled from the right and higher bits are dropped: hexDigits(0x1234, 2) gives "34".
  for (int i = digits - 1; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return out;
}

}  // namespace

void p_AtualizaCrc32(const void* bytes, std::size_t count, std::uint32_t& crc) {
  // zlib complements on entry and exit; undo both to expose the raw register.
  uLong c = ~crc & 0xFFFFFFFFu;
  const auto* p = static_cast<const Bytef*>(bytes);
  while (count > 0) {
    // zlib takes lengths as uInt, so larger counts are fed in pieces of at most 2^30 bytes.
    const auto n = static_cast<uInt>(std::min<std::size_t>(count, 1u << 30));
    c = ::crc32(c, p, n);
    p += n;
    count -= n;
  }
  crc = ~static_cast<std::uint32_t>(c);
}

std::uint32_t f_Crc32Arquivo(const std::string& fileName) {
  InputFile in(fileName);
  if (!in.ok()) return 0;
  std::vector<unsigned char> buffer(kPiece);
  std::uint32_t crc = 0xFFFFFFFFu;
  for (;;) {
    const ssize_t n = in.read(buffer.data(), buffer.size());
    // A read error answers 0, the same as an unopenable file.
    if (n < 0) return 0;
    if (n == 0) break;
    p_AtualizaCrc32(buffer.data(), static_cast<std::size_t>(n), crc);
  }
  return ~crc;
}

std::uint32_t f_CheckSumArquivo(const std::string& fileName, const EventPump& pump) {
  using Clock = std::chrono::steady_clock;
  InputFile in(fileName);
  if (!in.ok()) return 0;
  std::vector<unsigned char> buffer(kPiece);
  std::uint32_t sum = 0;
  std::uint32_t k = 0;  // the product is taken mod 2^32, so k may wrap too
  auto lastPump = Clock::now();
  for (;;) {
    const ssize_t n = in.read(buffer.data(), buffer.size());
    if (n < 0) return 0;
    if (n == 0) break;
    // k runs across pieces, so each byte is weighted by its position in the whole file: bytes 2, 3
    // give 2*1 xor 3*2 = 2 xor 6 = 4.
    for (ssize_t i = 0; i < n; ++i) sum ^= buffer[static_cast<std::size_t>(i)] * ++k;
    // The clock is checked once per piece, so pump runs after at least kLongWorkPumpMs, plus up to
    // one piece's work.
    if (pump && Clock::now() - lastPump >= std::chrono::milliseconds(kLongWorkPumpMs)) {
      pump();
      lastPump = Clock::now();
    }
  }
  return sum;
}

HashTexto hashBytes(std::string_view bytes) {
  std::string data(bytes);
  // Inputs shorter than 10 bytes are padded with 0xAA bytes to 10, so an empty text still runs 10
  // rounds.
  if (data.size() < 10) data.resize(10, static_cast<char>(0xAA));
  // B0..B3 hold w0 and B4..B7 hold w1, little-endian.
  std::array<std::uint8_t, 8> b{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  auto word = [&b](int at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
  };
  auto setWord = [&b](int at, std::uint32_t w) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(w >> (8 * i));
  };
  std::uint32_t k = 0;
  for (char ch : data) {
    const auto byte = static_cast<std::uint8_t>(ch);
    ++k;
    std::uint32_t w1 = word(4) ^ (byte * k);
    std::uint32_t w0 = word(0) ^ w1;
    setWord(0, w0);
    setWord(4, w1);
    // b[7] takes the old b[0] before the loop overwrites it, and the loop's last step reads this
    // new b[7]; reordering these lines changes every hash.
    b[7] = byte ^ b[0];
    for (int j = 0; j < 7; ++j) b[j] = byte ^ b[j + 1];
  }
  return {word(0), word(4)};
}

HashTexto f_HashTexto(std::string_view text) {
  // When some character has no Windows-1252 byte, the UTF-8 bytes are hashed as given.
  if (auto bytes = toWindows1252Exact(text)) return hashBytes(*bytes);
  return hashBytes(text);
}

std::string f_HashTextoHex(std::string_view text) {
  const HashTexto h = f_HashTexto(text);
  return hexDigits(h.w0, 8) + hexDigits(h.w1, 8);
}

std::string f_Hex2(std::uint64_t value) { return hexDigits(value & 0xFF, 2); }
std::string f_Hex4(std::uint64_t value) { return hexDigits(value & 0xFFFF, 4); }
std::string f_Hex8(std::uint64_t value) { return hexDigits(value & 0xFFFFFFFFu, 8); }

std::int64_t f_HexParaInteiro(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.starts_with('$'))
    text.remove_prefix(1);
  else if (text.starts_with("0x") || text.starts_with("0X"))
    text.remove_prefix(2);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return 0;
    // Refuses a digit that would push the value past 2^63 - 1: "7FFFFFFFFFFFFFFF" is accepted, but
    // seventeen digits, or sixteen F's, give 0.
    if (value > (0x7FFFFFFFFFFFFFFFull - static_cast<std::uint64_t>(digit)) / 16) return 0;
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  return static_cast<std::int64_t>(value);
}

}  // namespace velmar
