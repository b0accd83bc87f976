// The level-18 dropship ("U511 1356", class 1356): an armed transport that
// waits hidden at the start of its approach path until the hero walks into
// its trigger area, flies in, drops up to four passengers (the patrol bots)
// one every 30 frames, turns onto its departure path and flies it, then
// either leaves (an unarmed transport) or hovers at the end and fires
// curving homing shots at the hero while he stays in its attack region.
// Shot down, it sinks and rolls for a while and blows up into three pieces.
//
// Its shot ("U511 50", class 50) steers from its launch velocity onto a
// course skewed beside and above the line to its target, trails sparks,
// plays the dropship's fly-by sound once when it passes the view, and
// explodes on a hit or within one step of the target.
//
// Plain single precision; scaled frame counts through the console's frame
// scale, the trail's times through the console multiply.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

namespace vuduza_dropship_pvar {
constexpr uint64_t kHealth = 32;       // f32; the hit-reaction block starts here
constexpr uint64_t kReactCount = 36;   // u16, 12 at set-up
constexpr uint64_t kReactClass = 40;   // u8, 3 at set-up
constexpr uint64_t kFlash = 96;        // the hurt-flash record
constexpr uint64_t kFlashValue = 103;  // u8, 120 on a hit
constexpr uint64_t kTargetPoint = 112;  // vec4
constexpr uint64_t kTargetMoby = 176;   // u32 row + 1, 0 none
constexpr uint64_t kTargetMode = 180;   // u32, 2 no target: no firing
constexpr uint64_t kPassengers = 192;   // i32 x 4 passenger rows, negative empty
constexpr uint64_t kPassengerCount = 4;
constexpr uint64_t kRegion = 208;   // i32 attack region (a level path), -1 unarmed
constexpr uint64_t kTrigger = 212;  // i32 trigger outline (a level path), -1 none
constexpr uint64_t kPathA = 216;    // i32 approach path
constexpr uint64_t kPathB = 220;    // i32 departure path
constexpr uint64_t kTiltManip = 224;   // joint 2's manipulator record
constexpr uint64_t kTiltTarget = 324;  // its target pitch angle
constexpr uint64_t kDeathTimer = 352, kFireTimer = 356;  // u32 frames
constexpr uint64_t kSegment = 360;        // i32
constexpr uint64_t kFraction = 364;       // f32 within the segment
constexpr uint64_t kSpeed = 368;          // f32 units a frame
constexpr uint64_t kSegmentLength = 372;  // f32, the approach path's first segment
constexpr uint64_t kTurnSpeed = 376;      // f32 heading speed
constexpr uint64_t kTilt = 380, kTiltSpeed = 384;  // f32
constexpr uint64_t kDropTimer = 388;  // u32 frames
constexpr uint64_t kRollSpeed = 392;  // f32
constexpr uint64_t kBobPhase = 396;   // f32
constexpr uint64_t kVoice = 400;      // i32 engine voice, -1 none
constexpr uint64_t kBaseZ = 404;      // f32 the bob's base height
constexpr uint64_t kBlock = 408;
}  // namespace vuduza_dropship_pvar

// What the dropship writes into a passenger's block (a patrol bot's seat,
// carrier link, release wait and speed).
namespace vuduza_dropship_passenger_pvar {
constexpr uint64_t kReleaseZ = 700;  // f32
constexpr uint64_t kSeat = 704;      // vec4: the seat offset while carried, its own position once let go
constexpr uint64_t kCarrier = 720;   // u32 dropship row + 1
constexpr uint64_t kReleaseSpeed = 724;  // f32 1/12
constexpr uint64_t kReleaseWait = 732;   // u16 frames
constexpr uint64_t kBlock = 780;
}  // namespace vuduza_dropship_passenger_pvar

namespace vuduza_dropship_shot_pvar {
constexpr uint64_t kVelocity = 0;      // vec4 launch velocity
constexpr uint64_t kTarget = 16;       // vec4
constexpr uint64_t kSteer = 32;        // i32 steering frames left
constexpr uint64_t kSpeed = 36;        // f32 the launch velocity's length
constexpr uint64_t kYawOffset = 40;    // f32
constexpr uint64_t kPitchOffset = 44;  // f32
constexpr uint64_t kSteerStart = 48;   // i32 steering frames at launch
constexpr uint64_t kFlyBy = 52;        // u32, 1 once the fly-by sound played
constexpr uint64_t kBlock = 56;
}  // namespace vuduza_dropship_shot_pvar

inline constexpr uint16_t kVuduzaDropshipClass = 1356, kVuduzaDropshipShotClass = 50;

namespace vuduza_dropship_state {
inline constexpr uint8_t kSetUp = 0, kWaiting = 1, kApproach = 2, kDropping = 3, kTurning = 4, kDeparture = 5,
                         kHover = 6, kFiring = 7, kDying = 8;
}

// One tick of the dropship: block, scale, engine sound, hits, target, its
// state, then the bob (unless it left the game this tick).
void vuduza_dropship_update(ServicesContext& ctx, uint64_t row);
// One tick along the path; true (and no move) at its end. A zero first
// segment length counts as the end of the path.
bool vuduza_dropship_follow_path(MobyArray& t, GameState& game, uint64_t row, int32_t path);
// Turns rotation lane `axis` (0 roll, 1 pitch, 2 heading) toward the angle,
// the speed kept in the f32 at `speed_at`; the difference is not folded.
void vuduza_dropship_turn_axis(MobyArray& t, uint64_t row, float target, float acceleration, uint32_t axis,
                               uint64_t speed_at);
// The tilt angle one tick toward pi/2.
void vuduza_dropship_tilt_up(MobyArray& t, uint64_t row);
// The bob's phase and height, and joint 2 held at the tilt angle.
void vuduza_dropship_bob(ServicesContext& ctx, uint64_t row);
// A class-50 shot at the muzzle toward the target; false when no slot was free.
bool vuduza_dropship_fire_shot(ServicesContext& ctx, uint64_t row, const Ps2Vec& velocity, const Ps2Vec& muzzle,
                               const Ps2Vec& target, int32_t lifetime);
// Lets a riding passenger (state 10) go into state 1 with the countdown.
void vuduza_dropship_release_passenger(ServicesContext& ctx, uint64_t passenger, int32_t countdown);

// One tick of the shot: the fly-by test, then (state 0) trail, steering,
// the hit test and the move or the explosion.
void vuduza_dropship_shot_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
