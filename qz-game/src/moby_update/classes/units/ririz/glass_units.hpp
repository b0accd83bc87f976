// The units that make the glass of level 6 drawn: the breakable pane asks
// for its intact or broken glass every tick and, once its trigger has fired,
// plays the short break view (fade, fixed camera, the hero placed, the
// camera blending back behind him) and shatters when its partner crashes
// through, leaving a broken frame and fifty shards; the glass effects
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

namespace glass_pane_pvar {
inline constexpr uint64_t kSize = 40;
inline constexpr uint64_t kVariant = 0x00;       // u32: nonzero the records 6/4, zero 5/3
inline constexpr uint64_t kIntact = 0x04;        // u32
inline constexpr uint64_t kTrigger = 0x08;       // i32 moby row
inline constexpr uint64_t kDropCuboid = 0x0c;    // i32, -1 once moved
inline constexpr uint64_t kHeroCuboid = 0x10;    // i32
inline constexpr uint64_t kCameraCuboid = 0x14;  // i32
inline constexpr uint64_t kProgress = 0x18;      // f32 0..1
inline constexpr uint64_t kSpeed = 0x1c;         // f32
inline constexpr uint64_t kPartner = 0x20;       // i32 moby row, -1 none needed
inline constexpr uint64_t kTimer = 0x24;         // u32
}  // namespace glass_pane_pvar

namespace glass_pane_state {
inline constexpr uint8_t kSetUp = 0, kArmed = 1, kFadeOut = 2, kBreakView = 3, kShatteredEarly = 4, kDone = 5;
}  // namespace glass_pane_state

inline constexpr uint16_t kGlassFrameClass = 1084;
// The hero's placement value during the break view.
inline constexpr uint32_t kGlassPaneHeldHero = 114;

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

// The pane breaks: no longer intact, a broken frame (class 1084) in its
// place, the pane hidden, fifty shards thrown around it.
void glass_pane_shatter(ServicesContext& ctx, uint64_t slot);
// The drop cuboid (when it names one) is moved under the hero; it is
// forgotten either way.
void glass_pane_drop_cuboid(ServicesContext& ctx, uint64_t slot);

void ririz_glass_pane_update(ServicesContext& ctx, uint64_t slot);
void ririz_glass_effects_update(ServicesContext& ctx, uint64_t slot);
void ririz_glass_shard_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
