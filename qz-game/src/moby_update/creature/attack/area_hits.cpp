/*
 * Offers damage with a push to mobys around a point, ends a moby in an explosion and sweeps a
 * moving segment for hits. The callers describe a hit as an AreaHit, which one helper turns into
 * the template handed to the damage table. Radial hits first collect the mobys in range and then
 * submit one offer each, since the direction differs per moby; a push along the source's facing is
 * the same for all, so that template goes into the query itself. The source must be a valid row,
 * because its class id is read for the offer.
 */
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/neighbours.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

using namespace creature_host;

namespace {

// Named here too, so that it overloads any other f in reach.
using creature_host::f;

// Fourth component of the push directions built here.
const Ps2Float kMarker{kPlanarPushMarker};

// The blast of a moby that explodes and goes: it hits nothing itself (the
// push below does); the common object's blast with five debris pieces.
constexpr ExplosionRecord kEndingBlast{0.0f, 0.0f, 2.0f, 1.0f, 9.0f, 1.0f, 15.0f, 5, 2, 4, 5, -1, 1};

// Leaves the direction itself to the caller. `direction_present` takes the flags value, so it is
// nonzero only when some flag is set; collision_query_objects_ctx overrides it with 1.
HitTemplate offer_of(const AreaHit& hit, int16_t source_class) {
    HitTemplate t;
    t.source_kind = 1;
    t.source = hit.source;
    t.hit_kind = hit.flags;
    t.strength = hit.strength;
    t.direction_present = static_cast<uint32_t>(hit.flags);
    t.hit_value = source_class;
    t.byte_a = hit.reaction_class;
    t.byte_b = hit.severity;
    return t;
}

bool inside_level_box(const Ps2Vec& p) {
    // Both bounds are inside. The negated form also rejects a NaN coordinate, since every
    // comparison with NaN is false.
    for (float v : {f(p.x), f(p.y), f(p.z)})
        if (!(v >= 2.0f && v <= 1021.0f)) return false;
    return true;
}

}  // namespace

void radial_offer_list(ServicesContext& ctx, std::span<const uint64_t> mobys, const Ps2Vec& centre,
                       const AreaHit& hit) {
    MobyArray& t = ctx.table;
    HitTemplate offer = offer_of(hit, static_cast<int16_t>(t[hit.source].class_id));
    const float cx = f(centre.x), cy = f(centre.y);
    // One template serves the whole list and only its direction is rewritten. With the centre at
    // (10, 10), a moby at (10, 14) and a push size of 2, the angle is a quarter turn and the push
    // is about (0, 2) plus the fixed height. Distance changes neither push nor strength.
    for (uint64_t m : mobys) {
        if (hit.skip && m == hit.skip_index) continue;
        const float dx = f(t[m].position.x) - cx, dy = f(t[m].position.y) - cy;
        const float a = dx == 0.0f && dy == 0.0f ? 0.0f : host::atan2_f32(dy, dx);
        offer.direction = {w(hit.push_size * host::cos_f32(a)), w(hit.push_size * host::sin_f32(a)),
                           w(hit.push_height), kMarker};
        sphere_hit_submit(t, ctx.game.damage_table, m, offer);
    }
}

uint64_t area_hit(ServicesContext& ctx, Ps2Float radius, const Ps2Vec& centre, const AreaHit& hit) {
    const std::vector<uint64_t> found = objects_near(ctx, radius, centre, 16, 1, hit.source);
    radial_offer_list(ctx, found, centre, hit);
    // Counts what the query found, including a moby left out through the skip index and those
    // whose stored hit was not replaced.
    return found.size();
}

