// The horny toad of level 0: it sits or wanders in its territory, hops
// after its target, bites, goes home when the target is lost, presses a
// floor switch it lands by, and dies in one hit: flung away, it bursts where
// it lands. Plain single precision with the host maths; frame counts through
// the frame-time factor.
//
// Private block (at least 640 bytes, else the toad does nothing): 32 the
// sense record (health first), 96 the flash record, 112 the flight record,
// 384..447 the target record (448 index + 1, 452 status, 2 = none), 464 the
// home point, 480 territory, 484 watch region, 488 entry path, 492 linked
// moby, 496 floor switch (-1 once pressed), 500 turn rate, 504 hop speed,
// 508 heading offset, 512 the joint-1 manipulator, 576 the wander record,
// 624 vertical speed, 628 path point, 630 provoked timer, 632 heading copy.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

struct GameState;
struct ServicesContext;

inline constexpr uint16_t kHornyToadClass = 749;
inline constexpr uint64_t kHornyToadBlock = 640;

// The unit's update ("U25").
void horny_toad_update(ServicesContext& ctx, uint64_t moby);

// One hop step toward p: the 3-D distance to p, or 37.0 while the hop's
// cycle has not ended (so that arrival counts only at the end of a hop).
float horny_toad_hop_to(ServicesContext& ctx, uint64_t moby, const std::array<float, 4>& p);
// Turns toward (x, y) at the toad's turn rates.
void horny_toad_face_point(ServicesContext& ctx, uint64_t moby, float x, float y);

// The toad's bite: the object query around joint `joint`'s world point with
// radius a, strength float(e), push size b and the query words e, f, g, h
// (the toad bites with 0.333, 1.0, joint 0, 1, 0, 1, 0). Returns the query's
// result.
uint64_t horny_toad_joint_hit(ServicesContext& ctx, float a, float b, uint64_t moby, uint32_t joint, int32_t e,
                              uint8_t f, uint8_t g, uint32_t h);

// Point max(i, 0) of path n; zero when n or the index lies past the table.
std::array<float, 4> path_point_at(const GameState& game, int32_t i, int32_t n);
// The same with i = the moby's path-point word (628).
std::array<float, 4> path_point_at_moby_index(const MobyArray& mobys, const GameState& game, uint64_t moby,
                                              int32_t n);

}  // namespace qz::game
