#pragma once
// The published initial P-array and S-boxes of Blowfish.

#include <array>
#include <cstdint>

namespace velmar {

extern const std::array<std::uint32_t, 18> kBlowfishInitialP;
// S-box k occupies words 256*k .. 256*k + 255.
extern const std::array<std::uint32_t, 1024> kBlowfishInitialS;

}  // namespace velmar
