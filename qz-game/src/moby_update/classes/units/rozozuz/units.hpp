// Level units of level 1 (rozozuz): the falling drip (class 787), a drop of
// liquid that falls and spins, splashes where it lands (its landing sound
// once, a ripple on the water bodies, a splash), then sinks slowly, its
// shadow shrinking, until its lifetime ends; a landing on a surface whose
// flags name bits 0 to 4 or 31 removes it at once. Plain single precision;
// no draws of its own.
//
// Private block (at least 32 bytes, else nothing happens): 0 velocity
// (vec4), 16 gravity (f32), 20 lifetime (i32 ticks), 24 landed (i32), 28
// spin (f32, added to the first rotation lane a tick).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace drip_pvar {
inline constexpr uint64_t kVelocity = 0, kGravity = 16, kLifetime = 20, kLanded = 24, kSpin = 28, kBlock = 32;
}  // namespace drip_pvar

inline constexpr uint16_t kDripClass = 787;

// The unit's update ("787 drip").
void drip_update(ServicesContext& ctx, uint64_t slot);

// The helmet (class 1290): a spinning, glowing item the hero collects. It
// gives item 7, plays the level's pickup scene and shows the item's texts;
// on a level where the hero owns the item already it is removed at once.
// Plain single precision; its glow draws through the pulse record.
//
// Private block (grown to 80 bytes): 0 the scene to request on pickup (i32,
// -1 none), 4 the linked moby whose spawn id is marked on pickup (i32;
// negative or out of the table: none), 16 the pulse record.
namespace helmet_pvar {
inline constexpr uint64_t kScene = 0, kLinked = 4, kPulse = 16, kBlock = 80;
}  // namespace helmet_pvar

inline constexpr uint16_t kHelmetClass = 1290;
inline constexpr uint32_t kHelmetItem = 7;
inline constexpr const char* kHelmetNoScene = "helmet 1290: no scene (STUB_printf)";
inline constexpr const char* kHelmetNoLink = "helmet 1290: no linked moby (STUB_printf)";

// The unit's update ("U321 1290").
void helmet_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
