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
struct GameState;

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

// ---- The support gunship (kind 59) ---------------------------------------------

// The support gunship waits at its dock until the hero, with its item out,
// stands in its trigger cuboid in view of the dock; then it flies to him
// while he is held, escorts him for at most 5400 ticks or 100 homing shots,
// spins and fades out and is back home. Plain single precision but for the
// frame counts and the random draws.
namespace gunship_field {
inline constexpr uint64_t kGoal = 0;        // 4 x f32
inline constexpr uint64_t kVelocity = 16;   // 4 x f32 the displacement a tick
inline constexpr uint64_t kStart = 32;      // 4 x f32 written once
inline constexpr uint64_t kHome = 48;       // 4 x f32
inline constexpr uint64_t kCuboid = 64;     // i32 the hero's trigger cuboid, -1 never
inline constexpr uint64_t kDock = 72;       // i32 the dock's moby index
inline constexpr uint64_t kStuck = 80;      // u16
inline constexpr uint64_t kPause = 82;      // i16 the pause and leave timer
inline constexpr uint64_t kCooldown = 84;   // i16
inline constexpr uint64_t kMuzzle = 86;     // u8 bit 0 the muzzle joint
inline constexpr uint64_t kStay = 88;       // u32
inline constexpr uint64_t kShots = 92;      // u32
inline constexpr uint64_t kTarget = 96;     // u32 moby index + 1, 0 none
inline constexpr uint64_t kVoice = 100;     // i32 the engine loop, -1 none
inline constexpr uint64_t kGlowA = 112;     // 4 x f32 joint 3
inline constexpr uint64_t kGlowB = 128;     // 4 x f32 joint 4
inline constexpr uint64_t kHeadManip = 144; // joint-5 manipulator record
inline constexpr uint64_t kMotion = 208;    // the walk's motion block
inline constexpr uint64_t kEscortWord = 212;
inline constexpr uint64_t kTurnSpeed = 228;
inline constexpr uint64_t kProbe = 256;
inline constexpr uint64_t kTurnGain = 268, kTurnDamping = 272, kTurnLimit = 276;
inline constexpr uint64_t kMinBlock = 208;  // shorter: nothing runs
inline constexpr uint64_t kBlock = 288;     // a shorter block is grown to it
}  // namespace gunship_field

// The gunship's own flight mode in its unit-flags byte.
namespace gunship_mode {
inline constexpr uint8_t kHover = 0, kChase = 2;
}  // namespace gunship_mode

// The goal 1.1 before the hero along his forward axis, 1 along his up axis
// and 1 higher; the goal 1 before him.
void gunship_goal_above_hero(ServicesContext& ctx, uint64_t slot);
void gunship_goal_before_hero(ServicesContext& ctx, uint64_t slot);
// One step of the flight toward the goal (a turn in hover, a turn and an
// eased, collided move in chase), then the roll and pitch that follow.
void gunship_fly_step(ServicesContext& ctx, uint64_t slot);
// Sequence 1 with a drawn blend unless it plays, then a drawn speed.
void gunship_idle_anim(ServicesContext& ctx, uint64_t slot);
void gunship_rest_anim(ServicesContext& ctx, uint64_t slot);

struct GunshipTarget {
    bool found = false;
    uint64_t index = 0;
    friend bool operator==(const GunshipTarget&, const GunshipTarget&) = default;
};
// The targetable moby of the frame's update order with the best score of
// distance and aim errors from the muzzle, in a clear line of fire.
GunshipTarget gunship_pick_target(ServicesContext& ctx, uint64_t slot, const std::array<float, 4>& muzzle);

// Kind 59.
void gunship_update(ServicesContext& ctx, uint64_t slot);

// Whether the spawn id is down as destroyed on this level (the pending
// respawn map with a nonzero byte, or the destroyed (level, id) pairs).
bool gunship_spawn_destroyed(const GameState& g, int16_t id);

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

// The smoking wreck (kind 26) and its debris chunks (kind 27, classes 696 to
// 698; other classes throw them too). While its life runs the wreck puffs
// two smoke particles a tick and, on ticks when its debris timer is 0,
// throws a chunk one tick in twenty. A chunk falls, spins, bounces off the
// level with random kicks and bursts into 40 particles once it rests or its
// life runs out, or fades out by its life in fade mode. Plain single
// precision; the angles of the draws and the reflection in console floats.
namespace gunship {

inline constexpr uint16_t kDebrisChunkFirstClass = 696;

// The wreck's block (16 bytes; a shorter one does nothing).
namespace wreck_field {
inline constexpr uint64_t kLife = 0;         // i32 ticks, 0 spent
inline constexpr uint64_t kAfterLife = 4;    // i16 set to scaled 120 as the life ends
inline constexpr uint64_t kDebrisTimer = 6;  // i16 chunks only while 0
inline constexpr uint64_t kHeight = 12;      // f32 the emission point above the position
inline constexpr uint64_t kBlock = 16;
}  // namespace wreck_field

// The chunk's block (44 bytes; a shorter one does nothing), as the spinning
// debris spawn fills it.
namespace chunk_field {
inline constexpr uint64_t kVelocity = 0;  // 4 x f32 a tick
inline constexpr uint64_t kLife = 16;     // i32 ticks
inline constexpr uint64_t kRadius = 20;   // f32 the probe of the rest test
inline constexpr uint64_t kSpin = 24;     // f32 heading change a tick
inline constexpr uint64_t kCooldown = 28; // i32 ticks before collisions are tested
inline constexpr uint64_t kFade = 32;     // i32 non-zero: fade out by life, no burst
inline constexpr uint64_t kGravity = 36;  // f32 taken off the velocity's z each tick
inline constexpr uint64_t kLifeTotal = 40;  // i32 the fade's reference
inline constexpr uint64_t kBlock = 44;
}  // namespace chunk_field

void wreck_smoke_update(ServicesContext& ctx, uint64_t slot);
void debris_chunk_update(ServicesContext& ctx, uint64_t slot);

// The fading chunk's alpha: life x 127 / the total (at least 1), taken wide
// so that a long life does not overflow.
uint8_t debris_chunk_fade_alpha(int32_t life, int32_t total);

}  // namespace gunship

}  // namespace qz::game
