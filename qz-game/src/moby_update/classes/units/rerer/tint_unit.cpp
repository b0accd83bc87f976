/*
 * Derives a packed screen colour from a unit's signed 16-bit timer without changing any state.
 */
#include "qz-game/src/moby_update/classes/units/rerer/tint_unit.hpp"

#include <bit>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

constexpr int32_t kTintUnitFrames = 80;
constexpr int64_t kTintUnitAlphaScale = 80;
constexpr uint32_t kTintUnitRed = 0xAA;

}  // namespace

std::optional<uint32_t> tint_unit_colour(const MobyArray& mobys, const GameState& game, uint64_t slot) {
    if (slot >= mobys.size()) return std::nullopt;
    const MobyRecord& m = mobys[slot];
    if (m.pvars.size() < kTintUnitLeastPvars) return std::nullopt;
    const int32_t r = formats::ps2_scale_frames(game.frame_time_factor, kTintUnitFrames);
    const int16_t timer = std::bit_cast<int16_t>(formats::load_le16(m.pvars.data() + kTintUnitTimer));
    // Ruling out r of 0 here also protects the division below.
    if (r == 0 || timer >= r) return std::nullopt;
    // With r 80 and timer 20, alpha is 60 * 80 / 80 = 60, giving 0x3C0000AA.
    const int64_t alpha = (int64_t{r} - timer) * kTintUnitAlphaScale / r;
    return (wrapping_cast<uint32_t>(alpha) & 0xFFu) << 24 | kTintUnitRed;
}

}  // namespace qz::game
