// The level-18 flip props ("U597 1434", classes 1434 and 1435): shown, they
// hide while the boss's scene 3 plays (or in the level's first ticks when
// the boss has already flipped them, console global 0x1623a0); hidden, they
// turn over once that global is set, half a turn about x and mirrored about
// the height 101.6, and show again as soon as no cut-scene plays. A prop
// whose rotation x is not exactly 0 never turns. States: 0 fresh, 1 shown,
// 2 hidden.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// Console global: set by the boss during its mid-fight scene.
inline constexpr uint32_t kVuduzaFlippedGlobal = 0x1623a0;

namespace vuduza_flip_props_state {
inline constexpr uint8_t kFresh = 0, kShown = 1, kHidden = 2;
}  // namespace vuduza_flip_props_state

// "U597 1434".
void vuduza_flip_props_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
