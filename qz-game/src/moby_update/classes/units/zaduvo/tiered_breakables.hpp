// The two tiered breakables of level 9. Every qualifying hit (a damage entry
// of the object's own with flag bit 0x04, not of kind 2) replaces the object
// by the next tier's class, throws pieces with explosion sprites (and, from
// the last tiers, chunks of classes 320 and 321) and explodes. A hit starts a
// ten-frame cooldown in the secondary-state byte (`scene_state`) on the new tier and on an object whose
// next tier could not be spawned (which then stays and breaks again later).
//
// "U310 1285": 1285 -> 1286 -> 1287 -> 1288 -> removed. Block (grown to 4
// bytes): i32 at 0 = flag id k; the level event flag k + 67 is cleared at the
// first tick and raised when the last tier goes (k of -1 or below -67: none).
// Its 30 or 40 pieces (30 under an effect load above 0.85) lie on a ring
// about the object; the last tier throws a chunk with each.
//
// "U302 276": 276 -> 1298 -> 1299 -> 1300 (the static last tier); the
// 1299 object is recorded destroyed (2 higher, for its reward) before it
// goes, and its 1300 gets the mirror flag 0x8000 on an odd seed. Its twenty
// pieces burst from a box about a centre 1.25 up, shifted 2.0 toward the
// camera; a piece throws a chunk when a seed step's bits 16 and 17 are clear.
//
// Plain single precision with the host sine and cosine; the chunks' angles
// are console products. Every draw is taken in the order the console took it.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct ServicesContext;

namespace tiered_breakable_pvar {
inline constexpr uint64_t kFlagId = 0;  // i32, "U310 1285" only
inline constexpr uint64_t kBlock = 4;
}  // namespace tiered_breakable_pvar

// The chunk's block (at least 32 bytes).
namespace tier_chunk_pvar {
inline constexpr uint64_t kVelocity = 0;  // four f32
inline constexpr uint64_t kSpinA = 16;
inline constexpr uint64_t kSpinB = 20;
inline constexpr uint64_t kOwner = 24;  // i32, the spawner + 1
inline constexpr uint64_t kLife = 28;   // i32 ticks
inline constexpr uint64_t kBlock = 32;
}  // namespace tier_chunk_pvar

namespace tiered_class {
inline constexpr uint16_t kFirst = 1285;
inline constexpr uint16_t kLast = 1288;
inline constexpr uint16_t kBFirst = 276;
inline constexpr uint16_t kBSecond = 1298;
inline constexpr uint16_t kBThird = 1299;
inline constexpr uint16_t kBFinal = 1300;
inline constexpr uint16_t kChunk = 320;  // 321 the odd one
}  // namespace tiered_class

// The level event flag of flag id k.
inline constexpr int64_t kTieredFlagBase = 67;

// Both units' blast.
inline constexpr ExplosionRecord kTieredBlast{0.0f, 0.0f, 3.0f, 2.0f, 1.0f, 1.0f, 15.0f, 10, 3, 16, 1, -1, 1};

// "U310 1285".
void tiered_breakable_update(ServicesContext& ctx, uint64_t slot);
// "U302 276".
void tiered_breakable_b_update(ServicesContext& ctx, uint64_t slot);

// One chunk of class 320 + odd at `position` flying at `velocity`, owned by
// `owner`, its scale `size` times its class template's; false when no slot
// was free (nothing drawn then).
bool spawn_tier_chunk(ServicesContext& ctx, float size, uint64_t owner, const Ps2Vec& position,
                      const Ps2Vec& velocity, uint32_t odd);

}  // namespace qz::game
