// The pack biter of level 9: a small ground creature that waits where the
// level put it, watches its target, roams toward it on a zig-zag course,
// bites, goes home when the target leaves its territory, is knocked back by
// hits, explodes when its dying flight's sequence wraps or when it stands on
// deadly ground (surface class 1). The biters of one moby group are a pack:
// any member that takes a hit, decides to roam or keeps its target in its
// territory raises the alert byte of every member.
//
// Plain single precision with the host maths; tick counts through the
// frame-time factor.
//
// Private block (at least 564 bytes, else the biter does nothing): 32 the
// hit record (health first), 36 u16 and 41, 88, 90 bytes of the creature
// routines, 38 i16 hit lockout, 56 alert request, 200 rig word, 208 word,
// 272 flash record (279 its red byte), 288 knock-back record, 384 walker
// record (400 speed, 408 fall speed, 420 top speed), 464 home, 496 turn
// speed, 500 roam heading offset, 504 roam offset in degrees, 508 range,
// 516 running speed a second, 520 countdown, 528 roam timer, 532 u16
// aggression timer, 534 i16 leash, 536 leader index + 1, 540 path, 548
// give-up timer, 552 body-2 gate, 560 the joint-0 manipulator (to 624).
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/services/collision.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kPackBiterClass = 193;
inline constexpr uint64_t kPackBiterBlock = 564;
// The surface class of ground that blows a biter up.
inline constexpr int32_t kPackBiterDeadlySurface = 1;

// The unit's update ("U301").
void pack_biter_update(ServicesContext& ctx, uint64_t moby);

// A roam: the roam offset's sign flipped on bit 16 of one generator step,
// its heading offset in radians, a roam timer of 30 to 90 ticks, state 3,
// sequence 0 unless next already, the alert byte cleared.
void pack_biter_start_roam(ServicesContext& ctx, uint64_t moby);

// The bite: state 4, sequence 1 unless next already, the alert byte cleared.
void pack_biter_start_bite(ServicesContext& ctx, uint64_t moby);

// The death burst at the biter's position, then its removal.
void pack_biter_explode(ServicesContext& ctx, uint64_t moby);

// The ground under the biter (from 0.5 above it, flags 2), then one tick of
// falling onto it: the fall speed (408) loses 0.0027222226 and moves the
// biter down, never below that ground.
GroundBelow pack_biter_fall(ServicesContext& ctx, uint64_t moby);

// Unless it is the next sequence already: the sequence with a random blend
// of 10 to 13 ticks (one generator step).
void pack_biter_play(ServicesContext& ctx, uint64_t moby, uint8_t sequence);

}  // namespace qz::game
