// Level 14's biter shot (see biter_shot.hpp). Plain float arithmetic.
#include "qz-game/src/moby_update/classes/units/voruziz/biter_shot.hpp"

#include <array>
#include <bit>
#include <optional>

#include "qz-formats/src/level/level_lookups.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace bsp = voruziz_biter_shot_pvar;

// Measured in x and y from the firing point. The test is a strict one, so a shot exactly 30 units
// out still flies on.
constexpr float kBiterShotReach = 30.0f;
constexpr float kBiterShotLow = 2.0f, kBiterShotHigh = 1021.0f;
constexpr uint8_t kBiterShotPuffType = 51;
constexpr uint32_t kBiterShotPuffColour = 0x5E806040u;
// Two mobys of the pass class can be flown through and the third query can still find a real
// target. If the third also meets one of that class, the tick counts as a miss.
constexpr int kBiterShotTests = 3;

// Each call steps the context's seed, so adding, dropping or reordering draws changes the random
// values that follow.
float bs_draw(ServicesContext& ctx, float a, float b) {
    return hv::load(ps2_rand_float(ctx.seed, hv::word(a), hv::word(b)));
}

Ps2Vec bs_flushed(const Ps2Vec& v) {
    return {formats::ps2_flush_zero(v.x), formats::ps2_flush_zero(v.y), formats::ps2_flush_zero(v.z),
            formats::ps2_flush_zero(v.w)};
}

// A fizzle puff at the shot: a random direction stretched by a tenth,
// drifting slowly. The draws are made whether or not a slot is free.
void bs_puff(ServicesContext& ctx, const Ps2Vec& at_point) {
    hv::Vec3 r;
    for (float& c : r) c = bs_draw(ctx, -1.0f, 1.0f);
    const float lr = hv::length(r);
    hv::Vec3 w = r;
    // The stretch multiplies r by about 1.1, so (0.5, 0, 0) becomes (0.55, 0, 0). The velocity
    // below is brought to length s anyway, so the stretch leaves the direction as it was. The
    // guard keeps a zero vector from dividing by zero.
    if (lr != 0.0f) {
        const float k = 0.1f * lr / lr;
        w = {r[0] + r[0] * k, r[1] + r[1] * k, r[2] + r[2] * k};
    }
    const float s = bs_draw(ctx, 0.033333335f, 0.06666667f);
    const float lw = hv::length(w);
    const hv::Vec3 v = lw == 0.0f ? hv::Vec3{} : hv::Vec3{w[0] * s / lw, w[1] * s / lw, w[2] * s / lw};
    // The type is counted before the test for a particle system, so the count and the seed advance
    // alike with or without one.
    particle_type_count(ctx.game, kBiterShotPuffType);
    if (ctx.particles == nullptr) return;
    ParticleSystem& ps = *ctx.particles;
    const auto [taken, slot] = moby_routines(ctx).particles->particle_alloc(ps, kBiterShotPuffType);
    // A full pool loses the puff: the failure is recorded in both the particle system and the game
    // state, and nothing is written to a slot.
    if (!taken) {
        ps.pool_full_count = strict_add(ps.pool_full_count, uint64_t{1});
        particle_spawn_failed(ctx.game);
        return;
    }
    ps.created_count = strict_add(ps.created_count, uint64_t{1});
    Particle& p = qz::at(ps.particles, slot);
    // Texture 0 stands in when there is no table or the table has no slot for this type.
    uint8_t texture = 0;
    if (ps.texture_table) texture = formats::fx_texture_slot(*ps.texture_table, kBiterShotPuffType).value_or(0);
    p.set_u8(1, 0);
    p.set_u8(2, texture);
    p.set_u8(3, 72);
    p.set_u32(4, kBiterShotPuffColour);
    p.set_u8(8, 0);
    p.set_u8(9, 68);
    p.set_i16(10, 120);
    p.set_f32(12, hv::word(6300.0f));
    p.set_vec4(16, at_point);
    p.set_vec4(32, {hv::word(v[0]), hv::word(v[1]), hv::word(v[2]), hv::word(0.0f)});
}

// The unit vector of the velocity's x and y, console-flushed.
Ps2Float bs_unit_lane(float lane, float flat) {
    // A shot flying straight up or down has no horizontal length, and then the lane is 0 instead
    // of the result of a division by zero.
    return formats::ps2_flush_zero(hv::word(flat == 0.0f ? 0.0f : lane / flat));
}

