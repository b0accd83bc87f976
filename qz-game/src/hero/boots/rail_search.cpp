// Host single precision, sanitised reads, in the order written: squared
// sums add x, then y, then z.
#include "qz-game/src/hero/boots/rail_search.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::game {

namespace {

using native::in;

float rs_length3(float dx, float dy, float dz) { return host::sqrt_f32(dx * dx + dy * dy + dz * dz); }

SplineVec rs_position(const HeroRecord& hero) {
    return {in(hero.position.x), in(hero.position.y), in(hero.position.z)};
}

// A sphere on the map: its centre and how far from it the hero may be, in the same units as his
// position.
struct RsArea {
    float x, y, z, reach;
};

// The places of levels 6, 14 and 16 where the feet search runs at all.
bool rs_in_level_area(uint32_t level, const SplineVec& p) {
    static constexpr std::array<RsArea, 1> kLevel6 = {{{177, 304, 143, 14.0f}}};
    static constexpr std::array<RsArea, 3> kLevel14 = {{{157, 265, 51, 12.0f}, {162, 341, 48, 12.0f},
                                                         {308, 104, 69, 12.0f}}};
    static constexpr std::array<RsArea, 2> kLevel16 = {{{115, 264, 133, 12.0f}, {257, 301, 128, 12.0f}}};
    // Levels 6, 14 and 16 each bring a list of spheres, and standing strictly inside one of them
    // is enough. On another level there is no list and the whole map counts.
    std::span<const RsArea> areas;
    if (level == 6) areas = kLevel6;
    else if (level == 14) areas = kLevel14;
    else if (level == 16) areas = kLevel16;
    else return true;
    for (const RsArea& a : areas)
        if (rs_length3(p.x - a.x, p.y - a.y, p.z - a.z) < a.reach) return true;
    return false;
}

// The levels where the rail at the feet is looked for. Levels 6, 14 and 16 are in the list but are
// narrowed further by rs_in_level_area.
bool rs_feet_level(uint32_t level) {
    static constexpr std::array<uint32_t, 12> kLevels = {0, 4, 6, 7, 8, 9, 10, 13, 14, 16, 17, 18};
    for (uint32_t l : kLevels)
        if (l == level) return true;
    return false;
}

// The levels where the path near the grip point is looked for. Level 3 is here and not in the feet
// list, so of the two searches only the catch search meets the special reach of level 3 in
// rail_find.
bool rs_catch_level(uint32_t level) {
    static constexpr std::array<uint32_t, 8> kLevels = {0, 3, 4, 7, 9, 10, 13, 17};
    for (uint32_t l : kLevels)
        if (l == level) return true;
    return false;
}

// Without a rail list the span is empty; both searches then still clear their request and find
// nothing.
std::span<const formats::GrindPath> rs_paths(const HeroTickContext& ctx) {
    if (ctx.rails == nullptr) return {};
    return *ctx.rails;
}

// The request is cleared first, so every early return leaves it at 0. The path fields are written
// only on a hit and otherwise keep the last path found, which the state 41 test below relies on.
void rs_feet_search(HeroRecord& hero, std::span<const formats::GrindPath> paths, uint32_t level) {
    hero.grind_request = 0;
    if (hero.grind_countdown_a != 0) return;
    const SplineVec p = rs_position(hero);
    if (!rs_in_level_area(level, p)) return;
    const uint32_t kind = hero.state_kind, state = hero.state;
    const bool jumping = (state == 41 || state == 42) && (hero.grind_jump_flag != 0 || hero.grind_rail_frames != 0);
    const bool rising = kind == 4 && (hero.grind_request_countdown != 0 || hero.boots.descending != 0);
    // State kinds 0 to 2 may always take a rail; other kinds need one of the two exceptions above.
    if (!(kind < 3 || jumping || rising)) return;
    const bool wide = hero.grind_request_countdown != 0;
    const RailHit h = rail_find(paths, p, level, kind, wide, false, 0);
    if (h.kind == 2) return;
    // Height of the hero over the rail: he may be less than 0.5 below it and, unless the search is
    // wide, less than 0.57 above it. At z 50.4 over a rail at 50.0 he gets it, at 50.6 only a wide
    // search gives it to him.
    const float d = p.z - h.point.z;
    if (!(d > -0.5f)) return;
    if (!wide && !(d < 0.57f)) return;
    // Jumping in state 41 with the flag set, he cannot land back on the path he last had. No
    // second search follows, so this tick ends without a request.
    if (state == 41 && hero.grind_jump_flag != 0 && hero.grind_path && *hero.grind_path == h.path) return;
    hero.boots.rail_point = {native::out(h.point.x), native::out(h.point.y), native::out(h.point.z)};
    hero.grind_path = h.path;
    hero.grind_path_position = {h.segment, h.distance};
    hero.grind_path_mode = h.kind;
    hero.grind_request = 1;
}

void rs_catch_search(HeroRecord& hero, const HeroTickContext& ctx, std::span<const formats::GrindPath> paths,
                     uint32_t level) {
    hero.cable_request = 0;
    if (hero.grind_countdown_b != 0) return;
    const uint32_t kind = hero.state_kind;
    // In state kind 4 the catch needs descending to be 0, while the feet search accepts a non-zero
    // descending as one of its grounds.
    if (!(kind == 2 || (kind == 4 && hero.boots.descending == 0))) return;
    const SplineVec q = hero_grip_point(hero);
    const RailHit h = rail_find(paths, q, level, kind, hero.grind_request_countdown != 0, false, 0);
    if (h.kind == 2) return;
    const float d = q.z - h.point.z;
    const bool square = ctx.pad != nullptr && (ctx.pad->pressed & pad::kSquare) != 0;
    // The path may lie up to 0.7 above the grip point or 0.4 below it. Square widens this to 1.2
    // above and leaves the lower side to the window of rail_find: a path 1.0 overhead gives d =
    // -1.0 and is caught only with square pressed.
    if (!((d < 0.4f && d > -0.7f) || (square && d > -1.2f))) return;
    hero.boots.catch_point = {native::out(h.point.x), native::out(h.point.y), native::out(h.point.z)};
    hero.cable_path = h.path;
    hero.cable_path_position = {h.segment, h.distance};
    hero.cable_path_mode = h.kind;
    hero.cable_request = 1;
}

}  // namespace

