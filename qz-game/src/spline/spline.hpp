// Splines of the level (patrol routes, cable slides, flight paths) and the
// console's arc tangent.
//
// Spline arithmetic is host single precision (IEEE, square root included),
// in the fixed order each routine's comment gives, so every build gives the
// same bits. ps2_atan2 alone is console arithmetic.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct SplineVec {
    float x = 0, y = 0, z = 0;
    friend constexpr bool operator==(const SplineVec&, const SplineVec&) = default;
};

// A point and the length of the segment from it to the next point (the last
// point's segment leads back to the first).
struct SplinePoint {
    float x = 0, y = 0, z = 0;
    float length = 0;
    SplineVec pos() const { return {x, y, z}; }
    friend constexpr bool operator==(const SplinePoint&, const SplinePoint&) = default;
};

// A place on a spline: the segment and the distance from its first point.
struct SplineCursor {
    int32_t index = 0;
    float distance = 0;
    friend constexpr bool operator==(const SplineCursor&, const SplineCursor&) = default;
};

struct SplineSample {
    SplineVec point;
    uint8_t end = 0;  // 1 when the move reached or passed an end of the path
    friend constexpr bool operator==(const SplineSample&, const SplineSample&) = default;
};

struct SegmentNearest {
    SplineVec point;
    float distance = 0;
};

struct SplineNearest {
    SplineVec point;
    int32_t index = 0;    // the segment that holds the point
    float distance = 0;   // from that segment's first point
    friend constexpr bool operator==(const SplineNearest&, const SplineNearest&) = default;
};

// The points with the length of each one's segment,
// sqrt((z_i - z_j)^2 + ((y_i - y_j)^2 + (x_i - x_j)^2)) with j = (i + 1) mod n.
std::vector<SplinePoint> spline_segment_lengths(std::span<const SplineVec> positions);

// index + step: on a looped spline taken into 0..n-1 (Euclidean), otherwise
// held at 0 (backward steps) or n - 1 (forward steps); n = 0 gives index.
int32_t spline_index_step(int32_t n, int32_t index, int32_t step, bool looped);

// Moves the cursor by `distance` along the first n points (backward when
// negative) and returns the point there. On a path that is not looped,
// reaching the last point stops there with the end flag (and a backward move
// from it goes back to the start); on a looped one the flag is set when the
// move passes the start. One call crosses at most 4n + 64 segments.
SplineSample spline_point_at(std::span<const SplinePoint> points, uint64_t n, bool looped, float distance,
                             SplineCursor& cursor);

// The point of segment a..b nearest to p and its distance: in x and y only
// when the tolerance t is positive and both ends lie within t of p's height,
// otherwise in three dimensions.
SegmentNearest spline_nearest_on_segment(float t, const SplineVec& p, const SplineVec& a, const SplineVec& b);

// The point of the spline nearest to p: a coarse walk in steps of `step`,
// then a scan of the points around the best sample and the two segments at
// the nearest point. Absent for an empty spline and when the best sample is
// farther than limit + step.
std::optional<SplineNearest> spline_nearest(std::span<const SplinePoint> points, uint64_t n, bool looped,
                                            float limit, float step, float t, const SplineVec& p);

// The root of each segment's squared length, sqrt(dz^2 + (dy^2 + dx^2)) of
// point (i + 1) mod n minus point i, as spline_point_at works it out for the
// segment it stops on: a path searched often keeps them beside its points.
std::vector<float> spline_segment_roots(std::span<const SplinePoint> points);

// spline_nearest with the path's segment roots at hand (at least n of them,
// else they are worked out as needed): the same answer bit for bit.
std::optional<SplineNearest> spline_nearest(std::span<const SplinePoint> points, uint64_t n, bool looped,
                                            float limit, float step, float t, const SplineVec& p,
                                            std::span<const float> roots);

// The samples of spline_nearest's forward walk of one path with one step, a
// block at a time: each sample's point and the cursor after its move, and
// the box of the block's points. None of it depends on the point searched
// for, so a path searched often with one step keeps its walk beside its
// points.
struct SplineWalkSamples {
    static constexpr size_t kLanes = 16;
    std::array<float, kLanes> x{}, y{}, z{};
    std::array<SplineCursor, kLanes> after{};
    uint32_t count = 0;  // the samples of the block (the lanes past it hold none)
    // The least and greatest coordinates of the block's points, when none
    // of them is NaN (boxed 1).
    std::array<float, 3> low{}, high{};
    uint8_t boxed = 0;
    friend bool operator==(const SplineWalkSamples&, const SplineWalkSamples&) = default;
};

struct SplineWalk {
    // What the walk was made for: the point count, looped or not, the step.
    uint64_t count = 0;
    uint8_t looped = 0;
    uint32_t step_bits = 0;
    // None when there is no forward step or the walk would take more than
    // 65,536 samples: each search then walks anew.
    std::vector<SplineWalkSamples> blocks;
    friend bool operator==(const SplineWalk&, const SplineWalk&) = default;
};

// The walk of the first n points with `step` (roots as for spline_nearest).
SplineWalk spline_walk_of(std::span<const SplinePoint> points, uint64_t n, bool looped, float step,
                          std::span<const float> roots);

// spline_nearest with the path's walk at hand as well: the same answer bit
// for bit, without the walk's moves and with no look at the blocks that
// cannot hold a nearer sample. A walk made for another count, loop or step
// is not taken.
std::optional<SplineNearest> spline_nearest(std::span<const SplinePoint> points, uint64_t n, bool looped,
                                            float limit, float step, float t, const SplineVec& p,
                                            std::span<const float> roots, const SplineWalk& walk);

// The angle of the vector (a, b) from the positive a axis towards the
// positive b axis, in [-pi, pi]; (0, 0) gives +0.0. Console arithmetic: an
// odd polynomial of (s - l) / (s + l) about pi / 4, then the octant.
Ps2Float ps2_atan2(Ps2Float a, Ps2Float b);

}  // namespace qz::game