// Builds the message that the full ray carries to what it meets. The direction is the horizontal
// heading with a fixed z of 1, so a velocity of (3, 4, -2) gives (0.6, 0.8, 1).
HitTemplate bs_hit(uint64_t row, const Ps2Vec& v) {
    const float x = hv::load(v.x), y = hv::load(v.y);
    const float flat = host::sqrt_f32(x * x + y * y);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.direction = {bs_unit_lane(x, flat), bs_unit_lane(y, flat), hv::word(1.0f), formats::ps2_flush_zero(v.w)};
    hit.hit_kind = 0x10001;
    hit.strength = hv::word(1.0f);
    hit.direction_present = 1;
    hit.hit_value = 0;
    hit.byte_a = 1;
    hit.byte_b = 1;
    return hit;
}

// Both bounds are inside the box. The negated test also makes a NaN coordinate count as outside,
// so such a shot is removed.
bool bs_in_box(const Ps2Vec& p) {
    for (const Ps2Float w : {p.x, p.y, p.z}) {
        const float c = hv::load(w);
        if (!(c >= kBiterShotLow && c <= kBiterShotHigh)) return false;
    }
    return true;
}

}  // namespace

void voruziz_biter_shot_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < bsp::kLeast) return;
    const Ps2Vec o = t[row].position;
    const Ps2Vec v = pvar_read_vec4(t, row, bsp::kVelocity);
    const Ps2Vec e{hv::word(hv::load(o.x) + hv::load(v.x)), hv::word(hv::load(o.y) + hv::load(v.y)),
                   hv::word(hv::load(o.z) + hv::load(v.z)), hv::word(hv::load(o.w) + hv::load(v.w))};
    // The move is stored before the range test and the collision queries. The old position lives
    // on in o, which starts the tested stretch.
    t[row].position = e;
    const bool seen = t[row].always_active != 0;
    const Ps2Vec fired = pvar_read_vec4(t, row, bsp::kFiredAt);
    const float dx = hv::load(e.x) - hv::load(fired.x), dy = hv::load(e.y) - hv::load(fired.y);
    // The range test comes before the collision queries, so the stretch that crosses the reach
    // hits nothing. A shot fired at (100, 100) and now at (118, 124) is exactly 30 away and goes
    // on.
    if (host::sqrt_f32(dx * dx + dy * dy) > kBiterShotReach) {
        if (seen)
            for (int n = 0; n < 3; ++n) bs_puff(ctx, e);
        despawn_moby(ctx, row);
        return;
    }
    const Ps2Vec from = bs_flushed(o), to = bs_flushed(e);
    const uint32_t flags = pvar_read_u32(t, row, bsp::kQueryMode) == 0 ? 1u : 0u;
    const int32_t link = std::bit_cast<int32_t>(pvar_read_u32(t, row, bsp::kShooter));
    std::optional<uint64_t> skip;
    // The link is the row plus one, so 5 names row 4. Zero, negative and out-of-table links leave
    // nothing to skip.
    if (link > 0 && static_cast<uint64_t>(link - 1) < t.size()) skip = static_cast<uint64_t>(link - 1);
    CollisionResult seg;
    bool hit = false;
    for (int n = 0; n < kBiterShotTests; ++n) {
        seg = collision_segment_query(ctx, from, to, flags, skip ? 1 : 0, skip.value_or(0));
        if (seg.kind == kHitNone) break;
        if (seg.kind == kHitMoby && seg.moby_index < t.size() &&
            t[seg.moby_index].class_id == kVoruzizBiterShotPassClass) {
            // The query leaves out a single moby, so the one just passed takes the shooter's place
            // as the skipped row, and the same stretch is tested again.
            skip = seg.moby_index;
            continue;
        }
        hit = true;
        break;
    }
    if (!hit) {
        if (!bs_in_box(e)) despawn_moby(ctx, row);
        return;
    }
    // The segment query only found the target; this second query over the same stretch, with the
    // last skipped row, carries the hit message. If it meets nothing, the segment's result still
    // supplies the point and normal.
    const CollisionResult ray = collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, from, to, flags,
                                                   skip ? 1 : 0, skip.value_or(0), bs_hit(row, v));
    const CollisionResult& at_hit = ray.kind != kHitNone ? ray : seg;
    t[row].position = {at_hit.point.x, at_hit.point.y, at_hit.point.z, e.w};
    if (seen)
        bounce_spark_fx(ctx, hv::point(at_hit.point), hv::point(v), hv::point(at_hit.normal));
    // The event names the shot's row, so it is pushed before the row is despawned.
    push_moby_event(ctx, 0, 0, row);
    despawn_moby(ctx, row);
}

}  // namespace qz::game
