/*
 * Pushes the hero out of the level, mobys and path fences, and takes him back along his position
 * history when a push moves him too far. hero_collide runs the loop: it applies the fence, places
 * the collision shape with shape_offset, repeats push_out_query until nothing is hit, and takes
 * the same offset off again. In the ordinary case that query is a capsule whose result gives way
 * to a hit of hero_section_sphere_query. The last contact stays in the hero's collision fields.
 */
#include "qz-game/src/hero/physics/collision.hpp"

#include <algorithm>
#include <array>

#include "core/src/checked.hpp"
#include "core/src/fatal.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/shape_query.hpp"
#include "qz-game/src/collision_query/triangle_tests.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/tick_view.hpp"

namespace qz::game {

using formats::mat4_mul_vec4;
using formats::vec3_length;

// The filter value goes in from bit 8 up: level 2 gives 36 + 3 * 256 = 804, and levels 6 and 14
// give 3364, the value state 127 has on every level. Levels past the table get the bare 36, so the
// table is not read beyond its end.
uint32_t hero_collision_flags(uint32_t level, uint32_t state) {
    static constexpr std::array<uint8_t, 19> kFilter = {0, 0, 3, 0, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0, 13, 0, 0, 0, 0};
    if (state == 127) return 3364;
    if (level > 18) return 36;
    return 36 + 256 * (kFilter[level] & 31u);
}

// Keeps a point at least the radius away from a line of fence segments, measured across gravity.
// Fewer than two points or a zero gravity leave the result unpushed.
FencePush hero_fence_push(Ps2Float radius_f, std::span<const Ps2Vec> points, const HeroVec3& point,
                          const Ps2Vec& gravity) {
    using native::V3;
    FencePush result;
    if (points.size() < 2) return result;
    const V3 g = native::in3(gravity);
    const float gl = host::sqrt_f32(native::dot(g, g));
    if (gl == 0.0f) return result;
    const float radius = native::in(radius_f);
    const V3 start = native::in3(point);
    V3 q = start;
    // Removes the part of v along gravity. It divides by the length once, so gravity has to be a
    // unit vector for the projection to be exact.
    auto across = [&](V3 v) { return v - g * (native::dot(v, g) / gl); };
    auto length = [](V3 v) { return host::sqrt_f32(native::dot(v, v)); };
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const Ps2Vec& a = points[i];
        const Ps2Vec& b = points[i + 1];
        // A segment counts as soon as one of its ends has a nonzero w.
        if (a.w.is_zero() && b.w.is_zero()) continue;
        // q is the point as pushed so far, so the order of the segments matters: a later one
        // corrects what an earlier one left.
        const V3 p = native::in3(a);
        const V3 u = across(q - p);
        const V3 e = across(native::in3(b) - p);
        const float t = length(e);
        if (t == 0.0f) continue;
        const V3 d = e * (1.0f / t);
        // The signed sideways distance from the segment's line; beyond the radius on either side
        // there is nothing to do.
        const float off_line = native::dot(native::cross(u, d), g);
        if ((off_line < 0.0f ? -off_line : off_line) > radius) continue;
        const float s = native::dot(u, d);
        // Past either end only the start point p is tested, as a round post. With radius 0.5 and a
        // distance of 0.25, u is doubled.
        if (s < 0.0f || s > t) {
            const float ul = length(u);
            if (ul < radius && ul != 0.0f) {
                q = p + u * (radius / ul);
                result.pushed = true;
            }
        } else {
            // w is the sideways rest of u. Scaling it to the radius keeps the point on the side it
            // was on; a point exactly on the line has no side and is not moved.
            const V3 w = u - d * s;
            const float wl = length(w);
            if (wl != 0.0f) {
                q = p + d * s + w * (radius / wl);
                result.pushed = true;
            }
        }
    }
    if (!result.pushed) return result;
    // The pushes above take their height from the fence points. This puts the start's height along
    // gravity back, so a fence moves the hero sideways and does not lift or drop him.
    q = q + g * (native::dot(start - q, g) / gl);
    result.point = {native::out(q.x), native::out(q.y), native::out(q.z)};
    return result;
}

