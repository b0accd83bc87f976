// The level-16 hoverboard racers ("U503 556", class 556). A racer waits
// hidden on point 0 of its start path until the hero rides the hoverboard
// (the hero's state kind 22), then races along the level's paths with the
// track routines every racer unit shares (units/rorive/racer.hpp): branches
// off the main path, jumps from points marked 1.0 to points marked 2.0, boost
// pads. On its own it pitches along the path, plays its jump and trick
// animations, steers, follows the ground under gravity, keeps a pace set by
// its place against the hero's, shoves the small obstacles (classes 500 to
// 540) in front of it, leans into its turns, bobs and leaves a trail. A hit
// knocks it out (an explosion, debris); once out of sight behind the viewer
// it comes back where it was. When the hero leaves the ride it starts over.
//
// Plain single precision with the host maths; the pitch and the heading
// through the console turn, the bob phase through the console generator.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/services/racer_helpers.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVazidaRacerClass = 556;

namespace vazida_racer_pvar {
inline constexpr uint64_t kPlacedByte = 41;     // byte, 0 at placement
inline constexpr uint64_t kPlacedMark = 43;     // byte, 1 at placement
inline constexpr uint64_t kJoint0 = 96;         // joint-manipulator records (128 bytes each)
inline constexpr uint64_t kJoint2 = 224;
inline constexpr uint64_t kJoint1 = 352;
inline constexpr uint64_t kJoint3 = 480;        // its rate word at 592
inline constexpr uint64_t kJoint0Angle = 200;   // f32
inline constexpr uint64_t kJoint2Angle = 324;   // f32
inline constexpr uint64_t kJoint1Angle = 456;   // f32
inline constexpr uint64_t kJoint3Angle = 584;   // f32
inline constexpr uint64_t kTrack = 608;         // vec4: the racing position without the bob
inline constexpr uint64_t kLanding = 624;       // vec4
inline constexpr uint64_t kDrawn = 640;         // vec4: last tick's drawn position
inline constexpr uint64_t kMainPath = 656;      // u32 (level)
inline constexpr uint64_t kBranches = 660;      // u32 x n (level)
inline constexpr uint64_t kStartPath = 688;     // u32 (level)
inline constexpr uint64_t kCruise = 692;        // f32
inline constexpr uint64_t kBoost = 696;         // f32
inline constexpr uint64_t kSpeed = 700;         // f32
inline constexpr uint64_t kPath = 704;          // u32
inline constexpr uint64_t kTurnRate = 708;      // f32
inline constexpr uint64_t kVertical = 712;      // f32
inline constexpr uint64_t kNumber = 716;        // i32 (level)
inline constexpr uint64_t kPadCooldown = 732;   // i32
inline constexpr uint64_t kJump = 740;          // i32, 0 on the ground
inline constexpr uint64_t kBobPhase = 744;      // f32
inline constexpr uint64_t kLandingIndex = 752;  // u16
inline constexpr uint64_t kKnockedFrames = 754; // i16
inline constexpr uint64_t kWaypoint = 756;      // u16
inline constexpr uint64_t kBoostFrames = 758;   // u16
inline constexpr uint64_t kPitchRate = 760;     // f32
inline constexpr uint64_t kTrick = 766;         // i16, -1 none
inline constexpr uint64_t kBlock = 768;
}  // namespace vazida_racer_pvar

namespace vazida_racer_state {
inline constexpr uint8_t kPlace = 0;
inline constexpr uint8_t kWait = 1;
inline constexpr uint8_t kRace = 2;
inline constexpr uint8_t kKnockedOut = 3;
}  // namespace vazida_racer_state

inline constexpr uint32_t kVazidaRacerRideKind = 22;
inline constexpr uint32_t kVazidaRacerKnockBits = 0x00030000u;
inline constexpr uint32_t kVazidaRacerFastItem = 31;

// Where the level-16 racer keeps what the track routines read and write.
inline constexpr RacerPathLayout kVazidaRacerLayout{
    .gate = 0,
    .path_index = vazida_racer_pvar::kPath,
    .compare = vazida_racer_pvar::kMainPath,
    .hold = vazida_racer_pvar::kVertical,
    .waypoint = vazida_racer_pvar::kWaypoint,
    .marker = vazida_racer_pvar::kLandingIndex,
    .marker_i16 = 1,
    .point = vazida_racer_pvar::kLanding,
    .done = vazida_racer_pvar::kJump,
    .track = vazida_racer_pvar::kTrack,
    .branches = vazida_racer_pvar::kBranches,
    .cruise = vazida_racer_pvar::kCruise,
    .boost = vazida_racer_pvar::kBoost,
    .speed = vazida_racer_pvar::kSpeed,
    .turn_rate = vazida_racer_pvar::kTurnRate,
    .boost_countdown = vazida_racer_pvar::kBoostFrames,
    .pad_cooldown = vazida_racer_pvar::kPadCooldown,
    .branch_threshold = Ps2Float::from_host(10.0f),
    .branch_percent = 30,
    .branch_base = 11,
};

// The knock-out blast: no reach, shells 2.5 and 1.5, the far shells beyond
// 4.0, effect scale 1.0, glow 7.0; 5 sparks, 15 fire pairs, 25 embers, 9
// debris pieces.
inline constexpr ExplosionRecord kVazidaRacerBlast{0.0f, 0.0f, 2.5f, 1.5f, 4.0f, 1.0f, 7.0f, 5, 15, 25, 9};

// "U503 556".
void vazida_racer_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
