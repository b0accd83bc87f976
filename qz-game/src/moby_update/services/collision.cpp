/*
 * Wraps the collision queries in the forms class code needs. The ground probes and
 * collision_segment_hit go through collision_segment_query with the services context and submit no
 * hit themselves. collision_ray_full and the object queries take the table, game state and classes
 * separately, build a moby query context over them and can submit a hit template for the mobys
 * found. collision_query_objects and collision_query_ctx share one implementation and differ in
 * the routine set used and in returning slots or a count.
 */
#include "qz-game/src/moby_update/services/collision.hpp"

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"

namespace qz::game {
std::optional<SegmentHit> collision_segment_hit(ServicesContext& ctx, const Ps2Vec& from, const Ps2Vec& to,
                                                uint32_t flags, uint64_t ignore_flag, uint64_t ignore_index) {
    const CollisionResult r = collision_segment_query(ctx, from, to, flags, ignore_flag, ignore_index);
    if (r.kind == kHitNone) return std::nullopt;
    // Point and normal are passed on with a zero fourth word, whatever the query left there.
    return SegmentHit{r.kind, r.moby_index, {r.point.x, r.point.y, r.point.z, ps2::kZero},
                      {r.normal.x, r.normal.y, r.normal.z, ps2::kZero}};
}

namespace {

// The surface kind of a surface word: its low 5 bits, none (-1) for 31 or a
// negative word.
int32_t surface_kind(uint32_t word) {
    const int32_t w = wrapping_cast<int32_t>(word);
    if (w < 0 || (w & 31) == 31) return -1;
    // Word 0x45 gives kind 5, and 0x1F gives -1.
    return w & 31;
}

}  // namespace

GroundBelow probe_ground_below(ServicesContext& ctx, const Ps2Vec& p, float dz, uint32_t flags) {
    // The segment starts dz above the point, so ground slightly above it is still found, and runs
    // straight down to height 0.01. The sum is made in host floats, unlike in probe_ground_height.
    const Ps2Vec from{p.x, p.y, Ps2Float::from_host(p.z.to_host() + dz), p.w};
    const Ps2Vec to{p.x, p.y, Ps2Float::from_host(0.01f), p.w};
    const CollisionResult r = collision_segment_query(ctx, from, to, flags | 2, 0, 0);
    // A miss also reports height 0, so callers have to read the last member to tell it from
    // ground.
    if (r.kind == kHitNone) return {0.0f, -1, false};
    return {r.point.z.to_host(), surface_kind(r.surface_word), true};
}

uint32_t probe_ground_height(ServicesContext& ctx, Ps2Float dz, const Ps2Vec& p, uint32_t flags) {
    const Ps2Vec from{p.x, p.y, p.z + dz, p.w};
    const Ps2Vec to{p.x, p.y, Ps2Float::from_host(0.01f), p.w};
    const CollisionResult r = collision_segment_query(ctx, from, to, flags | 2, 0, 0);
    // The result is the bit pattern of the height, not a number: ground at 1.0 returns 0x3F800000,
    // and a miss returns 0.
    return r.kind == kHitNone ? 0 : r.point.z.bits;
}

void moby_ground_band(ServicesContext& ctx, uint64_t slot) {
    const Ps2Vec pos = ctx.table[slot].position;
    const float z = pos.z.to_host();
    // The search reaches 16 units down but not below 0.5: from z 30 it runs from 30.5 to 14, from
    // z 10 it runs from 10.5 to 0.5.
    const float low = std::max(z - 16.0f, 0.5f);
    const Ps2Vec from{pos.x, pos.y, Ps2Float::from_host(z + 0.5f), ps2::kZero};
    const Ps2Vec to{pos.x, pos.y, Ps2Float::from_host(low), ps2::kZero};
    const CollisionResult r = collision_segment_query(ctx, from, to, 0x22, 0, 0);
    std::array<Ps2Float, 2> band{};
    if (r.kind != kHitNone) {
        const float g = r.point.z.to_host();
        // Ground at 8.0 gives a band of 7.8 to 8.2.
        band = {Ps2Float::from_host(g - 0.2f), Ps2Float::from_host(g + 0.2f)};
    }
    // Written after a miss too, so a band from an earlier place does not linger; both ends are
    // then zero.
    ctx.table[slot].ground_band = band;
}

CollisionResult collision_ray_full(MobyArray& table, GameState& game, const MobyClassProvider& classes,
                                   const CollisionWorld* world, const Ps2Vec& from, const Ps2Vec& to, uint32_t flags,
                                   uint64_t ignore_flag, uint64_t ignore_index, const HitTemplate& hit) {
    const MobyTableQueryContext mobys(table, classes, game);
    // A null world selects the default collision world.
    const CollisionWorld& w = world != nullptr ? *world : default_collision_world();
    const CollisionResult r = collision_query_segment(w.level, mobys.get(), query_math::sanitize3(from),
                                                      query_math::sanitize3(to), flags, ignore_flag, ignore_index);
    if (r.kind == kHitMoby) {
        // The primitive index is passed on only when the hit has a sub kind; -1 marks a hit
        // without one.
        const int32_t extra = r.sub_kind != 0 ? narrow<int32_t>(r.primitive_index) : -1;
        ray_hit_submit(table, game.damage_table, r.moby_index, hit, r.point, extra);
    }
    return r;
}

std::vector<uint64_t> collision_query_objects(MobyArray& table, GameState& game, const MobyClassProvider& classes,
                                              const CollisionWorld* world, Ps2Float radius, const Ps2Vec& centre,
                                              uint32_t flags, uint64_t ignore_flag, uint64_t ignore_index,
                                              const std::optional<HitTemplate>& hit) {
    // There is no services context here to name a routine set, so the defaults are used;
    // collision_query_ctx uses the context's own.
    return collision_query_objects_with(default_moby_routines(), table, game, classes, world, radius, centre, flags,
                                        ignore_flag, ignore_index, hit);
}

std::vector<uint64_t> collision_query_objects_with(const MobyRoutines& routines, MobyArray& table, GameState& game,
                                                   const MobyClassProvider& classes, const CollisionWorld*,
                                                   Ps2Float radius, const Ps2Vec& centre, uint32_t flags,
                                                   uint64_t ignore_flag, uint64_t ignore_index,
                                                   const std::optional<HitTemplate>& hit) {
    std::vector<uint64_t> found;
    {
        // The inner block ends the query context's life before any hit is submitted to the same
        // table.
        const MobyTableQueryContext mobys(table, classes, game);
        // Without a moby context the result is empty and no hit is submitted.
        if (mobys.get() == nullptr) return found;
        found = routines.neighbours->collision_query_mobys_sphere(*mobys.get(), query_math::sanitize3(centre), radius,
                                                                   flags, ignore_flag, ignore_index);
    }
    if (hit) {
        // Hits go out after the whole list is gathered, so submitting one cannot affect which
        // slots were found. Without a template the call is a plain query.
        for (uint64_t slot : found) sphere_hit_submit(table, game.damage_table, slot, *hit);
    }
    return found;
}

uint64_t collision_query_ctx(ServicesContext& ctx, Ps2Float radius, const Ps2Vec& centre, uint32_t flags,
                             uint64_t ignore_flag, uint64_t ignore_index, const std::optional<HitTemplate>& hit) {
    // Only the count is returned, but a given template is still submitted to every moby counted.
    return collision_query_objects_with(moby_routines(ctx), ctx.table, ctx.game, ctx.classes, ctx.collision_world,
                                        radius, centre, flags, ignore_flag, ignore_index, hit)
        .size();
}

}  // namespace qz::game
