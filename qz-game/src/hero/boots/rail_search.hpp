// The search for the path the boots ride: once a tick the Reradazozi
// marker, the rail at the hero's feet (the grind) and the path near his
// grip point (the cable slide), over the level's grind path list.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "qz-formats/src/level/paths.hpp"
#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

struct PadState;

// What rail_find found: the path, its segment and the distance along it,
// the nearest point, and kind 1 for a closed path, 0 for an open one, 2
// when nothing was found.
struct RailHit {
    uint64_t path = 0;
    int32_t segment = 0;
    float distance = 0;
    SplineVec point{};
    uint8_t kind = 2;
    friend bool operator==(const RailHit&, const RailHit&) = default;
};

// A path's bounding centre, radius and loop flag: its five header words.
struct RailBounds {
    float x = 0, y = 0, z = 0, radius = 0;
    uint32_t loop = 0;
};
RailBounds rail_bounds(const formats::GrindPath& path);

// The path's points (sanitised) with their segment lengths.
std::vector<SplinePoint> rail_points(const formats::GrindPath& path);

// The first path in list order (the excluded one skipped when `exclude` is
// set) whose bounding sphere holds p and whose nearest point lies within
// the horizontal reach and the vertical window of p: 0.3 (state kind below
// 2) or 0.9, 0.5 more when wide; 10.0 high when wide, else 1.5; on level 3
// always 1.7 and 1.5.
RailHit rail_find(std::span<const formats::GrindPath> paths, const SplineVec& p, uint32_t level,
                  uint32_t state_kind, bool wide, bool exclude, uint64_t excluded);

// The hero's grip point: position + 0.3 row 0 + 1.34 row 2 of his world
// matrix (sanitised).
SplineVec hero_grip_point(const HeroRecord& hero);

// The tick's search: the marker, the feet search and the catch search.
void rail_probe(HeroRecord& hero, const HeroTickContext& ctx);

}  // namespace qz::game
