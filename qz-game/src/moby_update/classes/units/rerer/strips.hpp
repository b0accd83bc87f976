// The level-12 light strips ("U432 384", class 384): a fan of eight glowing
// strips hanging from the moby. Its group-control byte is the mode word:
// bit 0 low strips with their tops curved down, bit 1 high strips curved
// up; bit 3 asks for the first mode and bit 2 for the second (bit 3 wins).
// A mode change runs a 105-frame timer of rising or falling sparks, and the
// strips' height eases 0.1 a tick to -1 or 3. Timer, sparks and height stand
// still while a screen fade runs. Every tick asks for a draw through
// "U432 384 strips" (kind 9).
//
// Block (grown to 12 bytes): 0 pulse phase (radians), 4 mode-change timer
// (frames), 8 height offset.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kRererStripsClass = 384;

namespace rerer_strips_pvar {
inline constexpr uint64_t kPhase = 0;
inline constexpr uint64_t kTimer = 4;
inline constexpr uint64_t kHeight = 8;
inline constexpr uint64_t kBlock = 12;
}  // namespace rerer_strips_pvar

// "U432 384".
void rerer_strips_update(ServicesContext& ctx, uint64_t slot);

// The eight strips (texture 16, kind 0); none for a slot outside the table
// or a block shorter than 12 bytes.
std::optional<FxPrimBatch> rerer_strips_draw(const MobyArray& table, uint64_t slot);

}  // namespace qz::game