namespace {

// x 64 on the exponent field; an exponent of 250 or more saturates.
Ps2Float times64(Ps2Float v) {
    // Adding 6 to the exponent multiplies by 64: 1.0 goes from exponent 127 to 133. From 250 on
    // the sum would run into the sign bit, and a zero exponent gives a signed zero.
    const uint32_t e = v.exponent();
    if (e == 0) return {v.bits & ps2::kSign};
    if (e >= 250) return {v.bits | ps2::kMagnitude};
    return {v.bits + (6u << 23)};
}

// Wraps to 16 bits, so -1 becomes 65535. The vertices are read in the same way, which keeps box
// and vertices comparable.
uint16_t grid_coordinate(Ps2Float v) { return wrapping_cast<uint16_t>(formats::ps2_float_to_int(v)); }

// Two bits per axis, one for below and one for above. A point above in x and below in z gets 2 +
// 16 = 18; zero means inside the box.
uint32_t section_outcode(const Ps2Vec& p, const Ps2Vec& lo, const Ps2Vec& hi) {
    uint32_t code = 0;
    for (int k = 0; k < 3; ++k) {
        if (p[k] < lo[k]) code |= 1u << (2 * k);
        if (p[k] > hi[k]) code |= 2u << (2 * k);
    }
    return code;
}

}  // namespace

// Works in units of 1/64, the grid of the stored vertices, and converts back at the end. With no
// groups it returns an empty result.
CollisionResult hero_section_sphere_query(const CollisionWorld& world, const Ps2Vec& centre_w, Ps2Float radius_w) {
    const formats::LevelCollision& level = world.level;
    if (level.hero_groups.empty()) return CollisionResult{};
    const Ps2Vec centre{times64(centre_w.x), times64(centre_w.y), times64(centre_w.z), ps2::kZero};
    const Ps2Float radius = times64(radius_w);
    // The query box, packed to the grid of the section's vertices.
    const Ps2Vec lo_f{centre.x - radius, centre.y - radius, centre.z - radius, ps2::kZero};
    const Ps2Vec hi_f{centre.x + radius, centre.y + radius, centre.z + radius, ps2::kZero};
    const Ps2Vec lo{ps2_int_to_float(grid_coordinate(lo_f.x)), ps2_int_to_float(grid_coordinate(lo_f.y)),
                    ps2_int_to_float(grid_coordinate(lo_f.z)), ps2::kZero};
    const Ps2Vec hi{ps2_int_to_float(grid_coordinate(hi_f.x)), ps2_int_to_float(grid_coordinate(hi_f.y)),
                    ps2_int_to_float(grid_coordinate(hi_f.z)), ps2::kZero};
    // The squared distance to beat. It starts at the radius and shrinks with each hit, so the
    // nearest triangle wins.
    Ps2Float best = radius * radius;
    bool found = false;
    CollisionHit hit;
    std::vector<Ps2Vec> verts;
    std::vector<uint32_t> codes;
    for (const formats::HeroCollisionGroup& group : level.hero_groups) {
        uint64_t key = 0;
        // Packs the eight kept bytes, lowest first, into the key of the reach test, which skips a
        // whole group before its vertices are converted.
        for (size_t i = 0; i < 8; ++i) key |= uint64_t{group.kept[i]} << (8 * i);
        if (!formats::ps2_within_reach(centre, radius, key)) continue;
        verts.clear();
        codes.clear();
        for (const auto& v : group.vertices) {
            const Ps2Vec p{ps2_int_to_float(wrapping_cast<uint16_t>(v[0])), ps2_int_to_float(wrapping_cast<uint16_t>(v[1])),
                           ps2_int_to_float(wrapping_cast<uint16_t>(v[2])), ps2::kZero};
            verts.push_back(p);
            codes.push_back(section_outcode(p, lo, hi));
        }
        // At most the group's limit byte of the stored triangles.
        const size_t count = std::min<size_t>(group.triangles.size(), group.triangle_limit);
        for (size_t t = 0; t < count; ++t) {
            const auto& tri = group.triangles[t];
            // Triangles that name a vertex the group does not have are skipped.
            if (tri[0] >= verts.size() || tri[1] >= verts.size() || tri[2] >= verts.size()) continue;
            // A shared bit means that all three corners lie beyond the same side of the box, so
            // the triangle cannot touch it.
            if ((codes[tri[0]] & codes[tri[1]] & codes[tri[2]]) != 0) continue;
            const Ps2Vec& a = verts[tri[0]];
            // The test takes the triangle with corner a at the origin, so the centre and the other
            // corners are made relative to it.
            const Ps2Vec rel{centre.x - a.x, centre.y - a.y, centre.z - a.z, ps2::kZero};
            const Ps2Vec b{verts[tri[1]].x - a.x, verts[tri[1]].y - a.y, verts[tri[1]].z - a.z, ps2::kZero};
            const Ps2Vec c{verts[tri[2]].x - a.x, verts[tri[2]].y - a.y, verts[tri[2]].z - a.z, ps2::kZero};
            const TriangleTest test = collision_sphere_triangle(0, rel, Ps2Vec{}, b, c, best);
            if (!test.hit) continue;
            hit = collision_hit_from_triangle(tri[3], test.point, test.normal, a, test.ab, test.ac, Ps2Vec{},
                                              kHitLevel, 0);
            best = test.distance_squared * query_math::kShrink;
            found = true;
        }
    }
    if (!found) return CollisionResult{};
    // Stretches the line from the hit point to the centre to the full radius: with radius 32 and
    // distance 16, k is 2 and the centre moves twice as far out.
    const Ps2Float k = radius / formats::ps2_sqrt(best);
    const Ps2Vec pushed{hit.point.x + (centre.x - hit.point.x) * k, hit.point.y + (centre.y - hit.point.y) * k,
                        hit.point.z + (centre.z - hit.point.z) * k, ps2::kZero};
    const Ps2Float unit = Ps2Float::from_bits(0x3C800000u);  // 1/64
    const Ps2Vec pushed_world{pushed.x * unit, pushed.y * unit, pushed.z * unit, ps2::kZero};
    return collision_result_from_hit(hit, best, pushed_world, unit);
}

