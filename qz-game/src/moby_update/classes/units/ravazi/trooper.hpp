// The ravazi trooper (class 574, unit "U130 574") and its shot (class 833,
// unit "U130 833"). The shot is a spinning bolt at a fixed speed, carried
// along with the hero's own movement, its pitch bent toward the target's aim
// point, a flame and a smoke particle behind it each tick; it hurts the
// first moby it touches and bursts the tick after. Plain single precision
// with the host maths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kRavaziTrooperShotClass = 833;

// The shot's private block (48 bytes; a shorter one does nothing).
namespace ravazi_trooper_shot_field {
inline constexpr uint64_t kVelocity = 0;  // f32 x4 a tick
inline constexpr uint64_t kOwner = 16;    // i32 left out of the shot's tests
inline constexpr uint64_t kLife = 20;     // i32 ticks
inline constexpr uint64_t kValue = 24;    // f32 the spawn value (0.75 from the trooper)
inline constexpr uint64_t kYaw = 28;      // f32 the heading it keeps
inline constexpr uint64_t kPitchRate = 32;  // f32
inline constexpr uint64_t kSpeed = 36;    // f32
inline constexpr uint64_t kSpare = 40;    // f32 0 at the spawn
inline constexpr uint64_t kSize = 48;
}  // namespace ravazi_trooper_shot_field

// The shot's states: flying, then bursting (removed on its next update).
inline constexpr uint8_t kRavaziShotFlying = 1, kRavaziShotBursting = 2;

// Spawns a shot of `owner` at `position` flying with `velocity` for `life`
// frames; a wall between the owner and the position puts it at the hit
// point with no life and no speed. False without a free slot.
bool trooper_spawn_shot(ServicesContext& ctx, float yaw, float speed, float value, const Ps2Vec& velocity,
                        const Ps2Vec& position, uint64_t owner, int32_t life_frames);

// The shot's update ("U130 833").
void ravazi_trooper_shot_update(ServicesContext& ctx, uint64_t moby);

// ---- The trooper (class 574, unit "U130 574") ----------------------------------
//
// The armed foot soldier of the ravazi level: it watches for its target,
// turns, aims and fires shots, strikes at close range, runs along its level
// paths, is knocked back by hits, falls, dies and blows up; a trooper linked
// to a train is parked at its path start instead of removed and comes back
// when set to the respawn state. Plain single precision with the host maths;
// frame counts and the flash point's factor through the console operations.

inline constexpr uint16_t kRavaziTrooperClass = 574;

// The trooper's private block (672 bytes; a shorter one does nothing).
namespace ravazi_trooper_field {
inline constexpr uint64_t kHealth = 32;       // f32; the sense record starts here
inline constexpr uint64_t kMaxHealth = 36;    // u16
inline constexpr uint64_t kAlertRequest = 56; // i32, set by other objects
inline constexpr uint64_t kWalkOut = 64;      // f32 x4, the walk's last step
inline constexpr uint64_t kHitA = 80, kHitB = 84;
inline constexpr uint64_t kFlash = 96;        // the colour-flash record
inline constexpr uint64_t kFlashLength = 103; // u8
inline constexpr uint64_t kMotion = 112;      // the launch record
inline constexpr uint64_t kGravity = 128, kAirStep = 132, kRadius = 144, kBodyHeight = 152;
inline constexpr uint64_t kMotionPhase = 174; // u16, 2 = the launch is over
inline constexpr uint64_t kAirSpeed = 188;
inline constexpr uint64_t kWalk = 208;        // the walking record
inline constexpr uint64_t kFallSpeed = 232;
inline constexpr uint64_t kMainCounter = 288; // i32
inline constexpr uint64_t kFleeStep = 292;    // i8
inline constexpr uint64_t kMainPath = 304;    // i32, -1 none
inline constexpr uint64_t kLevelPath = 308;   // i32, -1 none
inline constexpr uint64_t kHeadManip = 336, kHeadYaw = 440;
inline constexpr uint64_t kBodyManip = 464, kBodyYaw = 568;
inline constexpr uint64_t kDelay = 592;       // u16
inline constexpr uint64_t kAlertTimer = 594;  // u16
inline constexpr uint64_t kShots = 596;       // u8
inline constexpr uint64_t kDyingTicks = 597;  // u8
inline constexpr uint64_t kAmbushFlag = 598;  // u16
inline constexpr uint64_t kTurnRate = 600;
inline constexpr uint64_t kMissionWait = 610; // u8
inline constexpr uint64_t kTurnLock = 611;    // u8
inline constexpr uint64_t kTrainLink = 612;   // i32, -1 none
inline constexpr uint64_t kSight = 620, kRange = 624;
inline constexpr uint64_t kPathMode = 628;    // i32
inline constexpr uint64_t kRetreat = 632, kAmbush = 636;
inline constexpr uint64_t kRide = 640;        // i32, -1 none
inline constexpr uint64_t kGuard = 644;       // i32, -1 none
inline constexpr uint64_t kDrawCopy = 648;    // u16
inline constexpr uint64_t kShotSlot = 650;    // u16
inline constexpr uint64_t kTurnGoal = 652;
inline constexpr uint64_t kApproach = 656;    // i32, -1 none
inline constexpr uint64_t kApproachRange = 660;
inline constexpr uint64_t kApproachCounter = 664;  // i32
inline constexpr uint64_t kTrigger = 668;     // i32, a level cuboid, -1 none
inline constexpr uint64_t kSize = 672;
}  // namespace ravazi_trooper_field

// The trooper's states.
namespace ravazi_trooper_state {
inline constexpr uint8_t kInit = 0, kIdle = 1, kGuard = 2, kInert = 3, kAim = 4, kShoot = 5, kMelee = 6, kRun = 7,
                         kMainRun = 8, kApproachRun = 9, kKnocked = 10, kFalling = 11, kTurning = 12, kDying = 13,
                         kParked = 14, kRespawn = 15;
}

// The console global that numbers the troopers' shot slots.
inline constexpr uint32_t kTrooperSlotGlobal = 0x1618f4;

// The push a launch takes: the hit's direction and whether its fourth lane
// is the strength marker.
struct LaunchPush {
    float x = 0, y = 0, z = 0;
    bool marked = false;
};

// Writes a ballistic launch of height h and distance c under gravity g into
// the motion record at `offset`: gravity at +16, horizontal speed at +24,
// vertical speed at +28, mode 9 at +36 and flag 0 at +61; a marked push
// scales the vertical speed by its z and the horizontal one by its length
// in x and y. Returns the push's heading (0 for no push).
float knockback_launch(MobyArray& t, uint64_t moby, uint64_t offset, const LaunchPush& push, float g, float h, float c,
                       bool halve);

// Whether group g (not 255) has a member, its state's bit 7 clear, that is
// a class-573 moby in state 5 or a class-574 moby in state 9.
bool group_has_active_member(const ServicesContext& ctx, uint8_t group);
// False when absent; else whether moby `index` is neither removed nor being removed.
bool moby_is_live(const MobyArray& t, bool present, uint64_t index);

// The trace lines of a trooper removed for `reason` and of one blowing up.
std::string trooper_deleted_text(const ServicesContext& ctx, uint64_t moby, std::string_view reason);
std::string trooper_blew_up_text(const ServicesContext& ctx, uint64_t moby, uint32_t death_bits);

// Blows the trooper up (a harmless blast, three debris mobys), then parks
// it with a train link or removes it without one.
void trooper_blow_up(ServicesContext& ctx, uint64_t moby, uint32_t death_bits);

// The trooper's update ("U130 574").
void ravazi_trooper_update(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