RailBounds rail_bounds(const formats::GrindPath& path) {
    // The first four words are float bits and are sanitised; the fifth is taken as a plain
    // integer.
    const auto word = [&](size_t k) { return in(Ps2Float::from_bits(path.header[k])); };
    return {word(0), word(1), word(2), word(3), path.header[4]};
}

// The list is built anew on each call, which is why rail_find tests the bounding sphere before
// asking for it.
std::vector<SplinePoint> rail_points(const formats::GrindPath& path) {
    std::vector<SplineVec> points;
    points.reserve(path.points.size());
    for (const Ps2Vec& v : path.points) points.push_back({in(v.x), in(v.y), in(v.z)});
    return spline_segment_lengths(points);
}

RailHit rail_find(std::span<const formats::GrindPath> paths, const SplineVec& p, uint32_t level,
                  uint32_t state_kind, bool wide, bool exclude, uint64_t excluded) {
    // State kind 4 and wide give 0.9 + 0.5 = 1.4 across and 10.0 in height. Level 3 then replaces
    // both numbers, whatever the kind and width.
    float reach = state_kind < 2 ? 0.3f : 0.9f;
    if (wide) reach += 0.5f;
    float window = wide ? 10.0f : 1.5f;
    if (level == 3) {
        reach = 1.7f;
        window = 1.5f;
    }
    for (uint64_t i = 0; i < paths.size(); ++i) {
        if (exclude && i == excluded) continue;
        const formats::GrindPath& path = paths[i];
        if (path.points.empty()) continue;
        const RailBounds b = rail_bounds(path);
        if (b.radius < rs_length3(p.x - b.x, p.y - b.y, p.z - b.z)) continue;
        const std::vector<SplinePoint> points = rail_points(path);
        const std::optional<SplineNearest> n =
            spline_nearest(points, points.size(), b.loop != 0, 12.0f, 10.0f, 0.0f, p);
        if (!n) continue;
        const float dx = p.x - n->point.x, dy = p.y - n->point.y;
        // Across and in height are tested apart, so the accepted space is an upright cylinder. The
        // first path that fits wins, even when a later one is nearer.
        if (host::sqrt_f32(dx * dx + dy * dy) < reach && std::fabs(p.z - n->point.z) < window)
            return {i, n->index, n->distance, n->point, static_cast<uint8_t>(b.loop != 0 ? 1 : 0)};
    }
    // The default hit has kind 2. Its path 0 is also a valid index, so callers must test the kind
    // and not the path.
    return {};
}

// With an unrotated matrix and the hero at (10, 20, 5) the grip point is (10.3, 20, 6.34).
SplineVec hero_grip_point(const HeroRecord& hero) {
    const native::V3 r0 = native::in3(hero.rotation_matrix[0]), r2 = native::in3(hero.rotation_matrix[2]);
    const SplineVec p = rs_position(hero);
    return {p.x + 0.3f * r0.x + 1.34f * r2.x, p.y + 0.3f * r0.y + 1.34f * r2.y, p.z + 0.3f * r0.z + 1.34f * r2.z};
}

void rail_probe(HeroRecord& hero, const HeroTickContext& ctx) {
    // The Reradazozi marker: the gravity request the surface reaction cleared
    // this tick, read by the walk's state check now and by the next tick's
    // gravity mode.
    if (hero.grounded_frames != 0 && (hero.contact_frames == 0 || in(hero.ground_distance) <= 0.29999998f) &&
        hero.active_body == 0 && hero.boots_channel_state != 0 && hero.boots_item == 28)
        hero.gravity_mode_request = 1;
    const uint32_t level = ctx.level_index;
    // The marker above is set on any level; the searches stop here for levels past 18, with both
    // requests left as they were.
    if (level > 18) return;
    const std::span<const formats::GrindPath> paths = rs_paths(ctx);
    // The feet search also needs item 29 to be owned, the catch search does not. Both can raise
    // their request in the same tick, for instance in state kind 2.
    if (rs_feet_level(level) && hero.owned_items[29] != 0) rs_feet_search(hero, paths, level);
    if (rs_catch_level(level)) rs_catch_search(hero, ctx, paths, level);
}

}  // namespace qz::game
