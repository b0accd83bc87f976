/*
 * Finds the surface under the hero with segment queries and turns it into the ground, water and
 * contact fields of the record. hero_ground_probe resets most of these fields first, casts a
 * vertical or gravity-aligned segment, looks for a floor below a water or liquid hit with a second
 * segment, and fills the ground fields only when a usable surface remains. Each path through it
 * ends in hero_ground_tilt_probe, which sets the gravity direction that the next oriented probe
 * follows. Results pass from one call to the next through HeroRecord: water_level and
 * ground_surface keep their earlier values when the first segment hits nothing.
 */
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hero/physics/ground_probe.hpp"

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/services/tick_state_services.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/src/hero/tick_view.hpp"

namespace qz::game {

using formats::ps2_sqrt;
using formats::vec2_length;
using formats::vec3_length;

// The id is the low five bits, so it lies in 0..31; a word of 77 (0x4D) gives 77 & 31 = 13. A word
// with the top bit set reads as negative and gives -1.
int16_t hit_surface_id(const CollisionResult& hit) {
    const int32_t word = wrapping_cast<int32_t>(hit.surface_word);
    if (word < 0) return -1;
    return static_cast<int16_t>(word & 31);
}

// The handle is used directly as an index into the records, so the size test must come before the
// access. A context without a moby table gives nullopt as well.
std::optional<uint16_t> moby_table_lookup(const HeroTickContext& ctx, uint64_t handle) {
    if (!ctx.mobys || handle >= ctx.mobys->size()) return std::nullopt;
    return ctx.mobys->records[handle].class_id;
}

Ps2Vec vec3_unit_ps2(const Ps2Vec& v) {
    const Ps2Float length = ps2::kZero + ps2_sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const Ps2Float inv = ps2::kOne / length;
    return {v.x * inv, v.y * inv, v.z * inv, ps2::kZero};
}

// Shortens the segment where its end has a negative coordinate, so that the end lands at 0.1 on
// that axis. From 2.1 to -1.9 the span is -4 and f is 2.0 / 4 = 0.5, which puts the end at 0.1.
void clip_segment_to_level(const Ps2Vec& start, Ps2Vec& end) {
    for (int k = 0; k < 3; ++k) {
        const float e = native::in(end[k]);
        if (!(e < 0.0f)) continue;
        const float s = native::in(start[k]);
        const float span = e - s;
        const float f = (s - 0.1f < 0 ? 0.1f - s : s - 0.1f) / (span < 0 ? -span : span);
        // Scaling the three coordinates by the same f keeps the direction of the segment. A later
        // axis then tests the end that is already shortened.
        for (int j = 0; j < 3; ++j) {
            const float sj = native::in(start[j]);
            end[j] = native::out(sj + (native::in(end[j]) - sj) * f);
        }
    }
}

// The start lies up_distance against gravity and the end 48 units along it. A zero gravity
// direction skips the normalising, and both ends then fall on the hero's position.
std::pair<Ps2Vec, Ps2Vec> hero_gravity_probe_segment(const HeroRecord& hero, Ps2Float up_distance) {
    using native::V3;
    V3 g = native::in3(hero.gravity_direction);
    const float len = host::sqrt_f32(native::dot(g, g));
    if (len != 0.0f) g = g * (1.0f / len);
    const V3 p = native::in3(hero.position);
    const V3 s = p - g * native::in(up_distance);
    const V3 e = p + g * 48.0f;
    const Ps2Vec start{native::out(s.x), native::out(s.y), native::out(s.z), ps2::kZero};
    Ps2Vec end{native::out(e.x), native::out(e.y), native::out(e.z), ps2::kZero};
    clip_segment_to_level(start, end);
    return {start, end};
}

namespace {

using step_helpers::segment;

// Shared end of the early exits of hero_ground_probe. They bypass its closing counter update, but
// the gravity direction and the tilt fields must still be refreshed; ground_distance is still at
// its reset value of 32 here, so the tilt probe stops after its resets.
void airborne_finish(HeroRecord& hero, const HeroTickContext& ctx) { hero_ground_tilt_probe(hero, ctx); }

}  // namespace

bool hero_ground_surface_check(HeroRecord& hero, const HeroTickContext& ctx, Ps2Vec& start, const Ps2Vec& end,
                               CollisionResult& hit) {
    // Surface 1 counts as ground except in states 124 and 125. Ids without a case of their own,
    // including -1, pass as ground here.
    switch (hero.ground_surface) {
        case 1:
            return hero.state != 124 && hero.state != 125;
        case 3: {
            hero.liquid_surface_height = hit.point.z;
            // The second segment starts 0.01 below the liquid so that it does not begin on the
            // surface just hit. start belongs to the caller, which sees the new z. When a floor is
            // found it replaces hit, but ground_surface stays 3.
            start.z = hit.point.z - Ps2Float::from_host(0.01f);
            const CollisionResult floor = segment(ctx, start, end, 4);
            if (floor.kind == kHitNone) return false;
            hit = floor;
            return true;
        }
        // Returns true only after recording the height; hero_ground_probe tests for 11 itself and
        // treats it as no ground.
        case 11:
            hero.liquid_surface_height = hit.point.z;
            return true;
        default:
            return true;
    }
}

void hero_ground_probe(HeroRecord& hero, const HeroTickContext& ctx) {
    hero.ground_normal = {ps2::kZero, ps2::kZero, ps2::kOne, ps2::kZero};
    // Both counters are raised in advance and set back to zero further down when contact is found,
    // so a call that finds nothing counts as one more step without contact.
    hero.airborne_frames = wrapping_add(hero.airborne_frames, int16_t{1});
    hero.contact_frames = wrapping_add(hero.contact_frames, int16_t{1});
    hero.ground_slope = ps2::kZero;
    hero.ground_height = ps2::kZero;
    hero.ground_distance = Ps2Float::from_host(32.0f);
    hero.ground_point = {};
    hero.special_ground = 0;
    hero.ground_hit_kind = 0;
    // Zero means the count is not running, so only a started count advances. It starts at 1 in the
    // water branch below.
    if (hero.water_frames != 0) hero.water_frames = strict_add(hero.water_frames, 1);

    // Starting above the hero's position lets the segment find ground he has already sunk into,
    // which gives a negative ground_distance later. State kind kFall reaches higher: a radius of
    // 0.5 gives 1.45 instead of 1.1.
    const Ps2Float u = hero.collision_radius *
                       Ps2Float::from_host(hero.state_kind == hero_kind::kFall ? 2.9f : 2.2f);
    Ps2Vec start, end;
    if (hero.gravity_mode == 0) {
        const Ps2Vec& p = hero.position;
        start = {p.x, p.y, p.z + u, ps2::kZero};
        Ps2Float low = p.z - Ps2Float::from_host(48.0f);
        if (low < ps2::kZero) low = ps2::kZero;
        end = {p.x, p.y, low, ps2::kZero};
    } else {
        std::tie(start, end) = hero_gravity_probe_segment(hero, u);
    }

    CollisionResult hit = segment(ctx, start, end, 2);
    if (hit.kind != kHitNone) {
        const int32_t word = wrapping_cast<int32_t>(hit.surface_word);
        hero.ground_surface = hit_surface_id(hit);
        // Bits 5 and 6 hold the sound class, and a value of 3 is stored as 0. A word of 77 gives
        // class 2, while 109 gives 3 and so becomes 0.
        hero.ground_sound_class = word < 0 || ((word >> 5) & 3) == 3 ? 0 : static_cast<uint8_t>((word >> 5) & 3);
        if (hero.ground_surface == 0) {
            std::pair<bool, Ps2Float> water{false, ps2::kZero};
            if (ctx.water) water = ctx.water->water_view_height(hit.point);
            hero.water_level = water.first ? water.second : hit.point.z;
            if (hero.position.z < hero.water_level && hero.water_frames < 1) hero.water_frames = 1;
            // Surface 0 is water, so the same segment is cast again with other flags for the floor
            // beneath it. Without a floor the hero counts as airborne, though water_level and
            // water_frames are already set.
            const CollisionResult under = segment(ctx, start, end, 36);
            if (under.kind == kHitNone) {
                airborne_finish(hero, ctx);
                return;
            }
            hit = under;
            const int32_t w2 = wrapping_cast<int32_t>(hit.surface_word);
            // Levels 1 and 18 force class 3, a value the decoding of the word itself never yields.
            if (hero.level == 1 || hero.level == 18)
                hero.ground_sound_class = 3;
            else
                hero.ground_sound_class = w2 < 0 || ((w2 >> 5) & 3) == 3 ? 0 : static_cast<uint8_t>((w2 >> 5) & 3);
        } else if (hero.ground_surface == 13) {
            hero.water_level = hit.point.z;
            const Ps2Vec below{start.x, start.y, hit.point.z - Ps2Float::from_host(0.01f), ps2::kZero};
            const CollisionResult under = segment(ctx, below, end, 4);
            if (under.kind == kHitNone) {
                airborne_finish(hero, ctx);
                return;
            }
            hit = under;
        }
        // The check must run before the test for 11, since it is what records the liquid height
        // for that surface.
        if (!hero_ground_surface_check(hero, ctx, start, end, hit) || hero.ground_surface == 11) {
            airborne_finish(hero, ctx);
            return;
        }
        if (hit.kind == kHitMoby) {
            if (const std::optional<uint16_t> cls = moby_table_lookup(ctx, hit.moby_index)) {
                if (*cls >= 500 && *cls <= 540) {
                    hero.special_ground = 1;
                    // Lowering the hit point for these two state kinds comes before ground_height
                    // and ground_distance are derived, so both are measured from the lowered
                    // point.
                    if (hero.state_kind == hero_kind::kLevel16 || hero.state_kind == hero_kind::kHoverboard)
                        hit.point.z = hit.point.z - ps2::kOne;
                }
            }
            if (ctx.view && (ctx.view->target_word(hit.moby_index) & 8) != 0) hero.special_ground = 1;
        }
        // A zero or negative surface word leaves the reset values in place: distance 32, an
        // upright normal and hit kind 0.
        if (wrapping_cast<int32_t>(hit.surface_word) > 0) {
            hero.ground_point = {hit.point.x, hit.point.y, hit.point.z, ps2::kZero};
            hero.ground_height = hit.point.z;
            const Ps2Vec d{hero.position.x - hero.ground_point.x, hero.position.y - hero.ground_point.y,
                           hero.position.z - hero.ground_point.z, ps2::kZero};
            hero.ground_distance = vec3_length(d);
            hero.ground_hit_kind = hit.kind;
            hero.ground_hit_moby = hit.moby_index;
            const Ps2Vec n = vec3_unit_ps2(hit.normal);
            hero.ground_normal = n;
            hero.ground_slope = ps2_atan2(n.z, vec2_length(n.x, n.y));
            hero.ground_slope_heading = ps2_atan2(n.x, n.y);
            const Ps2Vec to_ground{hero.ground_point.x - hero.position.x, hero.ground_point.y - hero.position.y,
                                   hero.ground_point.z - hero.position.z, ps2::kZero};
            // A positive dot product means the ground point lies on the normal's side of the hero,
            // so he is below the surface. At z 10 with ground at 10.05 and an upright normal, the
            // distance becomes -0.05.
            if (formats::ps2_dot3(to_ground, n) > ps2::kZero) hero.ground_distance = -hero.ground_distance;
            // The limit is just under 0.02, and any negative distance passes it too.
            if (hero.ground_distance <= Ps2Float::from_bits(0x3CA3D709u)) {
                hero.contact_frames = 0;
                // The slope limit is about 0.8727 radians, or 50 degrees. On steeper ground
                // contact_frames is zero while airborne_frames keeps counting, unless gravity mode
                // 1 or the hoverboard lifts the limit.
                if (hero.ground_slope < Ps2Float::from_bits(0x3F5F66F4u) || hero.gravity_mode == 1 ||
                    hero.state_kind == hero_kind::kHoverboard)
                    hero.airborne_frames = 0;
            }
        }
    }
    if (hero.airborne_frames != 0) {
        hero.grounded_frames = 0;
    } else {
        hero.grounded_frames = strict_add(hero.grounded_frames, 1);
        hero.last_ground_point = hero.ground_point;
    }
    // water_level is not reset at the top, so the hero is compared with the last level found even
    // when this call hit no water.
    if (hero.water_level < hero.position.z) hero.water_frames = 0;
    hero_ground_tilt_probe(hero, ctx);
}

// Rotates the normal into the frame of base_angles, then takes roll from its local y and pitch
// from its local x, each measured against the rest of the normal.
std::pair<Ps2Float, Ps2Float> hero_ground_tilt_angles(const HeroRecord& hero, const Ps2Vec& normal) {
    const Ps2Mat3 r = euler_to_mat3(hero.base_angles);
    Ps2Vec l;
    for (int i = 0; i < 3; ++i)
        l[i] = ((r[i][0] * normal.x + r[i][1] * normal.y) + r[i][2] * normal.z) + ps2::kZero * normal.w;
    const Ps2Float roll = ps2_atan2(ps2::kZero + ps2_sqrt(l.x * l.x + l.z * l.z), l.y);
    const Ps2Float pitch = -ps2_atan2(l.z, l.x);
    return {roll, pitch};
}

void hero_ground_tilt_probe(HeroRecord& hero, const HeroTickContext& ctx) {
    hero.gravity_direction = {ps2::kZero, ps2::kZero, -ps2::kOne, ps2::kZero};
    // In mode 1 gravity pulls against the ground normal, which lets the hero follow curved ground.
    // With no ground the normal was reset to straight up, so gravity falls back to straight down.
    if (hero.gravity_mode == 1)
        hero.gravity_direction = {-hero.ground_normal.x, -hero.ground_normal.y, -hero.ground_normal.z, ps2::kZero};
    hero.ground_pitch = ps2::kZero;
    hero.ground_roll = ps2::kZero;
    hero.side_ground_dz = {};
    hero.side_ground_pitch = {};
    hero.side_ground_roll[0] = ps2::kZero;
    const uint32_t k = hero.state_kind;
    if (k == 3 || k == 4 || k == 5 || k == 6 || k == 15 || k == 21) return;
    // From a distance of 0.25 up the tilt stays zero and the side probes are not cast.
    if (hero.ground_distance > Ps2Float::from_bits(0x3E7FFFFFu)) return;

    const Ps2Float limit = Ps2Float::from_bits(0x3F490FDAu);
    auto [roll, pitch] = hero_ground_tilt_angles(hero, hero.ground_normal);
    // The limit is a quarter of pi. Past it the field keeps its zero and the local value is zeroed
    // too, because the side probes use that local value when they hit nothing.
    if (formats::ps2_abs(pitch) <= limit)
        hero.ground_pitch = pitch;
    else
        pitch = ps2::kZero;
    if (formats::ps2_abs(roll) <= limit)
        hero.ground_roll = roll;
    else
        roll = ps2::kZero;

    using native::V3;
    const V3 p = native::in3(hero.position);
    const V3 r0 = native::in3(hero.rotation_matrix[0]);
    const V3 r1 = native::in3(hero.rotation_matrix[1]);
    const V3 r2 = native::in3(hero.rotation_matrix[2]);
    const Ps2Float side_limit = Ps2Float::from_host(0.7853982f);
    for (size_t i = 0; i < 2; ++i) {
        // A quarter turn either way makes cx practically zero and cy plus or minus 0.2, so the two
        // probes stand on opposite sides along the second row of the rotation matrix.
        const float a = i == 0 ? 1.5707964f : -1.5707964f;
        const float cx = 0.2f * host::cos_f32(a);
        const float cy = 0.2f * host::sin_f32(a);
        const V3 top = p + r0 * cx + r1 * cy + r2 * 0.45f;
        const V3 bottom = p + r0 * cx + r1 * cy + r2 * -0.45f;
        const Ps2Vec ta{native::out(top.x), native::out(top.y), native::out(top.z), ps2::kZero};
        const Ps2Vec tb{native::out(bottom.x), native::out(bottom.y), native::out(bottom.z), ps2::kZero};
        const CollisionResult hit = segment(ctx, ta, tb, 34);
        if (hit.kind == kHitNone) {
            hero.side_ground_dz[i] = ps2::kZero;
            hero.side_ground_pitch[i] = pitch;
            hero.side_ground_roll[i] = roll;
            continue;
        }
        const float dz = native::in(hit.point.z) - native::in(hero.ground_height);
        // A step of more than 0.4 up or down is stored as level ground, so a side probe that
        // reaches a different floor gives no height offset.
        hero.side_ground_dz[i] = (dz > 0.4f || dz < -0.4f) ? ps2::kZero : native::out(dz);
        const Ps2Vec n{hit.normal.x, hit.normal.y, hit.normal.z, ps2::kZero};
        const auto [side_roll, side_pitch] = hero_ground_tilt_angles(hero, n);
        if (formats::ps2_abs(side_pitch) < side_limit) hero.side_ground_pitch[i] = side_pitch;
        if (formats::ps2_abs(side_roll) < side_limit) hero.side_ground_roll[i] = side_roll;
    }
}

}  // namespace qz::game
