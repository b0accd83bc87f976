// Region tests of the level's shapes that the cameras' volumes, the class
// code and the help messages all ask: whether a point lies inside the closed
// outline of a level path (its points read as a polygon in x and y), and
// whether it lies inside one of the level's cuboids (the box from -1 to 1 on
// each axis of the cuboid's own space).
//
// Plain single precision throughout.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

// Odd-even crossing count of (x, y) over the edges 0-1, 1-2, ..., last-0 of
// the points; false for no point or one point. An edge counts when y lies
// in the half-open span (lower end excluded) and the point lies right of
// the edge.
bool point_in_outline(std::span<const Ps2Vec> points, float x, float y);

// The same test over path `path` of the list; false for a negative index
// and one past the last path.
bool point_in_path_outline(std::span<const std::vector<Ps2Vec>> paths, const std::array<float, 2>& point,
                           int32_t path);

// Whether the point lies in cuboid n of the level's cuboid list (a point on
// a face is inside, a NaN coordinate outside); false for n = -1 without
// reading the shapes, and for an index outside the list.
bool point_in_level_cuboid(const formats::SharedLevelShapes& shapes, const std::array<float, 3>& point, int32_t n);

}  // namespace qz::game
