// The energy ball of the Giant Zinko body's head beam ("Giant Zinko 0x5f3",
// class 1523). While the body charges it (the charge word set from outside
// every tick) it swirls sparks into itself, more as the charge grows, keeps
// a flickering point light and ramps the alpha of the shared beam colour
// word; on the first tick without a charge it is released along the hero's
// heading and flies for 60 frames, hitting everything within a radius that
// grows from 3 units, shedding a glow, smoke, trail sparks and core sparks.
// It ends (the moby registered under 0x161484 is removed) when its time is
// up, when it leaves the box 2..1021 or when the hero leaves the giant body.
//
// Block (grown to 128 bytes every tick): 0 flight velocity (3 x f32); 16
// charge ticks; 20 flight age; 44 light slot (i16, -1 none); 46 the charge
// word, cleared at the end of every tick of states 0 and 1. Plain single
// precision; the console's generator and frame scaling.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kGiantBeamClass = 1523;

namespace giant_beam_pvar {
inline constexpr uint64_t kVelocity = 0;
inline constexpr uint64_t kCharge = 16;
inline constexpr uint64_t kAge = 20;
inline constexpr uint64_t kLight = 44;
inline constexpr uint64_t kCharging = 46;
inline constexpr uint64_t kBlock = 128;
}  // namespace giant_beam_pvar

// The beam's console words.
namespace giant_beam_global {
inline constexpr uint32_t kOn = 0x15F320;
inline constexpr uint32_t kCharged = 0x15F330;
inline constexpr uint32_t kColour = 0x15F334;
inline constexpr uint32_t kLowA = 0x15F338;
inline constexpr uint32_t kLowB = 0x15F33C;
inline constexpr uint32_t kBall = 0x161484;
}  // namespace giant_beam_global

// "Giant Zinko 0x5f3".
void giant_beam_update(ServicesContext& ctx, uint64_t slot);

// One type-69 spark tied to the row: its pool slot, none when the pool was
// full or without a particle system (whose draws are then taken as the
// spark's own would be).
std::optional<uint32_t> giant_beam_spark(ServicesContext& ctx, const Ps2Vec& position, const Ps2Vec& velocity,
                                         uint64_t row);

}  // namespace qz::game
