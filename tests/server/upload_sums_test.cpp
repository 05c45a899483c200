#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "../support/temp_folder.h"
#include "common/integrity.h"
#include "server/file_transfer_state.h"

namespace velmar::server {
namespace {

// The sums kept piece by piece equal the file checksum and CRC-32 of the
// whole file, however the bytes were cut.
TEST(UploadSums, PiecesOfAnySizeGiveTheWholeFilesSums) {
  test::TempFolder dir;
  std::mt19937 gen(5);
  std::vector<std::uint8_t> bytes(300007);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(gen());
  const auto file = dir.path() / "f.bin";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  for (const std::size_t piece : {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                                  std::size_t{65536}, bytes.size()}) {
    SCOPED_TRACE(piece);
    UploadSums sums;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
      sums.add(bytes.data() + at, std::min(piece, bytes.size() - at));
    EXPECT_EQ(sums.size, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(sums.checksum, f_CheckSumArquivo(file.string()));
    EXPECT_EQ(sums.crc32, f_Crc32Arquivo(file.string()));
  }
}

// The multiplier wraps at 2^32: a file that has passed 4 GiB goes on with k
// counted modulo 2^32.
TEST(UploadSums, TheMultiplierWrapsAtFourGibibytes) {
  UploadSums sums;
  sums.size = (std::int64_t{1} << 32) - 2;  // the next bytes are the multipliers 2^32 - 1, 0, 1
  const std::uint8_t bytes[3] = {3, 200, 9};
  sums.add(bytes, 3);
  EXPECT_EQ(sums.checksum, (3u * 0xFFFFFFFFu) ^ 0u ^ 9u);
}

}  // namespace
}  // namespace velmar::server
