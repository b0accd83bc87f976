// The pickup parachute of level 11 ("1219 parachute", class 1219): the
// pickup unit spawns it over its pickup and links the two (the pickup's row
// + 1 at 112). The parachute opens, hangs where it can be shot, and
// collapses when shot down, letting its pickup fall (the pickup's state 3).
// A parachute whose pickup is gone is removed at once.
//
// States: 0 start, 1 opening, 2 hanging, 3 collapsing, 4 removed.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace dadurude_parachute_pvar {
inline constexpr uint64_t kHealth = 32;     // f32; also the hit record handed to the hit intake
inline constexpr uint64_t kHitTimer = 38;   // u16
inline constexpr uint64_t kFlash = 96;      // the colour-flash record
inline constexpr uint64_t kFlashLevel = 103;
inline constexpr uint64_t kPickup = 112;    // row + 1 of the pickup, 0 none
inline constexpr uint64_t kBlock = 116;
}  // namespace dadurude_parachute_pvar

inline constexpr uint16_t kDadurudeParachuteClass = 1219;
// The pickup's state once its parachute is shot down.
inline constexpr uint8_t kDadurudeParachutePickupFalls = 3;

void parachute_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
