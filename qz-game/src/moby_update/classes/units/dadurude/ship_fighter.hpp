// The enemy fighter craft that fight the hero while he flies a combat ship
// ("U389 1319" on level 11, "U576 1843" on level 17, one update for both). A
// path fighter (formation slot 0) circles along a level path about a moving
// point and comes back a while after it is shot down; a formation fighter
// (slot not 0) waits hidden until it is put into state 5 from outside, then
// holds a slot ahead of the hero's view and shoots at him. Path fighters
// keep two contrail sample rings and queue the trails' effect hook once a
// frame per contrail key. Plain single precision; the matrices of the view
// and the orbit by the console's Euler matrix.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kShipFighterClass = 1319;
inline constexpr uint16_t kShipFighterFleetClass = 1843;
inline constexpr uint16_t kShipFighterPickupCommon = 1218;
inline constexpr uint16_t kShipFighterPickupRare = 1220;
// The trails' registry records (their effect hook draws the rings).
inline constexpr uint32_t kShipFighterTrailsAddress = 0x3192c8;       // level 11
inline constexpr uint32_t kShipFighterFleetTrailsAddress = 0x2f3b68;  // level 17
// The console global the third hit by the escort's gun counts in.
inline constexpr uint32_t kShipFighterEscortHits = 0x15ee00;
inline constexpr uint32_t kShipFighterTrailKeyBase = 0x5f000000;

namespace ship_fighter_pvar {
inline constexpr uint64_t kPath = 96;          // i32
inline constexpr uint64_t kPoint = 100;        // i32
inline constexpr uint64_t kFraction = 104;     // f32
inline constexpr uint64_t kSpeed = 108;        // f32: path speed (sign the direction) or approach speed
inline constexpr uint64_t kOrbitAngle = 112;   // f32
inline constexpr uint64_t kOrbitRate = 116;    // f32, drawn at start
inline constexpr uint64_t kOrbitRadius = 120;  // f32
inline constexpr uint64_t kApproach = 128;     // f32
inline constexpr uint64_t kReappear = 132;     // i32
inline constexpr uint64_t kSlot = 136;         // f32; 0 a path fighter (tested as a word)
inline constexpr uint64_t kHeadingSpeed = 140, kPitchSpeed = 144;
inline constexpr uint64_t kLead = 148;         // f32
inline constexpr uint64_t kCatchUp = 152;      // i32
inline constexpr uint64_t kHeroAt = 176;       // 4 x f32
inline constexpr uint64_t kRingA = 192, kRingB = 448;  // 16 samples of 4 x f32 each
inline constexpr uint64_t kSamples = 704;      // i32
inline constexpr uint64_t kRingIndex = 708;    // i32, 0..15
inline constexpr uint64_t kTrailKey = 712;     // i32, from the level data
inline constexpr uint64_t kHookFrame = 716;    // i32
inline constexpr uint64_t kBlock = 720;
}  // namespace ship_fighter_pvar

namespace ship_fighter_state {
inline constexpr uint8_t kStart = 0, kPathFlight = 1, kPathHit = 2, kHidden = 3, kGone = 4, kFormation = 5,
                         kFormationHit = 6;
}

void ship_fighter_update(ServicesContext& ctx, uint64_t row);

// D = the hero's position - the one at +176 (fourth lane 0 - old w); +176
// takes (hero x, y, z, 0) and the moby moves by D. Returns D.
Ps2Vec carry_with_hero(ServicesContext& ctx, uint64_t row);

// Sequence 0 unless it is already heading there, flag 0x1 cleared, the
// kept-in-grid byte from the class's spawn template (0 without one).
void moby_show_again(ServicesContext& ctx, uint64_t row);

// The explosion, a pickup or a drop, the moby event and end state 3 or 4.
void ship_fighter_explode(ServicesContext& ctx, uint64_t row, uint8_t end_state);

// A pickup of the class at the point with the velocity at +16, turned by
// one random heading and lit like the hero's moby. False when no slot was
// free.
bool spawn_fighter_pickup(ServicesContext& ctx, const Ps2Vec& point, const Ps2Vec& velocity, uint16_t class_id);

}  // namespace qz::game
