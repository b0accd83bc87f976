// Level 14's zapper ("U490 28", class 28): a walking creature that comes out
// along a level path (from its start, or out of a linked moby it wakes and
// waits for), stands and hunts. It turns toward its target, turns its head
// and torso, and at random moments fires an electric beam that sweeps 60
// degrees across the target for 120 frames: a ray from joint 0 every tick
// that hits the first moby it meets, drawn as an electric arc. Zappers of
// one group take turns: at most two wind up or fire at once, and each start
// of an attack holds the whole group back for 45 frames. With its target
// gone it walks back (into its linked moby, when it came out of one). Hits
// stun or kill it: thrown back until its movement reports contact, or burst
// at once, it leaves flying debris. Every tick that it is out it emits small
// glow sparks and asks for its glow record's two hooks ("U490 28 glows"),
// which draw a soft bluish glow on the ground under it and five glow
// sprites on its body.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kVoruzizZapperClass = 28;
inline constexpr uint64_t kZapperBlockBytes = 672;
inline constexpr uint32_t kZapperGlowsAddress = 0x2B2928;  // "U490 28 glows", level 14

namespace zapper_pvar {
inline constexpr uint64_t kHealth = 32;         // f32: start of the creature hit record
inline constexpr uint64_t kHitWord = 36;        // u16
inline constexpr uint64_t kStun = 38;           // u16: stun countdown
inline constexpr uint64_t kHitByteA = 40;       // u8
inline constexpr uint64_t kHitByteB = 41;       // u8
inline constexpr uint64_t kHitScale = 48;       // f32
inline constexpr uint64_t kAlertRequest = 56;   // u32: set by others, restarts the alert timer
inline constexpr uint64_t kHitByteC = 88;       // u8
inline constexpr uint64_t kHitByteD = 90;       // u8
inline constexpr uint64_t kMove = 96;           // the creature movement record
inline constexpr uint64_t kTimers = 192;        // the timer and cooldown record
inline constexpr uint64_t kHitMark = 199;       // u8: 250 after every hit reaction
inline constexpr uint64_t kTarget = 208;        // 64 bytes: the search result, position first
inline constexpr uint64_t kTargetRow = 272;     // i32: row + 1, 0 none
inline constexpr uint64_t kTargetStatus = 276;  // u32: 2 no target
inline constexpr uint64_t kHead = 288;          // joint 2's manipulator
inline constexpr uint64_t kTorso = 352;         // joint 3's manipulator
inline constexpr uint64_t kGlowWhite = 480;     // vec4: joint 1 pulled toward the viewpoint
inline constexpr uint64_t kGlowGreen = 496;     // vec4: joint 7 plus 0.3 along its first axis
inline constexpr uint64_t kGlowRed = 512;       // vec4: joint 6
inline constexpr uint64_t kEyeA = 528;          // vec4
inline constexpr uint64_t kEyeB = 544;          // vec4
inline constexpr uint64_t kRange = 564;         // f32: 46 while alerted, else 40
inline constexpr uint64_t kAlert = 568;         // i32: alert timer
inline constexpr uint64_t kTurnSpeed = 572;     // f32
inline constexpr uint64_t kPath = 576;          // i32: level path, -1 none (level)
inline constexpr uint64_t kRegion = 580;        // i32: region path, negative none (level)
inline constexpr uint64_t kWait = 584;          // u16 countdown
inline constexpr uint64_t kLinked = 586;        // u8: lives inside the linked moby (level)
inline constexpr uint64_t kPitchDown = 587;     // u8: the beam may pitch down (level)
inline constexpr uint64_t kSegment = 588;       // u32: path cursor
inline constexpr uint64_t kDistance = 592;      // f32: path cursor
inline constexpr uint64_t kVelocityX = 596;     // f32
inline constexpr uint64_t kVelocityY = 600;     // f32
inline constexpr uint64_t kCleared = 604;       // u32
inline constexpr uint64_t kHoldOff = 608;       // u16: the group's attack hold-off
inline constexpr uint64_t kBeam = 610;          // u16: beam countdown
inline constexpr uint64_t kLink = 612;          // i32: the linked moby's row (level)
inline constexpr uint64_t kTorsoYaw = 616;      // f32
inline constexpr uint64_t kTorsoYawSpeed = 620; // f32
inline constexpr uint64_t kHeadYaw = 624;       // f32
inline constexpr uint64_t kHeadYawSpeed = 628;  // f32
inline constexpr uint64_t kAttackHeading = 632; // f32
inline constexpr uint64_t kDirection = 636;     // f32: 1 forward, -1 back
inline constexpr uint64_t kPitch = 640;         // f32
inline constexpr uint64_t kPitchSpeed = 644;    // f32
inline constexpr uint64_t kBodyGate = 648;      // u32: out only while the hero's body is 2 (level)
inline constexpr uint64_t kViewPoint = 656;     // x, y, z, then 1.0: the viewpoint the glows face
}  // namespace zapper_pvar

