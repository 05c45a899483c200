#pragma once
// The lh5 decoder: reads at most `compressedLength` bytes of an lh5 stream
// from `in` and writes exactly `length` decoded bytes to `out`, returning
// their CRC-32. Damaged streams raise Lh5Error; the decoder never reads
// outside the given range nor writes more than `length` bytes.

#include <cstdint>
#include <stdexcept>

#include "common/byte_streams.h"

namespace velmar {

struct Lh5Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::uint32_t lh5Decode(ByteInput& in, std::int64_t compressedLength, std::int64_t length,
                        ByteOutput& out);

}  // namespace velmar
