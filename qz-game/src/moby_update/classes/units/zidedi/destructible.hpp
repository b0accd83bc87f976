// The destructible object of level 13 ("U438 1805", class 1805). It stands
// still and takes hits: a hit no stronger than the health left lowers it and
// flashes the object red; a stronger one destroys it on the next tick. Then
// it pays out 4 to 7 bolts, raises story flag 22 when it was the last
// standing member of its group, bursts into eight pieces of wreckage (classes
// 1801 to 1804 twice) around a point 1.7 above it with a flash and smoke, and
// is removed; a level moby (spawn id 0 or more) is remembered as destroyed on
// its level, so that it is removed at once when the level is placed again.
//
// Block (nothing but the removal check under 112 bytes): 0x20 health (f32)
// inside the hit block at 0x20..0x3f; the hit flash at 0x60..0x6f, its red
// target at 0x67. Plain single precision; the wreckage's offsets are console
// draws.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct ServicesContext;

namespace zidedi_destructible_pvar {
inline constexpr uint64_t kHitBlock = 0x20;
inline constexpr uint64_t kHealth = 0x20;
inline constexpr uint64_t kFlash = 0x60;
inline constexpr uint64_t kFlashRed = 0x67;
inline constexpr uint64_t kBlock = 0x70;
}  // namespace zidedi_destructible_pvar

inline constexpr uint16_t kZidediDestructibleClass = 1805;
inline constexpr uint32_t kZidediDestructibleStoryFlag = 22;
// The hit bit the object answers to.
inline constexpr uint32_t kZidediDestructibleHitBit = 0x10000;

// The final explosion: it hurts nothing.
inline constexpr ExplosionRecord kZidediDestructibleBlast{0.0f, 0.0f, 6.0f, 3.0f, 9.0f, 1.1f, 15.0f,
                                                          10,   3,    16,   3,    0,    1};

// "U438 1805".
void zidedi_destructible_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
