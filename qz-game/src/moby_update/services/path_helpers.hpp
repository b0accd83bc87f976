// Polyline and path helpers of class code: clipping a move where it first
// crosses one of the level's paths, sampling an evenly spaced polyline,
// pushing a circle out of a polyline, picking a point by distance, choosing
// the next waypoint toward a target, and packing a position into a grid key.
//
// `path_clip_move` and `pack_grid_key` are console floats; the others are
// host single precision, in the order each comment gives. A path point is
// x, y, z and a fourth value w; a segment counts as active when the w of
// either end is non-zero. A copy of a path of the game state is
// `path_points_clone` (creature/accessors.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {

struct ServicesContext;

using PolylinePoint = std::array<float, 4>;

struct PathClip {
    Ps2Vec point;
    uint8_t clipped = 0;
    friend bool operator==(const PathClip&, const PathClip&) = default;
};

// Where the move from `from` to `to` (its height difference dropped) first
// crosses an active segment of path n, as a fraction f of the move: the
// point from + (to - from)·f with from's w, clipped. A crossing at the end
// point itself or beyond does not clip; a path index outside the table or a
// path without points gives `to`, not clipped.
PathClip path_clip_move(std::span<const PathPoints> paths, int32_t path, const Ps2Vec& from, const Ps2Vec& to);
PathClip path_clip_move(const ServicesContext& ctx, int32_t path, const Ps2Vec& from, const Ps2Vec& to);

struct UniformSample {
    int32_t index = 0;
    float remainder = 0;
    PolylinePoint point{};
    friend bool operator==(const UniformSample&, const UniformSample&) = default;
};

// The point at distance x along a polyline whose points lie `step` apart:
// segment k = trunc(x / step) and the remaining o = x - step·k measured along
// it. Before the start, the first point; from the last point on, the last
// point with remainder 0. An empty list stops with the bounds message.
UniformSample spline_sample_uniform(std::span<const PolylinePoint> points, float x, float step);

// The position pushed out of the active segments of the polyline to the
// distance r, segment after segment (each seeing the pushes before it); a
// position beyond a segment's ends is pushed away from its start only. None
// when no segment pushed.
std::optional<PolylinePoint> polyline_push_circle_out(std::span<const PolylinePoint> points, float radius,
                                                      PolylinePoint position);

// The index of the point whose distance from p comes nearest to x (the first
// on ties); 0 for an empty list.
uint64_t nearest_point_index(std::span<const PolylinePoint> points, float distance, const PolylinePoint& p);

// The point to head for from a toward b: b itself when no point lies nearer
// to b than a does; otherwise the point nearest to a, moved one index toward
// the point nearest to b. Points 10000 or more away never count.
PolylinePoint polyline_next_waypoint(std::span<const PolylinePoint> points, const PolylinePoint& a,
                                     const PolylinePoint& b);

// x in bits 0-15, y in 16-31, z in 32-47: the low 16 bits of each value
// truncated toward zero (|v| < 1 gives 0; |v| >= 2^31 gives 0xffff when not
// negative, 0 when negative).
uint64_t pack_grid_key(Ps2Float x, Ps2Float y, Ps2Float z);

}  // namespace qz::game
