// The hop gunner of the zurorad level: an infantry moby of class 1023 that
// patrols a level path, takes up one of the two points of its hop path,
// aims, fires bursts of straight shots from the gun part (class 1025) it
// carries on its joint 4, hops sideways between the two hop points after
// each burst, strikes at close range, rests after six bursts, is knocked
// back by hits and bursts into three debris parts when it dies. Its block
// is 528 bytes at least; a shorter one leaves it inert. Plain single
// precision, frame counts scaled by the frame-time factor.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct GameState;
struct ServicesContext;

inline constexpr uint16_t kHopGunnerClass = 1023, kHopGunClass = 1025;
inline constexpr uint64_t kHopGunnerBlock = 528;
// The debris parts of its death, spawned in this order.
inline constexpr std::array<uint16_t, 3> kHopGunnerDebris = {1692, 1693, 1694};

// Private offsets of the gunner's block.
namespace hop_pv {
inline constexpr uint64_t kHealth = 32, kAlertRequest = 56, kRemoval = 46, kFlash = 96, kFlashValue = 103;
inline constexpr uint64_t kMotion = 112, kWalker = 208, kWalkerSpeed = 224, kTarget = 288, kTargetLink = 352;
inline constexpr uint64_t kTargetStatus = 356, kHeadManip = 368, kTakeoff = 448, kRegion = 464, kHopPath = 468;
inline constexpr uint64_t kAlert = 472, kHops = 474, kSight = 476, kTurnSpeed = 480, kBaseSight = 484;
inline constexpr uint64_t kBurst = 488, kShotInterval = 492, kDecision = 496, kPoint = 500, kGun = 504;
inline constexpr uint64_t kPatrolPath = 508, kDirection = 524, kShotCounter = 526;
}  // namespace hop_pv

namespace hop_state {
inline constexpr uint8_t kStart = 0, kPatrol = 1, kToHopPoint = 2, kAim = 3, kHop = 4, kFire = 5, kJumpDown = 6,
                         kStrike = 7, kFlinch = 8, kRest = 9, kKnockedBack = 10, kDying = 11;
}

// What the upkeep hands the state's work: the target's slot when its link
// names one, and the two paths' validity.
struct HopSense {
    bool target_valid = false;
    uint64_t target = 0;
    bool patrol_valid = false;
    bool hop_valid = false;
};

// The update routine of "U287".
void hop_gunner_update(ServicesContext& ctx, uint64_t moby);
// The gunner despawned, then its gun part when its link names a slot.
void hop_gunner_remove(ServicesContext& ctx, uint64_t moby);
// Point n of path `path` while `valid` and n lies inside it; else zero.
Ps2Vec hop_path_point(const GameState& game, bool valid, int32_t path, int32_t n);
// The first point of the path nearest (3-D) to the position; 0 when the
// flag is clear or the path is empty.
int32_t path_nearest_point(const GameState& game, bool valid, int32_t path, const Ps2Vec& position);
// The knock-back of a hit along d into the motion record at 112: the apex
// and landing frames, the two launch factors (scaled by the push's own
// length and height when its fourth lane is the strength marker), then the
// jump away from the hit with the sequence.
void hop_gunner_knockback_setup(ServicesContext& ctx, uint64_t moby, const Ps2Vec& d, float horizontal,
                                float vertical, float c1, float c2, uint8_t sequence);
// The first tick: the damage record, the paths tested (removed without a
// hop path), the walker's block, the mirror bit, the first hop point, the
// patrol point and direction, the walk, state 1 (3 without a patrol path).
void hop_gunner_first_tick(ServicesContext& ctx, uint64_t moby);
// The hit of the tick: health, death or knock-back, flash; the slot cleared.
void hop_gunner_take_hit(ServicesContext& ctx, uint64_t moby);
// The gun part spawned when missing, else carried at joint 4.
void hop_gunner_carry_gun(ServicesContext& ctx, uint64_t moby);

// The work of states 1 to 11 (other states do nothing).
void hop_gunner_states(ServicesContext& ctx, uint64_t moby, const HopSense& sense);
void hop_gunner_aim_step(ServicesContext& ctx, uint64_t moby, const HopSense& sense);
void hop_gunner_hop_step(ServicesContext& ctx, uint64_t moby, const HopSense& sense);
void hop_gunner_fire_step(ServicesContext& ctx, uint64_t moby, const HopSense& sense);
void hop_gunner_start_hop(ServicesContext& ctx, uint64_t moby);
void hop_gunner_start_fire(ServicesContext& ctx, uint64_t moby, bool random_extra);
void hop_gunner_start_melee(ServicesContext& ctx, uint64_t moby);
// The heading turned toward (x, y) with the gunner's turn rule.
void hop_gunner_face_point(ServicesContext& ctx, uint64_t moby, float x, float y);

}  // namespace qz::game