namespace zapper_state {
inline constexpr uint8_t kStart = 0, kInside = 1, kComingOut = 2, kForward = 3, kHunt = 4, kWindUp = 5, kFire = 6,
                         kRecover = 7, kBackward = 8, kGoingIn = 9, kStunned = 10, kThrownBack = 11, kBurst = 12,
                         kWaiting = 13;
}  // namespace zapper_state

void voruziz_zapper_update(ServicesContext& ctx, uint64_t row);

void voruziz_zapper_take_hits(ServicesContext& ctx, uint64_t row);
void voruziz_zapper_find_target(ServicesContext& ctx, uint64_t row);
void voruziz_zapper_alert_step(ServicesContext& ctx, uint64_t row);
// One step along the path in the direction of the path word; true at its end.
bool voruziz_zapper_follow_path(ServicesContext& ctx, uint64_t row);
// Clears the cursor and velocities and writes each path point's w lane: the
// distance to the next point (the last to point 0).
void voruziz_zapper_path_reset(ServicesContext& ctx, uint64_t row);
void voruziz_zapper_turn_heading(ServicesContext& ctx, uint64_t row, float angle);
// The torso turned toward the yaw (within 70 degrees of the heading) and,
// with the pitch flag, pitched toward the target; the remaining yaw error.
float voruziz_zapper_aim_torso(ServicesContext& ctx, uint64_t row, float yaw, bool pitch);
void voruziz_zapper_aim_head(ServicesContext& ctx, uint64_t row, float angle);
void voruziz_zapper_drift(ServicesContext& ctx, uint64_t row);
void voruziz_zapper_effects(ServicesContext& ctx, uint64_t row);
void voruziz_zapper_hide(MobyArray& table, uint64_t row);
void voruziz_zapper_destroyed(ServicesContext& ctx, uint64_t row);
void voruziz_zapper_wake_link(ServicesContext& ctx, int32_t linked);
std::vector<uint64_t> voruziz_zapper_group_zappers(const ServicesContext& ctx, uint64_t row);
uint64_t voruziz_zapper_count_attacking(const MobyArray& table, const std::vector<uint64_t>& rows);
bool voruziz_zapper_any_emerging(const MobyArray& table, const std::vector<uint64_t>& rows);

// The glow record's frame hook: the viewpoint stored in the block (lanes
// whose exponent bits are all set made the largest finite value of their
// sign) and 1.0 after it.
void voruziz_zapper_glows_frame_hook(ServicesContext& ctx, uint64_t row);
// Its effect hook: the ground glow (a flat 4 x 4 square under the zapper,
// slid toward the viewpoint by at most 0.4 once it is more than 2 away),
// then the white, red and green body glows and the two blue eyes facing the
// viewpoint. Nothing for a row past the array or a block under 672 bytes.
std::vector<FxPrimBatch> voruziz_zapper_glows_fx(const MobyArray& table, uint64_t row);

}  // namespace qz::game
