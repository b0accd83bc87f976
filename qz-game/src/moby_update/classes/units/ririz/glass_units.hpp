// The units that make the glass of level 6 drawn: the glass effects
// controller publishes the camera position and two camera angles for the
// glass hook and asks for pane 0 every tick, and for panes 1 and 2 while the
// camera is inside chosen level cuboids; the thrown glass shards fly, spin,
// fall and vanish.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace glass_controller_pvar {
inline constexpr uint64_t kSize = 80;
inline constexpr uint64_t kFirstSet = 0x00;   // four i32 cuboid indexes
inline constexpr uint64_t kSecondSet = 0x40;  // four i32 cuboid indexes
}  // namespace glass_controller_pvar

namespace glass_shard_pvar {
inline constexpr uint64_t kSize = 28;
inline constexpr uint64_t kVelocity = 0x00;  // x, y, z, w
inline constexpr uint64_t kSpin = 0x10;      // radians a tick around x, y, z
}  // namespace glass_shard_pvar

inline constexpr uint32_t kGlassUnitsLevel = 6;
// The hero state kind in which panes 1 and 2 are always asked for.
inline constexpr uint32_t kGlassControllerHeroKind = 15;

// Writes the camera position into the glass camera words.
void glass_write_camera_words(ServicesContext& ctx);
// Queues the kind-9 effect call of the level-6 record at `address` for the
// moby (nothing when the queue is full or no such record exists).
void glass_queue_pane(ServicesContext& ctx, uint32_t address, uint64_t slot);

void ririz_glass_effects_update(ServicesContext& ctx, uint64_t slot);
void ririz_glass_shard_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
