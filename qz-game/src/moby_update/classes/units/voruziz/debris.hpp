// Level 14's flying debris and rail sparks. Class 325 ("U641 325") is a
// glowing piece thrown away from the hero: it flies a ballistic arc,
// spinning, trails small fiery particles, glows red on about every other
// tick through "U641 325 glow", and explodes on its first contact (other
// than its spawner) or after 200 frames. Class 403 ("U642 403") is, in
// mode 1, a second piece of flying debris that trails sparks instead of
// glowing; in mode 0 a spark running along its spawner's grind rail at a
// fixed speed for 90 frames, trailing sparks every tick, then popping.
// Both leave the world box [2, 1021] silently.
//
// The spawners (spawn_class325, spawn_class403) fill the blocks.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kVoruzizDebrisClass = 325;
inline constexpr uint16_t kVoruzizSparkClass = 403;
inline constexpr uint32_t kDebrisGlowAddress = 0x2DEC40;  // "U641 325 glow", level 14
inline constexpr uint64_t kDebrisBlockBytes = 40;
inline constexpr uint64_t kDebrisGlowBlockBytes = 56;
inline constexpr uint64_t kSparkBlockBytes = 64;

namespace debris_pvar {
inline constexpr uint64_t kVelocity = 0;    // x, y, z, w (w carried unchanged)
inline constexpr uint64_t kSpin = 16;       // x, y, z: radians a tick
inline constexpr uint64_t kLife = 32;       // i32 countdown
inline constexpr uint64_t kParent = 36;     // i32: the spawner's row + 1
inline constexpr uint64_t kViewPoint = 40;  // x, y, z, then 1.0: the viewpoint the glow faces
}  // namespace debris_pvar

namespace spark_pvar {
inline constexpr uint64_t kParent = 0;      // i32: the spawner's row + 1
inline constexpr uint64_t kLife = 4;        // i32 countdown
inline constexpr uint64_t kSpeed = 8;       // f32: along the rail a tick (mode 0)
inline constexpr uint64_t kRail = 12;       // i32: grind path index (mode 0)
inline constexpr uint64_t kSegment = 16;    // i32: rail cursor (mode 0)
inline constexpr uint64_t kDistance = 20;   // f32: rail cursor (mode 0)
inline constexpr uint64_t kStepX = 24;      // f32: last tick's x step (mode 0)
inline constexpr uint64_t kStepY = 28;      // f32: last tick's y step (mode 0)
inline constexpr uint64_t kSpin = 32;       // x, y, z (mode 1)
inline constexpr uint64_t kVelocity = 48;   // x, y, z, w (mode 1)
}  // namespace spark_pvar

// One ballistic step: the velocity at `velocity` added to the position,
// then its x and y damped by 0.97 while above 0.05 in magnitude, its z
// damped only while rising and lowered by 0.003; the rotation turned by the
// three spins at `spin`, each angle wrapped into [-pi, pi). Plain floats.
void voruziz_debris_motion(ServicesContext& ctx, uint64_t row, uint64_t velocity, uint64_t spin);
// Its two halves: the velocity step with its drag and gravity, and the turn
// by the spins.
void voruziz_debris_fly(ServicesContext& ctx, uint64_t row, uint64_t velocity);
void voruziz_debris_spin(ServicesContext& ctx, uint64_t row, uint64_t spin);

void voruziz_debris_update(ServicesContext& ctx, uint64_t row);
void voruziz_spark_update(ServicesContext& ctx, uint64_t row);

// The sparks of a class-403 moby: four glow sparks at its nose, a fiery
// spark and a puff of smoke at its emission point.
void voruziz_spark_fx(ServicesContext& ctx, uint64_t row);

// Four type-69 glow sparks at the point, tied to the row: one drifting
// (random direction and size), three still ones of two frames with the given
// flag word, the last of them large now and then. The rail bot's eye, the
// zapper's joint 1 and the class-403 nose share them.
void voruziz_glow_sparks(ServicesContext& ctx, const Ps2Vec& point, uint64_t row, uint16_t flag_word);

// The glow record's hooks: the viewpoint stored (non-finite lanes made
// finite), and the red glow facing it.
void voruziz_debris_glow_frame_hook(ServicesContext& ctx, uint64_t row);
std::optional<FxPrimBatch> voruziz_debris_glow_fx(const MobyArray& table, uint64_t row);

}  // namespace qz::game
