// The loose pieces that explosions and breaking objects throw, each on its
// own timer:
// - the blast debris chunk (class 122): flies under gravity, spins about two
//   axes, may trail smoke, shrinks over the last quarter of its life;
// - the falling flake (class 428): drifts with air drag, falls at a capped
//   speed, spins and rocks, fades out at the end or goes when out of view;
// - the debris chunk (classes 149, 348, 349, 354..359, 363, 364): falls,
//   spins, bounces off the level a limited number of times, then fades once
//   3 units below its floor;
// - the tumbling piece (classes 1736.. 1817): flies and turns about its
//   pivot, bounces off the level and the mobys keeping its speed, then fades
//   out or blows up.
// Plain single precision; the tumbling spin's matrices and the fade time in
// console arithmetic.
//
// Blast chunk block (grown to 32): 0 velocity x, y, z; 16 pitch spin; 20 roll
// spin; 24 life (i16); 26 starting life (i16); 28 scale before shrinking.
// Its group signal byte is its style: bit 0 smoke, bits 1..3 the colour order.
// Flake block (at least 48): 0 velocity (vec4); 28 life (i32); 32 lowest z
// velocity; 36 rock direction (+1 or -1); 40 spin; 44 rock speed.
// Debris chunk block (grown to 48): 4 floor; 8 the bounce probe's radius
// (its spawner's size x 0.25); 12 bounces left (i16); 14 bounce delay (i16);
// 16 velocity (vec4); 32 spin (vec4).
// Tumbling block (at least 64 once used): 0 velocity (vec4); 16 spin (Euler
// x, y, z); 32 pivot x, y, z; 44 size; 48 timer; 52 end flags (bit 0 fade,
// else explode; bit 1 the light explosion); 56 gravity.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

namespace blast_debris_pvar {
inline constexpr uint64_t kVelocity = 0, kPitchSpin = 16, kRollSpin = 20, kLife = 24, kLifeStart = 26, kScale = 28,
                          kSize = 32;
}  // namespace blast_debris_pvar

namespace flake_pvar {
inline constexpr uint64_t kVelocity = 0, kLife = 28, kFallLimit = 32, kRockDir = 36, kSpin = 40, kRockSpeed = 44,
                          kSize = 48;
}  // namespace flake_pvar

namespace debris_chunk_pvar {
inline constexpr uint64_t kFloor = 4, kProbe = 8, kBounces = 12, kDelay = 14, kVelocity = 16, kSpin = 32, kSize = 48;
}  // namespace debris_chunk_pvar

namespace tumble_pvar {
inline constexpr uint64_t kVelocity = 0, kSpin = 16, kPivot = 32, kSize = 44, kTimer = 48, kEndFlags = 52,
                          kGravity = 56, kBlock = 60;
}  // namespace tumble_pvar

// The four smoke colours of the blast chunk's trail (packed RGBA, red lowest).
inline constexpr std::array<uint32_t, 4> kSmokeColours{0x2FFFFFFFu, 0x2F00FFFFu, 0x2F007FFFu, 0x2F004FFFu};

// The colour channels reordered by bits 1..3 of the chunk's style byte
// (alpha kept); a style of 0 or 1 keeps the colour.
uint32_t blast_debris_colour(uint32_t colour, uint8_t style);

// Kind 17.
void blast_debris_update(ServicesContext& ctx, uint64_t slot);
// Kind 68.
void falling_flake_update(ServicesContext& ctx, uint64_t slot);
// Kind 6.
void debris_chunk_update(ServicesContext& ctx, uint64_t slot);
// Kind 13.
void tumbling_debris_update(ServicesContext& ctx, uint64_t slot);

// v mirrored off the plane of normal n (any length) when v moves into it;
// otherwise v. Plain floats; w carried.
std::array<float, 4> reflect_velocity(const std::array<float, 4>& v, const std::array<float, 3>& n);

}  // namespace qz::game
