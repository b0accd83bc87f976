// Level 14's searchlight sentry ("U488 8", class 8). It hovers along its body
// path while the spot of its searchlight sweeps the ground along its spot
// path, keeping the same fraction of its own path as the spot has covered of
// the spot's. A hero (or a class-203 or class-270 moby) in the beam raises the
// alarm: the release group is alerted, the beam follows the sighted moby for
// 120 frames, the sentry flies out along its sortie path, waits there until
// the group's creatures are released, flies back and steers onto its patrol
// again. Shot down, its body shrinks to a tenth while the lamp head tumbles
// and explodes on its first contact (or after 180 frames).
//
// One instance of the class, marked in its level data (u16 438 = 1), is the
// controller: it animates the cone colour table and asks for the cones hook
// every tick, which draws the cones, lamp glows and beacons of its group.
//
// The drawing itself is the sentry light's (sentry_light.hpp); the sentry
// asks for it through the deferred unit calls of the "U488 8 spot" and
// "U488 8 cones" hook records.
#pragma once

#include <cstdint>

#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kVoruzizSentryClass = 8;
inline constexpr uint64_t kSentryBlockBytes = 548;
inline constexpr uint32_t kSentrySpotAddress = 0x2AE260;   // "U488 8 spot", level 14
inline constexpr uint32_t kSentryConesAddress = 0x2AEE28;  // "U488 8 cones", level 14

namespace sentry_pvar {
inline constexpr uint64_t kTargetInfo = 0;       // i32: the target-information block (flag 0x20)
inline constexpr uint64_t kHealth = 32;          // f32: start of the creature hit record
inline constexpr uint64_t kHitWord = 36;         // u16
inline constexpr uint64_t kHitByte = 40;         // u8
inline constexpr uint64_t kRemove = 46;          // u8: 2 removes the sentry
inline constexpr uint64_t kControllerA = 88;     // u8: 17 on the controller
inline constexpr uint64_t kControllerB = 90;     // u8: 6 on the controller
inline constexpr uint64_t kTimers = 96;          // the flash timer record
inline constexpr uint64_t kFlash = 103;          // u8: the hit flash value
inline constexpr uint64_t kReleaseGroup = 112;   // i32 (level)
inline constexpr uint64_t kBodyPath = 116;       // i32 (level)
inline constexpr uint64_t kSpotPath = 120;       // i32 (level)
inline constexpr uint64_t kSortieSegment = 128;  // i32
inline constexpr uint64_t kSpotSegment = 132;    // i32
inline constexpr uint64_t kStarted = 136;        // u16: 1 at start (a release-group member's alert word)
inline constexpr uint64_t kLoop = 138;           // u16: the spot and body paths are closed (level)
inline constexpr uint64_t kSortieDistance = 140; // f32
inline constexpr uint64_t kAimCopy = 144;        // vec4
inline constexpr uint64_t kLampAxes = 160;       // three vec4: the lamp's axes (160 the beam)
inline constexpr uint64_t kLampPosition = 208;   // vec4
inline constexpr uint64_t kYawJoint = 224;       // joint 0's manipulator
inline constexpr uint64_t kPitchJoint = 288;     // joint 1's manipulator
inline constexpr uint64_t kPitchScale = 320;     // three f32 of joint 1's record: 10 while the head falls
inline constexpr uint64_t kBeaconAngle = 352;    // f32
inline constexpr uint64_t kConeStep = 356;       // f32: the controller's step accumulator
inline constexpr uint64_t kSpotSpeed = 360;      // f32, signed (level)
inline constexpr uint64_t kSpotLength = 364;     // f32
inline constexpr uint64_t kAim = 368;            // vec4: where the searchlight looks
inline constexpr uint64_t kAimRate = 384;        // three f32
inline constexpr uint64_t kSighted = 396;        // u32: the sighted row + 1
inline constexpr uint64_t kBodyLength = 400;     // f32
inline constexpr uint64_t kBodyRate = 404;       // three f32
inline constexpr uint64_t kBobPhase = 416, kBobLast = 420, kWobblePhase = 424, kWobbleHeading = 428;
inline constexpr uint64_t kTargetHeading = 432;  // f32
inline constexpr uint64_t kHeadingCountdown = 436;  // u16
inline constexpr uint64_t kControllerMark = 438;    // u16: 1 makes the controller (level)
inline constexpr uint64_t kTurnRate = 440;          // f32
inline constexpr uint64_t kHeadYaw = 444, kHeadPitch = 448;          // f32 (pitch stored negated)
inline constexpr uint64_t kYawRate = 452, kPitchRate = 456;          // f32
inline constexpr uint64_t kSpotDistance = 460;   // f32
inline constexpr uint64_t kHumVoice = 464;       // i32, -1 none
inline constexpr uint64_t kBeacon = 468;         // vec4: joint 2's world position
inline constexpr uint64_t kFall = 480;           // three f32
inline constexpr uint64_t kFallTimer = 496;      // u16
inline constexpr uint64_t kAlarmTimer = 498;     // u16
inline constexpr uint64_t kSpin = 500;           // three f32
inline constexpr uint64_t kSearchlight = 512;    // u16
inline constexpr uint64_t kAlarmColour = 514;    // u16
inline constexpr uint64_t kSortiePath = 516;     // i32 (level)
inline constexpr uint64_t kSortieEnd = 520;      // u16
inline constexpr uint64_t kMembers = 522;        // u16: the controller's member count
inline constexpr uint64_t kLights = 524;         // u32: 2 the lamp lit, 8 the beacon lit
inline constexpr uint64_t kStartFraction = 528;  // f32 (level)
inline constexpr uint64_t kSpotRadius = 532;     // f32 (level)
inline constexpr uint64_t kSpotPull = 536;       // f32 (level)
inline constexpr uint64_t kMinusOne = 540;       // f32: -1 at start
inline constexpr uint64_t kBeaconBefore = 544;   // f32: the beacon angle before the last turn
}  // namespace sentry_pvar

