#pragma once
// The lh5 encoder: reads exactly `length` bytes from `in` and writes their
// lh5 stream, ended by seven zero bits and padded to a byte, to `out`.
// Returns the CRC-32 of the bytes read. A short input is a read error.

#include <cstdint>

#include "common/byte_streams.h"

namespace velmar {

std::uint32_t lh5Encode(ByteInput& in, std::int64_t length, ByteOutput& out);

}  // namespace velmar
