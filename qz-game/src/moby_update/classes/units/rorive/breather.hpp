// The breather of level 5: a territorial creature that lives inside a region
// outline of the level around its home point. It idles there and now and
// then strolls within 4 units of home; a target within its detection range
// (measured from home) is approached along the territory's waypoint graph,
// faced, and breathed on with a burst of green particles that strikes what
// stands within 3 units in front of it. A rival-group creature nearer than
// the current target is chased instead. A target lost while the alert
// countdown runs is followed to the territory edge; with the countdown over
// the creature walks home. Hits knock it back through the air; at no health
// it is flung, explodes on landing and leaves three pieces of debris.
//
// Plain single precision in the order written; console operations for the
// generator's draws, the frame scaling, the frame-time products of the
// alert countdown and the breath's frame counts, and the tint blend.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kBreatherClass = 623;
// A shorter block makes the update do nothing at all.
inline constexpr uint64_t kBreatherBlock = 0x2e0;
// The debris left by the death throw's landing, in this order.
inline constexpr std::array<uint16_t, 3> kBreatherDebrisClasses = {1754, 1755, 1756};

namespace breather_pvar {
inline constexpr uint64_t kHealth = 0x20;        // f32; the hit record starts here
inline constexpr uint64_t kAlertRequest = 0x38;  // u32: nonzero redraws the alert countdown
inline constexpr uint64_t kFlash = 0x60;         // the hit-flash record; byte 0x67 its colour
inline constexpr uint64_t kFlight = 0x70;        // the airborne record (velocity first)
inline constexpr uint64_t kFlightGravity = 0x80;
inline constexpr uint64_t kLaunchSpeed = 0x88;   // f32, per tick
inline constexpr uint64_t kLaunchRise = 0x8c;    // f32, per tick
inline constexpr uint64_t kApexFrame = 0xc0;
inline constexpr uint64_t kLandingFrame = 0xc4;
inline constexpr uint64_t kWalk = 0xd0;          // the walk record
inline constexpr uint64_t kTopSpeed = 0xf4;      // f32: the walk record's maximum speed
inline constexpr uint64_t kTargetAt = 0x120;     // vec4: the search's position
inline constexpr uint64_t kTarget = 0x160;       // u32: target row + 1, 0 none
inline constexpr uint64_t kSight = 0x164;        // u32: 0 hero, 1 another moby, 2 none
inline constexpr uint64_t kHead = 0x170;         // the head's joint manipulator
inline constexpr uint64_t kHeadPitch = 0x1d4;    // f32
inline constexpr uint64_t kHeadYaw = 0x1d8;      // f32
inline constexpr uint64_t kHeadScale = 0x1e0;    // f32
inline constexpr uint64_t kBody = 0x1f0;         // the upper body's joint manipulator
inline constexpr uint64_t kBodyYaw = 0x258;      // f32
inline constexpr uint64_t kHome = 0x270;         // vec4
inline constexpr uint64_t kWalkGoal = 0x280;     // vec4: next waypoint or stroll point
inline constexpr uint64_t kTurnRate = 0x290;     // f32, radians a tick
inline constexpr uint64_t kDetour = 0x294;       // f32, radians
inline constexpr uint64_t kDetourDegrees = 0x298;
inline constexpr uint64_t kRangeBase = 0x29c;    // f32
inline constexpr uint64_t kRange = 0x2a0;        // f32: this tick's
inline constexpr uint64_t kChaseDelay = 0x2ac;   // u32, drawn when a chase starts
inline constexpr uint64_t kAlert = 0x2b0;        // u32 countdown
inline constexpr uint64_t kStartDormant = 0x2b4; // u32
inline constexpr uint64_t kTriggerRow = 0x2b8;   // i32, -1 none
inline constexpr uint64_t kTriggerCuboid = 0x2bc;  // i32, -1 none
inline constexpr uint64_t kTerritory = 0x2c0;    // i32, negative read as 0
inline constexpr uint64_t kGraph = 0x2c4;        // i32, negative read as 0
inline constexpr uint64_t kRivals = 0x2c8;       // i32 group, negative none
inline constexpr uint64_t kSearchRegion = 0x2cc; // i32, negative no region test
inline constexpr uint64_t kWindUp = 0x2d0;       // u16 countdown
inline constexpr uint64_t kStroll = 0x2d2;       // u16 tick counter
inline constexpr uint64_t kWallPause = 0x2d4;    // u32
inline constexpr uint64_t kPulse = 0x2d8;        // f32, radians
inline constexpr uint64_t kSceneHidden = 0x2dc;  // u32
}  // namespace breather_pvar

namespace breather_state {
inline constexpr uint8_t kStart = 0, kIdle = 1, kStroll = 2, kChase = 4, kHoldAtEdge = 5, kFollowToEdge = 6,
                         kWindUp = 7, kBreathe = 8, kRecover = 9, kGoHome = 10, kKnockedBack = 11, kDormant = 12,
                         kEmerge = 13, kDeathThrow = 14, kWaitTrigger = 15;
}

// The two turn settings of breather_turn_toward.
inline constexpr float kBreatherSlowTurn = 0.0017453294f, kBreatherSlowTop = 0.10471976f;
inline constexpr float kBreatherFastTurn = 0.0034906589f, kBreatherFastTop = 0.41887906f;

// "U189 623": the update, once a tick for each breather.
void rorive_breather_update(ServicesContext& ctx, uint64_t row);

// ---- The movement and the attack -----------------------------------------------

// The walk's full speed (per tick).
inline constexpr float kBreatherFullSpeed = 0.100000009f;
// The walk record's maximum speed moved toward the wanted speed by at most
// 0.0016666669 (set to it when closer).
void breather_ramp_top_speed(MobyArray& table, uint64_t row, float wanted);

// The target: the position of the moby at row pvar 0x160 - 1, the origin
// (all four lanes 0) without one or for a row past the table.
std::array<float, 4> breather_target(const MobyArray& table, uint64_t row);

// Turns the heading toward the angle (accelerating and braking by the same
// rate up to the top rate); the turn rate is kept at pvar 0x290.
void breather_turn_toward(MobyArray& table, uint64_t row, float angle, float acceleration, float top_rate);
// The wind-up: state 7, 35 scaled frames, the sequence unless requested.
void breather_begin_attack(ServicesContext& ctx, uint64_t row, uint8_t sequence, int32_t blend_frames);
// The heading lies within the limit (strictly) of the bearing to the target.
bool breather_facing_target(const MobyArray& table, uint64_t row, float limit);
// The target lies horizontally strictly within 3.0.
bool breather_target_in_reach(const MobyArray& table, uint64_t row);
// At the end of an idle cycle: a stroll about half the time (no draw at all
// when it needs the shadow and has none), else the idle sequence.
void breather_maybe_stroll(ServicesContext& ctx, uint64_t row, uint16_t counter_start, bool only_with_shadow);
// One step toward the goal by the waypoint graph (refreshed one tick in four,
// staggered by row), with the detour, the speed ramp and the wall clamp.
void breather_approach_step(ServicesContext& ctx, uint64_t row, float detour, const std::array<float, 4>& goal);
// One step of the stroll (and of the follow to the edge) toward the point.
void breather_stroll_walk(ServicesContext& ctx, uint64_t row, const std::array<float, 4>& point);
// The 60 particle requests of the breath, nine draws before each.
void breather_breath_burst(ServicesContext& ctx, uint64_t row);
// The strike of the breathing state, on the first 1.5 frames of the sequence.
void breather_strike(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
