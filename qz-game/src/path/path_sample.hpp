// Path sampling: a position and an orientation along one of the level's paths
// (moving platforms, ferries, rail cars, scripted flights). The integer part
// of t picks the segment, the fractional part interpolates along it, and the
// orientation blends this segment's heading and pitch into the next one's.
//
// Plain IEEE single precision in the order each step states, with the host
// maths' atan2f and sqrtf; the points' words are read as IEEE singles.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

using PathLanes = std::array<float, 4>;

struct PathSample {
    PathLanes position{};     // x, y, z and the fourth value, interpolated
    PathLanes orientation{};  // 0, minus the pitch, the heading, minus the bank
    friend bool operator==(const PathSample&, const PathSample&) = default;
};

// p0 + (p1 - p0) * f on each lane (subtract, multiply, add).
PathLanes path_point_lerp(const PathLanes& p0, const PathLanes& p1, float f);

// The sample of the path at t. `count` is the path's point count as the
// caller keeps it (taken as a 32-bit integer); a point index outside
// `points` reads as four zeros. Without `with_orientation` the orientation
// is four zeros.
PathSample path_sample(std::span<const formats::Ps2Vec> points, uint64_t count, bool looping, float t,
                       bool with_orientation);

}  // namespace qz::game