namespace {

// The way from the hero's position to the centre of his collision shape; hero_collide adds it
// before the queries and subtracts it afterwards.
Ps2Vec shape_offset(const HeroRecord& hero) {
    const uint32_t kind = hero.state_kind;
    if (kind == hero_kind::kUnderwater) return {};
    if (kind == hero_kind::kHoverboard) {
        const native::V3 p = native::in3(hero.position);
        const native::V3 up = native::in3(hero.rotation_matrix[2]);
        const native::V3 c = p + up * 0.7f;
        const Ps2Vec top{native::out(c.x), native::out(c.y), native::out(c.z), ps2::kZero};
        return {top.x - hero.position.x, top.y - hero.position.y, top.z - hero.position.z, ps2::kZero};
    }
    const Ps2Float six = Ps2Float::from_host(0.6f);
    if (hero.gravity_mode != 0 || hero.align_frames != 0) {
        // Gravity mode 2 gets here just in the level 16 kind or while align_frames runs; otherwise
        // it falls through to the capsule offset at the end.
        if (kind == hero_kind::kLevel16 || hero.gravity_mode == 1 || hero.align_frames != 0) {
            if (hero.gravity_mode == 1 || hero.gravity_mode == 2)
                return mat4_mul_vec4(hero.rotation_matrix, Ps2Vec{ps2::kZero, ps2::kZero, six, hero.position.w});
            return {ps2::kZero, ps2::kZero, six, ps2::kZero};
        }
    }
    return {ps2::kZero, ps2::kZero, hero.capsule_bottom, ps2::kZero};
}

CollisionResult push_out_query(const HeroRecord& hero, const HeroTickContext& ctx, const Ps2Vec& c, uint32_t flags) {
    const formats::LevelCollision& level = ctx.world->level;
    auto sphere = [&](float r) {
        return collision_query_sphere(level, ctx.query, c, Ps2Float::from_host(r), flags, 0, 0);
    };
    // A gravity mode comes before the state kinds, so a hoverboard under one uses radius 0.4 and
    // not 0.5.
    if (hero.gravity_mode != 0) return sphere(0.4f);
    if (hero.state_kind == hero_kind::kHoverboard) return sphere(0.5f);
    if (hero.state_kind == hero_kind::kUnderwater) return sphere(0.6f);
    if (hero.state_kind == hero_kind::kGrind) return sphere(0.45f);
    Ps2Float height = hero.capsule_top - hero.capsule_bottom;
    // Keeps a minimum height of 0.05, even if top and bottom meet or cross.
    const Ps2Float least = Ps2Float::from_host(0.05f);
    if (height < least) height = least;
    CollisionResult r = collision_query_capsule(level, ctx.query, c, height, hero.collision_radius, flags, 0, 0);
    const CollisionResult section = hero_section_sphere_query(*ctx.world, c, hero.collision_radius);
    // A section hit replaces the capsule's without comparing distances.
    if (section.kind != kHitNone) r = section;
    return r;
}

}  // namespace

