// The bomb mortar of level 10 ("U352 939", class 939) and its bomb ("U352
// 938", class 938). The mortar lobs a bomb every 240 to 600 ticks (frame-
// scaled), 50 to 60 degrees up and within 10 degrees of its heading. The bomb
// flies under gravity, bounces off the level and off other mobys with a loss
// of speed at each bounce, and comes to rest on flat enough ground; resting,
// it glows brighter for 240 ticks and then explodes (an area hit of radius
// 1.5 and the common explosion effect). A hit from another class knocks it
// away, and a knocked bomb explodes at its next contact; a hit that carries a
// detonation byte sets it off at once. Below height 2.0 it explodes; outside
// the cube [1, 511] it is removed without an explosion.
//
// Plain single precision with the host-maths sine, cosine, arc tangent and
// square root; the draws, the frame scaling, the reflection off a surface
// and the collision queries are the console's.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kDodivMortarClass = 939;
inline constexpr uint16_t kDodivBombClass = 938;

namespace dodiv_mortar_pvar {
inline constexpr uint64_t kTimer = 0;  // i32 ticks until the next shot
inline constexpr uint64_t kBlock = 4;
}  // namespace dodiv_mortar_pvar

namespace dodiv_bomb_pvar {
inline constexpr uint64_t kVelocity = 0;  // vec4 per tick
inline constexpr uint64_t kMortar = 16;   // i32 mortar row + 1
inline constexpr uint64_t kTimer = 20;    // i16: in flight the ticks without collisions, at rest the fuse
inline constexpr uint64_t kSpare = 22;    // u16 0
inline constexpr uint64_t kSpinA = 24;    // f32 1 to 3 degrees in radians
inline constexpr uint64_t kSpinB = 28;    // f32 a second such value
inline constexpr uint64_t kBlock = 32;
}  // namespace dodiv_bomb_pvar

namespace dodiv_bomb_state {
inline constexpr uint8_t kFlight = 0;
inline constexpr uint8_t kResting = 1;
inline constexpr uint8_t kKnocked = 2;
inline constexpr uint8_t kExploding = 3;
}  // namespace dodiv_bomb_state

// What a collision step did.
enum class DodivBombContact : int32_t { None = 0, Moby = 1, Level = 2, Rest = 3 };

// "U352 939".
void dodiv_mortar_update(ServicesContext& ctx, uint64_t slot);
// "U352 938".
void dodiv_bomb_update(ServicesContext& ctx, uint64_t slot);

// The bomb's reaction to its pending damage row; its damage slot is 255 after.
void dodiv_bomb_take_hit(ServicesContext& ctx, uint64_t slot);
// The collision step from `before` (the position at the start of the tick)
// to the bomb's position, once its timer has run out.
DodivBombContact dodiv_bomb_bounce(ServicesContext& ctx, uint64_t slot, const Ps2Vec& before);
// Turns rotation x and y toward the surface direction, at most 3 degrees a
// tick each.
void dodiv_bomb_align(MobyArray& table, uint64_t slot, const std::array<float, 3>& direction);

}  // namespace qz::game
