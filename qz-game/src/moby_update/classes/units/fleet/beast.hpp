// The fleet beast (class 1382, unit "U612 1382"): a creature of the fleet
// that stands at its home, idles, notices the hero, taunts, turns to face
// and charges him while he is inside its home region or while its alarm
// runs, strikes at close range and walks home when he escapes. Its head
// follows the hero and three eye points glow in a colour and rhythm that
// tell its mood ("U612 1382 eyes"). Any accepted hit knocks it back; when it
// lands it bursts into debris. Activation cuboids switch it off while the
// view is elsewhere. Plain single precision with the host maths; the console
// products where named.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct MobyRecord;
struct ServicesContext;

inline constexpr uint16_t kFleetBeastClass = 1382;

// The beast's private block (704 bytes; the level data give the region and
// the cuboids).
namespace fleet_beast_pvar {
inline constexpr uint64_t kHealth = 32;         // f32; the hit record starts here
inline constexpr uint64_t kHitCount = 36;       // u16
inline constexpr uint64_t kAlarmRequest = 56;   // u32, written by other code
inline constexpr uint64_t kRigEnd = 200;        // u16, cleared when the rig hold ends
inline constexpr uint64_t kTimer = 272;         // the hit-flash record
inline constexpr uint64_t kTimerLength = 279;   // u8
inline constexpr uint64_t kMotion = 288;        // the knock-back record
inline constexpr uint64_t kTargetPosition = 384, kTargetRotation = 400, kTargetAimB = 416, kTargetAim = 432;
inline constexpr uint64_t kTarget = 448;        // i32, target row + 1
inline constexpr uint64_t kTargetKind = 452;    // u32: 0 hero, 1 moby, 2 none
inline constexpr uint64_t kRegion = 464;        // i32, home region, -1 none
inline constexpr uint64_t kAlarm = 468;         // f32 frames
inline constexpr uint64_t kWalkSpeed = 472;     // f32 a frame
inline constexpr uint64_t kTurnRate = 476;      // f32 radians a frame
inline constexpr uint64_t kSearchHold = 480, kSearchCountdown = 482;  // u16
inline constexpr uint64_t kSight = 484;         // u8: 0 unseen, 1 seen, 2 seen in front
inline constexpr uint64_t kRegionB = 488;       // i32
inline constexpr uint64_t kChargeSpeed = 492;   // f32
inline constexpr uint64_t kHome = 496;          // vec4
inline constexpr uint64_t kEyes = 512;          // three vec4
inline constexpr uint64_t kHeadManip = 560;     // the head's joint manipulator
inline constexpr uint64_t kPitchTarget = 660, kYawTarget = 664;
inline constexpr uint64_t kWakeCuboid = 688, kOverrideCuboid = 692, kSleepCuboid = 696, kSleepCuboidB = 700;
inline constexpr uint64_t kBlock = 704;
}  // namespace fleet_beast_pvar

namespace fleet_beast_state {
inline constexpr uint8_t kSetup = 0, kIdle = 1, kNotice = 2, kSettle = 3, kTumble = 4, kSearch = 5,
                         kTauntDisguised = 6, kTaunt = 7, kFace = 8, kCharge = 9, kStrike = 10, kWalkHome = 11,
                         kRig = 12, kKnockedBack = 15;
}

// The hero's disguise body.
inline constexpr uint8_t kFleetBeastDisguiseBody = 3;

// "U612 1382".
void fleet_beast_update(ServicesContext& ctx, uint64_t row);
// The sense step: the alarm, the hit, and unless skipped the target and the
// sight byte.
void fleet_beast_sense(ServicesContext& ctx, uint64_t row, bool skip);
// The eye glow by the state, the eye points and the eyes' billboard call.
void fleet_beast_glow(ServicesContext& ctx, uint64_t row);
// The head's pitch and yaw targets toward the hero's aim point, within
// their limits; and the head's manipulator step toward them.
struct FleetBeastHeadAim {
    float pitch = 0, yaw = 0;
};
FleetBeastHeadAim fleet_beast_head_targets(const ServicesContext& ctx, uint64_t row);
void fleet_beast_aim_head(ServicesContext& ctx, uint64_t row);
// Whether the hero stands inside the home region (false without one).
bool fleet_beast_hero_in_region(const ServicesContext& ctx, uint64_t row);
uint8_t fleet_beast_sight(const ServicesContext& ctx, uint64_t row);

// The state logic; false when the beast was removed.
bool fleet_beast_states(ServicesContext& ctx, uint64_t row);
// One walking step toward the point; whether the beast ends within 0.2 of
// it across the ground.
bool fleet_beast_walk_to(ServicesContext& ctx, uint64_t row, float speed, const formats::Ps2Vec& point);
void fleet_beast_enter_search(ServicesContext& ctx, uint64_t row);
void fleet_beast_choose_taunt(ServicesContext& ctx, uint64_t row);
void fleet_beast_enter_idle(ServicesContext& ctx, uint64_t row, int32_t frames);
// The frame count of the class's sequence 0, 1 without one.
int32_t fleet_beast_idle_frames(const ServicesContext& ctx, uint64_t row);
// How far the beast strikes from the walk home at its walking speed.
float fleet_beast_reach(const ServicesContext& ctx, uint64_t row);

// "U612 1382 eyes": one glow of the beast's colour (alpha 0x30) per eye in
// [first, end).
std::vector<FxBillboard> fleet_beast_eyes(const MobyRecord& beast, uint32_t first, uint32_t end);

}  // namespace qz::game
