// The timing of every wrench attack: one row per swing (three combo swings,
// the comet strike, the jump attack and the two swings on the Reradazozi),
// in animation frames of the row's sequence except `kind`.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct WrenchSwingRow {
    int32_t kind = 0;  // the swing the row animates (0, 1, 2)
    int32_t chain_end = 0;
    int32_t buffer_start = 0;
    int32_t chain_start = 0;
    int32_t cancel_start = 0;
    int32_t end = 0;
    int32_t hit_start = 0;
    int32_t hit_end = 0;
};

inline constexpr std::array<WrenchSwingRow, 7> WRENCH_SWING_TABLE = {{
    {0, 33, 19, 26, 24, 31, 17, 23},
    {1, 25, 7, 12, 13, 23, 8, 13},
    {2, 0, 16, 23, 19, 21, 12, 16},
    {0, 99, 83, 88, 87, 91, 99, 99},
    {0, 99, 32, 28, 28, 30, 1, 28},
    {0, 33, 19, 26, 24, 31, 18, 22},
    {1, 25, 7, 17, 18, 23, 8, 13},
}};

// The row of a combo step, clamped to 0..6.
inline const WrenchSwingRow& wrench_swing_row(int32_t step) {
    return WRENCH_SWING_TABLE[static_cast<size_t>(step < 0 ? 0 : step > 6 ? 6 : step)];
}

}  // namespace qz::game
