// The vuduza beamer "U36 1440": a creature of the first level that may walk
// a path to its guard post, faces its target (the hero, a decoy, or a rival
// moby that stands nearer), and fires a short beam from joint 0 with two
// rays that hurt what they touch; two hits of 1.0 kill it, and it bursts
// into debris and three pieces. While it fires it keeps one of the three
// beam slots of the game state up to date (beams.hpp). Every frame
// its end step places the eye point at joint 1, four sparkles there and the
// eye glow "U36 1440 eye". Host single precision; random draws step the
// context's seed.
//
// States: 0 set-up, 1 wait at the path start, 2 walk the path, 3 guard,
// 4 wind up, 5 fire, 6 recover, 7 hit reaction, 8 dying.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kBeamerClass = 1440;
inline constexpr uint32_t kBeamerEyeAddress = 0x2E1C78;  // "U36 1440 eye", level 0

namespace beamer_pvar {
inline constexpr uint64_t kBlock = 480;
inline constexpr uint64_t kHealth = 32;       // f32, 2.0 at set-up; the hit record's base
inline constexpr uint64_t kAlerted = 56;      // i32, set by the hit reaction
inline constexpr uint64_t kTimers = 96;       // the hit-flash record
inline constexpr uint64_t kMotion = 112;      // the knock-back flight record
inline constexpr uint64_t kTarget = 208;      // four vectors of the target search
inline constexpr uint64_t kTargetRef = 272;   // i32, target moby + 1, 0 none
inline constexpr uint64_t kTargetKind = 276;  // i32, 2 no target
inline constexpr uint64_t kHeadManip = 288;   // the joint-2 manipulator block
inline constexpr uint64_t kHome = 416;
inline constexpr uint64_t kRegion = 436;  // i32 point list, -1 none
inline constexpr uint64_t kPath = 440;    // i32 point list, negative none
inline constexpr uint64_t kRival = 444;   // i32 moby, -1 none
inline constexpr uint64_t kEye = 448;     // the eye point: joint 1, z lowered by 0.333
inline constexpr uint64_t kTurnSpeed = 464;
inline constexpr uint64_t kWalkSpeed = 468;
inline constexpr uint64_t kBeamLoops = 472;   // u16, loops fired in this burst
inline constexpr uint64_t kAlertTimer = 474;  // u16, frames of the longer range left
inline constexpr uint64_t kPathPoint = 476;   // i32, the path point walked to
}  // namespace beamer_pvar

namespace beamer_state {
inline constexpr uint8_t kSetUp = 0, kWaitAtStart = 1, kWalk = 2, kGuard = 3, kWindUp = 4, kFire = 5,
                         kRecover = 6, kHitReaction = 7, kDying = 8;
}

// The pieces of the death burst.
inline constexpr uint16_t kBeamerDebrisClass = 1963;
inline constexpr std::array<uint16_t, 3> kBeamerPieceClasses = {1933, 1934, 1935};

// The update entry of "U36 1440" (see the states above); the block is grown
// to 480 bytes first.
void vuduza_beamer_update(ServicesContext& ctx, uint64_t row);

// Turns the heading toward the angle: acceleration and braking rate / 3600,
// at most 12 degrees a frame; the speed kept at 464.
void vuduza_beamer_turn(ServicesContext& ctx, uint64_t row, float angle, float rate);

// Gives the beam slot back and, unless sequence 7 plays already, starts it.
void vuduza_beamer_stop_beam(ServicesContext& ctx, uint64_t row);

// The end step of every state that does not despawn: the eye point, one
// flying and three still type-69 sparkles at it (stuck to the beamer's
// private point 2), and the eye hook queued (kind 8) while the call list has
// room.
void vuduza_beamer_tail(ServicesContext& ctx, uint64_t row);

// "U36 1440 eye": one glow of size 0.2 at the eye point, colour 0x80FFFFFF;
// none for a row outside the table or a block of fewer than 480 bytes.
FxBillboards vuduza_beamer_eye_hook(const MobyArray& table, uint64_t row);

}  // namespace qz::game