uint64_t collision_query_objects_ctx(ServicesContext& ctx, Ps2Float radius, Ps2Float strength, float push_size,
                                     uint64_t source, const Ps2Vec& centre, int32_t flags, uint8_t reaction_class,
                                     uint8_t severity, uint32_t mask) {
    const MobyRecord& m = ctx.table[source];
    float dx = 0.0f, dy = 0.0f;
    // The matrix entries are used as they stand, without normalising, so a scaled matrix also
    // scales the push. The heading branch yields a unit direction.
    if ((m.flags & 0x100) != 0) {
        dx = f(m.matrix[0]), dy = f(m.matrix[1]);
    } else {
        const float h = f(m.rotation.z);
        dx = host::cos_f32(h), dy = host::sin_f32(h);
    }
    AreaHit hit;
    hit.source = source;
    hit.strength = strength;
    hit.flags = flags;
    hit.reaction_class = reaction_class;
    hit.severity = severity;
    HitTemplate offer = offer_of(hit, static_cast<int16_t>(m.class_id));
    offer.direction_present = 1;
    offer.direction = {w(dx * push_size), w(dy * push_size), formats::ps2::kOne, kMarker};
    return objects_near(ctx, radius, centre, mask, 1, source, offer).size();
}

// The position is copied first because it is used throughout, while the row is given up at the
// end. Outside the level box there is no blast, push or event, only the despawn.
void moby_explode_and_despawn(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const Ps2Vec at = t[moby].position;
    if (inside_level_box(at)) {
        const uint8_t k = ctx.hero.explosion_size;
        explode_at(ctx, kEndingBlast, moby, at, k);

        const float kf = static_cast<float>(k);
        // The sphere rises with the blast size, so its lowest point stays 0.5 below the moby: size
        // 4 raises the centre by 2.5 with a radius of 3, and size 0 raises it by 0.5 with a radius
        // of 1.
        const Ps2Vec centre = point(f(at.x), f(at.y), f(at.z) + 0.5f * (kf + 1.0f), f(at.w));
        const std::vector<uint64_t> found = objects_near(ctx, w(0.5f * kf + 1.0f), centre, 21, 1, moby);
        AreaHit hit;
        hit.source = moby;
        hit.strength = w(3.0f);
        hit.push_size = 1.0f;
        hit.push_height = 1.0f;
        hit.flags = 0x10000;
        hit.reaction_class = 2;
        hit.severity = 3;
        // The push spreads from the moby's own position; the raised centre shares its x and y, so
        // the directions in the plane are the same.
        radial_offer_list(ctx, found, at, hit);
        // Sent while the row still belongs to the exploding moby, before the despawn below.
        push_moby_event(ctx, k != 0 ? 4 : 0, 0, moby);
    }
    despawn_moby(ctx, moby);
}

void collision_sweep_steps(ServicesContext& ctx, const Ps2Vec& new_start, const Ps2Vec& new_end,
                           const Ps2Vec& old_start, const Ps2Vec& old_end, uint64_t skip,
                           const std::optional<HitTemplate>& offer, int32_t steps) {
    const Vec4 ns = vec(new_start), ne = vec(new_end), os = vec(old_start), oe = vec(old_end);
    // The old pair itself is not tested, since the first step already lies past it: 4 steps test
    // at 0.25, 0.5, 0.75 and 1. With steps at 0 or below the loop does not run, so there is no
    // division by zero.
    for (int32_t i = 1; i <= steps; ++i) {
        const float s = static_cast<float>(i) / static_cast<float>(steps);
        Vec4 a{}, b{};
        for (size_t k = 0; k < 4; ++k) {
            a[k] = os[k] + (ns[k] - os[k]) * s;
            b[k] = oe[k] + (ne[k] - oe[k]) * s;
        }
        const CollisionResult r =
            offer ? collision_ray_full(ctx.table, ctx.game, ctx.classes, ctx.collision_world, words(a), words(b), 0, 1,
                                       skip, *offer)
                  : collision_segment_query(ctx, words(a), words(b), 0, 1, skip);
        // Stopping at the first hit of any kind means a wall in an early step shields a moby that
        // a later step would reach, and that one sweep cannot offer its hit in two steps.
        if (r.kind != kHitNone) return;
    }
}

}  // namespace qz::game
