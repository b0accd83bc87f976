// The level's paths as the class cameras walk them: a path of the first list
// with the length of each segment, and the cumulative lengths of a path of
// the second list. Host single precision in the order written.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/src/cameras/level/level_cameras.hpp"

namespace qz::game {

struct PathWithLengths {
    std::vector<SplinePoint> points;
    float length = 0;  // every segment but the one from the last point back to the first
    friend bool operator==(const PathWithLengths&, const PathWithLengths&) = default;
};

// Path n of `paths` (the area outlines' list); each point's length is the
// distance to the next point, the last point's to the first. A negative or
// past-the-end index, or no table, gives an empty path of length 0.
PathWithLengths path_with_lengths(const formats::LevelShapes* shapes, int64_t n);

inline constexpr size_t kPathLengthTableSize = 1000;
// Cumulative lengths of path n of the rails' list: entry i is the sum of the
// segment lengths (the points' w) of points 0 to i - 1; at least 1000
// entries, those past the last point 0. A missing path gives 1000 zeros.
std::vector<float> path_length_table(const formats::LevelShapes* shapes, int64_t n);

// Path n of the rails' list as a spline: its points with the length of each
// segment (as the hero's rail rides compute them). Empty when n is outside
// the list or there is no table.
std::vector<SplinePoint> rail_spline(const formats::LevelShapes* shapes, int64_t n);

// The section marks `samples` placed on `path`: for each, its own w, the
// path's nearest segment (reach 20, step 5; a mark the search misses keeps
// the previous mark's segment, the first 0), and the length of the path's
// segments from the previous mark's segment up to its own (cyclic, the
// first mark's previous being the last). All lengths 0 on an empty path.
std::vector<RailSection> path_progress_table(std::span<const formats::Ps2Vec> samples,
                                             std::span<const SplinePoint> path);

}  // namespace qz::game
