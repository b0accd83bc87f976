// The support gunship's shot (class 1633, kind 60): it grows from half size
// to its class's, holds its heading for its first tick, then turns a little
// each tick toward the aim it was given, flies at two thirds of a unit a
// tick and hits the first thing on its way. A plain wall shortens its life
// to three ticks; a moby or a marked surface ends it at the hit point; it
// vanishes outside the world or 64 from the camera. Plain single precision.
//
// The path gunship (class 688, kind 24) flies a level path with the flyers'
// path following, fires a missile at one of its target cuboids each time it
// reaches one of its fire points, and once the hero walks into its trigger
// cuboid takes the camera, flies off and is gone for good. A destroying hit
// blows it up with its attached mobys. Plain single precision but for the
// frame counts and the random draws.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

inline constexpr uint16_t kGunshipShotClass = 1633;

// The shot's private block (24 bytes; a shorter one does nothing).
namespace gunship_shot_field {
inline constexpr uint64_t kYawSpeed = 0;    // f32 0 at the launch
inline constexpr uint64_t kPitchSpeed = 4;  // f32 0 at the launch
inline constexpr uint64_t kAimYaw = 8;      // f32
inline constexpr uint64_t kAimPitch = 12;   // f32 rotation y: the elevation negated
inline constexpr uint64_t kOwner = 16;      // i32 the gunship, left out of the hit test when not negative
inline constexpr uint64_t kLife = 20;       // i16 ticks, scaled 35 at the launch
inline constexpr uint64_t kLaunchLife = 22; // i16 scaled 35 at the launch
inline constexpr uint64_t kSize = 24;
}  // namespace gunship_shot_field

struct ServicesContext;

inline constexpr uint16_t kPathGunshipClass = 688;
// The attached parts it signals as it leaves or dies.
inline constexpr uint16_t kPathGunshipPartClass = 459;
inline constexpr std::string_view kPathGunshipNoPath = "gunship 688: no path";

// The path gunship's private block (nothing runs below 512 bytes). The
// flyer words (point index 96, path 116, the curve points 208 and 224, the
// speed 252) are the path following's own.
namespace path_gunship_field {
inline constexpr uint64_t kAliveByte = 43;    // u8 1 each tick
inline constexpr uint64_t kAliveValue = 44;   // u8 47 each tick
inline constexpr std::array<uint64_t, 4> kCompanions = {320, 324, 328, 332};  // i32 removed with it
inline constexpr uint64_t kLastVolley = 364;  // i32 the path point of the last volley
inline constexpr uint64_t kTriggerCuboid = 368;  // i32 -1: it only flies
inline constexpr uint64_t kCameraCuboid = 372;   // i32 -1: no camera and no leaving
inline constexpr uint64_t kBaseScale = 376;   // f32
inline constexpr uint64_t kBaseSpeed = 380;   // f32
inline constexpr uint64_t kFirePoints = 384;  // u8 x 4 path point indices
inline constexpr uint64_t kMuzzle = 388;      // u16 bit 0 the muzzle joint
inline constexpr uint64_t kLeaving = 390;     // i16 ticks left, -1 not leaving
inline constexpr uint64_t kVetoCuboid = 392;  // i32 no volley with the camera in it
inline constexpr uint64_t kHeroCuboid = 396;  // i32 whether the hero is in it goes to the missile
inline constexpr uint64_t kTargets = 400;     // i32 x 4 per fire point, -1 empty
inline constexpr uint64_t kMarkers = 464;     // i32 x 8 class-700 markers
inline constexpr std::array<uint64_t, 4> kParts = {496, 500, 504, 508};  // i32 class-459 parts
inline constexpr uint64_t kBlock = 512;
}  // namespace path_gunship_field

// Signals the attached parts in order; mode 1 passes over removed ones.
void path_gunship_signal_parts(ServicesContext& ctx, uint64_t gunship, uint32_t mode);

// The target cuboids of fire point k (0 to 3) that are not -1, in order.
std::vector<int32_t> path_gunship_volley_targets(const MobyArray& table, uint64_t gunship, uint32_t k);

// A class-686 missile at `start` flying at `velocity` (its length the
// arrival radius) toward `target`, with its trails, launch sound and grid
// cell. Not taken without a free slot.
SlotSpawn path_gunship_launch_missile(ServicesContext& ctx, uint64_t gunship, const std::array<float, 4>& start,
                                      const std::array<float, 4>& velocity, const std::array<float, 4>& target,
                                      bool hero_flag);

// Kind 24.
void path_gunship_update(ServicesContext& ctx, uint64_t slot);

// ---- The support gunship's dock (kind 58) ---------------------------------------

// The dock turns toward the bearing the gunship writes into its block and
// plays its opening, launch and closing animations by the command the
// gunship writes into its unit-flags byte.
namespace gunship_dock_field {
inline constexpr uint64_t kBearing = 0;  // f32 the heading to face
inline constexpr uint64_t kTurnSpeed = 4;  // f32
inline constexpr uint64_t kTurnBlock = 8;
}  // namespace gunship_dock_field

// The commands the gunship sends its dock.
namespace gunship_dock_command {
inline constexpr uint8_t kRest = 1, kHeroNear = 3, kLaunch = 5;
}  // namespace gunship_dock_command

// The dock state in which its launch animation has run.
inline constexpr uint8_t kGunshipDockLaunched = 5;

// One step of the dock's animation states (0 to 7).
void gunship_dock_anim_step(ServicesContext& ctx, uint64_t slot);
// Kind 58.
void gunship_dock_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
