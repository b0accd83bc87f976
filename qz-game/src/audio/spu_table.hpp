// The console sound processor's 4-tap interpolation table (public hardware
// documentation). The four weights of one step are entries 255 - i,
// 511 - i, 256 + i and i for a phase i of 0..255; the voices apply them.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

extern const std::array<int16_t, 512> kSpuInterpolationTable;

}  // namespace qz::game