namespace sentry_state {
inline constexpr uint8_t kStart = 0, kPatrol = 1, kHit = 2, kAlarm = 3, kSortie = 4, kReturn = 5, kRejoin = 6,
                         kDestroyed = 7, kController = 8, kFalling = 9;
}  // namespace sentry_state

namespace sentry_light_flag {
inline constexpr uint32_t kLamp = 2, kBeacon = 8;
}  // namespace sentry_light_flag

// ---- Movement --------------------------------------------------------------------------------

// Writes each point's segment length (to the next point, the last one's back
// to point 0) into its w lane and returns the open length (the closing
// segment left out); 0 for a path past the list or an empty one.
float voruziz_sentry_path_length(GameState& game, int32_t path);
// The lengths of the spot, body and sortie paths, the walks at their starts,
// then, with a start fraction, the spot and body walks that far along.
void voruziz_sentry_init_paths(ServicesContext& ctx, uint64_t row);
// Whether the sphere is culled: only with a view record, against the moby's
// draw distance.
bool voruziz_sentry_view_culls(const ServicesContext& ctx, uint64_t row, const SplineVec& centre, float radius);
// One step of the spot along its path, the aim point chasing it; an open
// path turns the spot back at its ends.
void voruziz_sentry_sweep_spot(ServicesContext& ctx, uint64_t row);
// The body path's point at the fraction the spot has covered of its path
// (the body path's start while the spot path has length 0).
SplineVec voruziz_sentry_body_target(const MobyArray& table, const GameState& game, uint64_t row);
// One damped chase step of the body (rates at 404) or of the aim point (368,
// rates at 384) toward the target, console arithmetic.
void voruziz_sentry_move_body(MobyArray& table, uint64_t row, const SplineVec& target, float gain);
void voruziz_sentry_move_aim(MobyArray& table, uint64_t row, const SplineVec& target, float gain);
// The head turned toward the aim point and the lamp frame refreshed; false
// (and nothing else) when the beam is out of view. With the spot request the
// spot hook is asked for and the lamp counts as lit.
bool voruziz_sentry_aim_head(ServicesContext& ctx, uint64_t row, bool spot);
// The lamp's world frame (head joint 1): unit axes and position.
void voruziz_sentry_lamp_frame(ServicesContext& ctx, uint64_t row);
// Bob, wobble and, in patrol, the heading's wander toward a random turn.
void voruziz_sentry_hover(ServicesContext& ctx, uint64_t row);
// One step along the sortie path (or toward its last point once there).
void voruziz_sentry_fly_region(ServicesContext& ctx, uint64_t row, float gain, float speed, float direction);
// The frame-hook call, then the effect call of the hook record at `address`;
// nothing without such a record or with the request list full.
void voruziz_sentry_queue_hooks(ServicesContext& ctx, uint64_t row, uint32_t address);

// ---- The unit -------------------------------------------------------------------------------

// The update routine of "U488 8".
void voruziz_sentry_update(ServicesContext& ctx, uint64_t row);

void voruziz_sentry_take_hits(ServicesContext& ctx, uint64_t row);
void voruziz_sentry_raise_alarm(ServicesContext& ctx, uint64_t row);
uint8_t voruziz_sentry_alarm_step(ServicesContext& ctx, uint64_t row);
void voruziz_sentry_flicker(ServicesContext& ctx, uint64_t row);
void voruziz_sentry_cone_table_step(ServicesContext& ctx, uint64_t row);
// The release group: alerted (also with no running member), alert (members
// in state 1), release (members in state 3 sent to state 5).
bool voruziz_sentry_group_alerted(ServicesContext& ctx, int32_t group);
void voruziz_sentry_group_alert(ServicesContext& ctx, int32_t group);
bool voruziz_sentry_group_release(ServicesContext& ctx, int32_t group);

}  // namespace qz::game