void hero_collide(HeroRecord& hero, const HeroTickContext& ctx) {
    if (hero.no_collide_frames != 0 || !ctx.world) return;
    const uint32_t flags = hero_collision_flags(hero.level, hero.state);
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Taken before the fence push, so that push counts toward the distance checked below.
        const Ps2Vec p0 = hero.position;
        if (hero.fence_path_id != 0 && ctx.view) {
            if (const std::optional<std::span<const Ps2Vec>> fence = ctx.view->path_points(hero.fence_path_id)) {
                const FencePush push = hero_fence_push(hero.collision_radius, *fence,
                                                       {hero.position.x, hero.position.y, hero.position.z},
                                                       hero.gravity_direction);
                if (push.pushed) {
                    hero.position.x = push.point[0];
                    hero.position.y = push.point[1];
                    hero.position.z = push.point[2];
                    hero.fence_push_frames = 4;
                }
            }
        }
        // Cleared on the first attempt, so a retry from an older position is not pushed by the
        // fence again.
        hero.fence_path_id = 0;
        const Ps2Vec o = shape_offset(hero);
        Ps2Vec c{hero.position.x + o.x, hero.position.y + o.y, hero.position.z + o.z, ps2::kZero};
        // One push can move the shape into the next surface, for instance in a corner, so the
        // query is repeated up to 8 times. The fields keep the last contact. collided is set here
        // but not cleared, so an attempt that is thrown away leaves it set.
        for (int k = 0; k < 8; ++k) {
            const CollisionResult hit = push_out_query(hero, ctx, c, flags);
            if (hit.kind == kHitNone) break;
            if (hit.has_push_out == 0) fatal_line("sphere/capsule hits carry a pushed centre");
            c = {hit.push_out.x, hit.push_out.y, hit.push_out.z, ps2::kZero};
            hero.collision_normal = {hit.normal.x, hit.normal.y, hit.normal.z, ps2::kZero};
            hero.collision_point = {hit.point.x, hit.point.y, hit.point.z, ps2::kZero};
            hero.collision_hit_kind = hit.kind;
            hero.collision_hit_moby = hit.moby_index;
            hero.collided = 1;
        }
        hero.position.x = c.x - o.x;
        hero.position.y = c.y - o.y;
        hero.position.z = c.z - o.z;
        const Ps2Vec moved{hero.position.x - p0.x, hero.position.y - p0.y, hero.position.z - p0.z, ps2::kZero};
        // A shift of more than 1.5 radii is not trusted: with radius 0.4, a move of 0.7 exceeds
        // 0.6 and is thrown away.
        if (vec3_length(moved) > Ps2Float::from_host(1.5f) * hero.collision_radius) {
            // Steps back one entry in the ring of 32: adding 31 turns index 0 into 31 and 5 into
            // 4. The last entry is kept, so with a count of 1 the same position is tried again.
            if (hero.position_history_count > 1) {
                hero.position_history_count = hero.position_history_count - 1;
                hero.position_history_index = (hero.position_history_index + 31) % 32;
            }
            const Ps2Vec back = at(hero.position_history, static_cast<size_t>(hero.position_history_index));
            hero.position = back;
            // The older position goes through the whole test again. After 16 attempts the hero
            // stays at the one restored last.
            continue;
        }
        break;
    }
}

}  // namespace qz::game
