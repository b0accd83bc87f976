// Creature regions: the level's paths (the game state's path table) seen as
// polylines and polygons on the ground plane that confine creatures, block
// their line of sight and carry the waypoints by which they find their way
// around walls.
//
// Region n is path n. Its walls are the open chain of edges (0, 1), (1, 2),
// ..., (n - 2, n - 1), no closing edge (`region_edge_push` alone adds the
// edge (n - 1, 0)); an edge is solid when the w of either end, as a float,
// is not 0 (-0.0 counts as 0). Only solid edges block;
// `region_contains` alone takes the closed polygon and ignores w.
//
// A waypoint region holds in the w of each point, after
// `region_mark_points`, the mask (the float's bits) of the points of the same
// region it sees directly; only its first 32 points take part in masks and
// choices. An obstacle list names the regions that the waypoint operations
// treat as walls.
//
// Host single-precision arithmetic in x and y; z and w are carried. An index
// outside the table or a region without points gives the empty result.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {

struct ServicesContext;

using RegionPoint = std::array<float, 4>;  // x, y, z, w

// Whether (x, y) lies inside the closed polygon of the region (even-odd; a
// point on an edge's y counts on one side only).
bool region_contains(std::span<const PathPoints> regions, uint64_t region, float x, float y);
bool region_contains(const ServicesContext& ctx, uint64_t region, float x, float y);

struct RegionPush {
    float nearest = 512;  // the smallest distance to a solid edge's line (512 at most)
    bool pushed = false;
    RegionPoint point{};  // the point pushed out of the walls, z and w as given
    friend bool operator==(const RegionPush&, const RegionPush&) = default;
};

// The circle of radius r at p pushed out of the region's solid edges, edge
// after edge from the point the earlier edges left.
RegionPush region_nearest_edge_point(std::span<const PathPoints> regions, float radius, uint64_t region,
                                     const RegionPoint& p);
RegionPush region_nearest_edge_point(const ServicesContext& ctx, float radius, uint64_t region,
                                     const RegionPoint& p);

struct RegionHit {
    bool hit = false;
    RegionPoint point{};  // from + (to - from)·t in all four lanes
    friend bool operator==(const RegionHit&, const RegionHit&) = default;
};

// The first crossing of from → to with a solid edge (t = 1, the end point,
// when none crosses strictly between the ends).
RegionHit region_segment_hit(std::span<const PathPoints> regions, uint64_t region, const RegionPoint& from,
                             const RegionPoint& to);
RegionHit region_segment_hit(const ServicesContext& ctx, uint64_t region, const RegionPoint& from,
                             const RegionPoint& to);

// The same over the region read as a closed outline: its edges and the one
// from the last point back to the first (none under two points).
RegionHit region_edge_push(std::span<const PathPoints> regions, uint64_t region, const RegionPoint& from,
                           const RegionPoint& to);
RegionHit region_edge_push(const ServicesContext& ctx, uint64_t region, const RegionPoint& from,
                           const RegionPoint& to);

// The step along the game state's path `path` from `from` toward `toward`:
// the first crossing with one of its solid edges (found), else `toward`
// itself; console words in and out (a non-finite lane is saturated first).
struct PathStep {
    bool found = false;
    Ps2Vec point{};
    friend bool operator==(const PathStep&, const PathStep&) = default;
};
PathStep path_step_from_point(const ServicesContext& ctx, uint64_t path, const Ps2Vec& from, const Ps2Vec& toward);

// Whether a solid edge crosses from → to strictly between its ends.
bool region_segment_blocked(std::span<const PathPoints> regions, uint64_t region, std::array<float, 2> from,
                            std::array<float, 2> to);
bool region_segment_blocked(const ServicesContext& ctx, uint64_t region, std::array<float, 2> from,
                            std::array<float, 2> to);

// Writes into the w of every point of the waypoint region the mask of the
// points it sees past the obstacles (bit k mod 32 for point k). When the
// region is one of its own obstacles, the masks written so far decide which
// of its edges are solid.
void region_mark_points(std::vector<PathPoints>& regions, std::span<const uint64_t> obstacles, uint64_t waypoints);
void region_mark_points(ServicesContext& ctx, std::span<const uint64_t> obstacles, uint64_t waypoints);

// The mask of the waypoints (of the first 32) seen from p past the
// obstacles; with a clearance c, both sight lines offset by c to either side
// must be clear. Without obstacles, every one of the first 32.
uint32_t region_visible_points(std::span<const PathPoints> regions, float clearance,
                               std::span<const uint64_t> obstacles, uint64_t waypoints, const RegionPoint& p);
uint32_t region_visible_points(const ServicesContext& ctx, float clearance, std::span<const uint64_t> obstacles,
                               uint64_t waypoints, const RegionPoint& p);

// Where to head for on the way from `from` to `to`: `to` itself when the way
// is clear; otherwise the waypoint nearest to `to` among those seen from
// `from` and reached from `to` through the marked masks (31 widenings at
// most); none when there is no such waypoint.
std::optional<RegionPoint> region_clip_move(std::span<const PathPoints> regions, float clearance,
                                            std::span<const uint64_t> obstacles, uint64_t waypoints,
                                            const RegionPoint& from, const RegionPoint& to);
std::optional<RegionPoint> region_clip_move(const ServicesContext& ctx, float clearance,
                                            std::span<const uint64_t> obstacles, uint64_t waypoints,
                                            const RegionPoint& from, const RegionPoint& to);

}  // namespace qz::game
