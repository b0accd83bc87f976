// The path-riding follower of level 13 ("U480 1403", class 1403). While its
// leader is in its early states (0 to 6) the follower sits on it; once the
// leader moves on it rides the level path level with the leader's nearest
// point, and when that point stops advancing it travels on alone, 0.25 a
// tick, to the path's last point. A removed leader removes it.
//
// Block (grown to 20 bytes every tick): 0 leader row (u32, -1 none), 4 path
// index (i32, negative none), 8 current segment, 12 progress on it (f32), 16
// ticks since the leader moved on. Plain single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct GameState;
struct ServicesContext;

namespace zidedi_small_pvar {
inline constexpr uint64_t kLeader = 0;
inline constexpr uint64_t kPath = 4;
inline constexpr uint64_t kSegment = 8;
inline constexpr uint64_t kProgress = 12;
inline constexpr uint64_t kTicks = 16;
inline constexpr uint64_t kBlock = 20;
}  // namespace zidedi_small_pvar

namespace zidedi_small_state {
inline constexpr uint8_t kStart = 0, kRiding = 1, kAlone = 2, kAtEnd = 3;
}

inline constexpr uint16_t kZidediSmallClass = 1403;
// The leader's first state in which it has moved on.
inline constexpr uint8_t kZidediSmallLeaderGone = 7;
// The ticks after the leader moved on during which the follower copies the
// leader's nearest point whatever its segment.
inline constexpr int32_t kZidediSmallCatchUpTicks = 29;
inline constexpr float kZidediSmallStep = 0.25f;

// Point `index` of path `path` (a negative index reads point 0); the zero
// vector past its points or for a path the table does not hold.
Ps2Vec zidedi_small_path_point(const GameState& game, int32_t path, int32_t index);

struct ZidediSmallStep {
    Ps2Vec position{};
    int32_t segment = 0;
    friend bool operator==(const ZidediSmallStep&, const ZidediSmallStep&) = default;
};

// The point after s for a path of c points, travelling with direction a:
// from the last point to 0 (a >= 1) or c - 2, from point 0 to 1 (a >= 1) or
// c - 1, else s + a.
int32_t zidedi_small_next_point(int32_t c, int32_t s, int32_t a);

// Moves `position` x further along the path from segment s: its progress is
// x plus its projection on the segment's unit direction; past the segment's
// length it lies on the following segment at the excess (one boundary at the
// most) and the segment index is the next point's. The fourth lane is the
// fourth lane of the returned segment's first point (its length, once the
// follower has measured the path).
ZidediSmallStep zidedi_small_path_step(const ServicesContext& ctx, float x, const Ps2Vec& position, int32_t path,
                                       int32_t s, int32_t a);

// "U480 1403".
void zidedi_small_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
