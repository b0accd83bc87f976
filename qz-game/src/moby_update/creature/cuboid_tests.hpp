// Region tests of class code, the cameras, the sea and the help messages:
// whether a point lies inside the closed outline of a level path (its points
// read as a polygon in x and y), inside one of the level's cuboids (the box
// from -1 to 1 on each axis of its own space), and whether the hero stands in
// the cuboid that a moby names in its private variables.
//
// Plain single precision throughout.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

// Odd-even crossing count over the edges 0-1, 1-2, ..., last-0 of path
// `path`; false for a negative index, one past the last path, an empty path
// or a path of one point. An edge counts when the point's y lies in the
// half-open span (lower end excluded) and the point lies right of the edge.
bool point_in_path_outline(std::span<const std::vector<Ps2Vec>> paths, const std::array<float, 2>& point,
                           int32_t path);

// Whether the point lies in cuboid n of the level's cuboid list (a point on
// a face is inside, a NaN coordinate outside); false for n = -1 without
// reading the shapes, and for an index outside the list.
bool point_in_level_cuboid(const formats::SharedLevelShapes& shapes, const std::array<float, 3>& point, int32_t n);

// The hero record's position against the cuboid whose index is the i32 at
// `offset` of the moby's private variables (cuboid 0 when the block is too
// short to hold it; -1 answers false). A slot past the moby array stops.
bool pvar_cuboid_holds_hero(const ServicesContext& ctx, uint64_t slot, uint64_t offset);

}  // namespace qz::game
