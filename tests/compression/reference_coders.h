#pragma once
// Straight, unoptimised transcriptions of the two published coders, used to
// check that the fast coders write the very same bytes.

#include <cstdint>
#include <vector>

namespace velmar::reference {

// The LZHUF (1988) encoder, bit for bit, except that codes longer than 16
// bits are written whole. `maxCodeLength` receives the longest symbol code
// written.
std::vector<uint8_t> lzhufEncode(const std::vector<uint8_t>& input, int* maxCodeLength = nullptr);

// One LZRW1/KH block as the algorithm describes it.
std::vector<uint8_t> lzrw1khCompress(const uint8_t* input, uint32_t size);

}  // namespace velmar::reference
