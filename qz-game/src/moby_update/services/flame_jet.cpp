/*
 * Sprays flame particles along the unblocked part of a line and later uses some of them as moving
 * hit volumes. The link between the two is the block in the unit's private variables:
 * flame_jet_emit stores pool indices there, flame_jet_track reads them back, queries collisions
 * around those flames and clears stale entries. The same block holds the countdown between smoke
 * puffs, and flame_jet_reset clears both. Without a particle system the emitter still steps the
 * random sequence, so later draws do not depend on particles being present.
 */
#include "qz-game/src/moby_update/services/flame_jet.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

using formats::Ps2Float;
using formats::Ps2Vec;

namespace {

struct JetVec {
    float x = 0, y = 0, z = 0;
};

JetVec host3(const Ps2Vec& v) { return {v.x.to_host(), v.y.to_host(), v.z.to_host()}; }
Ps2Vec console(const JetVec& v, Ps2Float w = {}) {
    return {Ps2Float::from_host(v.x), Ps2Float::from_host(v.y), Ps2Float::from_host(v.z), w};
}
JetVec add(const JetVec& a, const JetVec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
JetVec scale(const JetVec& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
// The order of the additions affects single-precision rounding; keep it.
float length(const JetVec& a) { return host::sqrt_f32(a.z * a.z + (a.y * a.y + a.x * a.x)); }
bool zero(const JetVec& a) { return a.x == 0 && a.y == 0 && a.z == 0; }
// The vector at length s, zero for a zero vector.
JetVec scaled_to(const JetVec& a, float s) { return zero(a) ? JetVec{} : scale(a, s / length(a)); }

uint64_t handle_at(uint64_t block, uint32_t i) {
    return block + flame_jet_field::kHandles + uint64_t{4} * i;
}

// Takes the first empty entry and stores the index plus one, since 0 means empty: pool index 0 is
// kept as 1. With all seven entries in use the flame still burns but is not tracked.
void keep_handle(ServicesContext& ctx, uint64_t slot, uint64_t block, uint32_t index) {
    for (uint32_t i = 0; i < flame_jet_field::kHandleCount; ++i) {
        if (pvar_read_u32(ctx.table, slot, handle_at(block, i)) != 0) continue;
        pvar_write_u32(ctx.table, slot, handle_at(block, i), strict_add(index, uint32_t{1}));
        return;
    }
}

// Reads through the particle pointer, so callers test it for null first.
bool pool_full(const ServicesContext& ctx) { return ctx.particles->first_free >= static_cast<int32_t>(kParticlePoolSize); }

void emit_smoke(ServicesContext& ctx, uint64_t slot, uint64_t block, const Ps2Vec& nozzle, const JetVec& velocity) {
    const uint64_t at = block + flame_jet_field::kSmokeCountdown;
    const int16_t c = wrapping_cast<int16_t>(pvar_read_u16(ctx.table, slot, at));
    // A countdown of 12 is lowered on eleven calls and the twelfth one puffs. At 1, 0 or below the
    // puff comes at once, so a freshly reset block smokes on its first burning frame.
    if (c > 1) {
        pvar_write_u16(ctx.table, slot, at, wrapping_cast<uint16_t>(static_cast<int16_t>(c - 1)));
        return;
    }
    const Ps2Float w = ps2_rand_float(ctx.seed, Ps2Float::from_host(10.0f), Ps2Float::from_host(30.0f));
    // The countdown restarts before the spawn is tried, so a puff lost to a full pool is not
    // retried until it has run down again.
    pvar_write_u16(ctx.table, slot, at,
                   wrapping_cast<uint16_t>(saturating_cast<int16_t>((w * ctx.game.frame_time_factor).to_host())));
    Ps2Vec j{};
    ps2_rand_direction(ctx.seed, Ps2Float{}, Ps2Float::from_host(1.0f / 30.0f), j);
    const Ps2Float r = ps2_rand_float(ctx.seed, Ps2Float::from_host(0.5f), Ps2Float::from_host(0.1f));
    const Ps2Vec smoke = console(add(host3(j), scale(velocity, r.to_host())));
    particle_type_count(ctx.game, kSmokeParticleType);
    const Ps2Float lo = Ps2Float::from_host(5000.0f), hi = Ps2Float::from_host(30000.0f);
    if (ctx.particles == nullptr) {
        // Stands in for the value draw made below, keeping the sequence in step.
        ps2_rand_float(ctx.seed, lo, hi);
        return;
    }
    if (pool_full(ctx)) {
        particle_spawn_failed(ctx.game);
        return;
    }
    const Ps2Float value = ps2_rand_float(ctx.seed, lo, hi);
    if (!moby_routines(ctx).particles->particle_type25_spawn(*ctx.particles, ctx.seed, nozzle, smoke, 0, value))
        particle_spawn_failed(ctx.game);
}

}  // namespace

void flame_jet_emit(ServicesContext& ctx, uint64_t slot, uint64_t block, Ps2Float reach_value, const Ps2Vec& nozzle,
                    const Ps2Vec& direction) {
    const float x = reach_value.to_host();
    const JetVec d = host3(direction), n = host3(nozzle);
    // The query reaches 0.75 further than the jet, and that margin is taken off again after a hit.
    // For x = 6 the segment is 6.75 long; a hit at measure 0.5 lies at 3.375 and leaves u = 2.625.
    const JetVec reach = zero(d) ? JetVec{} : scale(d, (0.75f + x) / length(d));
    const Ps2Vec end = console(add(n, reach), nozzle.w);
    const CollisionResult hit = collision_segment_query(ctx, nozzle, end, 2, 0, 0);
    float u = x;
    if (hit.kind != kHitNone) {
        const float h = hit.measure.to_host() * length(reach);
        u = h - 0.75f;
        if (u < 0) u = 0;  // blocked at the nozzle
    }
    // The speed is the smallest of u, the root and 0.2667. For u = 1 the root decides with about
    // 0.163; from u = 2.667 on the upper limit holds. A jet blocked at the nozzle keeps speed 0,
    // leaving only the jitter.
    float speed = 0;
    if (u > 0) {
        speed = u;
        const float root = host::sqrt_f32(0.02666667f * u);
        if (root < speed) speed = root;
        if (0.26666668f < speed) speed = 0.26666668f;
    }
    const JetVec v = scaled_to(reach, speed);
    const uint32_t count = u < 4 ? 3 : 4, strong_count = u < 4 ? 1 : 2;
    // A free jet (u = x) gets a spread of 1/60, and one blocked at the nozzle 3/60, so flames
    // scatter more the closer the obstacle is.
    const Ps2Float spread = Ps2Float::from_host((3.0f - (u / x) * 2.0f) * (1.0f / 60.0f));
    for (uint32_t i = 0; i < count; ++i) {
        Ps2Vec jitter{};
        ps2_rand_direction(ctx.seed, Ps2Float{}, spread, jitter);
        const Ps2Vec velocity = console(add(v, host3(jitter)));
        const Ps2Float f = ps2_rand_float(ctx.seed, Ps2Float{}, Ps2Float::from_host(1.0f));
        // Each flame starts a random part of one step along the jet, so flames of the same frame
        // do not all begin at the nozzle.
        const Ps2Vec position = console(add(n, scale(v, f.to_host())), nozzle.w);
        particle_type_count(ctx.game, kFlameParticleType);
        const bool strong = i < strong_count;
        FlameParams params;
        if (ctx.particles == nullptr) {
            random_flame_params(params, ctx.seed, strong ? 1u : 0u);
            continue;
        }
        // Unlike the case without a particle system, a full pool draws no flame parameters.
        if (pool_full(ctx)) {
            particle_spawn_failed(ctx.game);
            continue;
        }
        random_flame_params(params, ctx.seed, strong ? 1u : 0u);
        const std::optional<uint32_t> index = moby_routines(ctx).particles->particle_type12_spawn(
            *ctx.particles, ctx.seed, Ps2Float::from_host(u), position, velocity, strong, 0, params);
        if (!index) {
            particle_spawn_failed(ctx.game);
            continue;
        }
        // Only the third flame of every fourth frame is tracked. It exists for both counts and is
        // never a strong one. Adding one per four frames, the seven entries cover 28 frames of
        // burning.
        if (i == 2 && ctx.frame % 4 == 0) keep_handle(ctx, slot, block, *index);
    }
    emit_smoke(ctx, slot, block, nozzle, v);
}

void flame_jet_track(ServicesContext& ctx, uint64_t slot, uint64_t block, const std::optional<HitTemplate>& hit) {
    for (uint32_t i = 0; i < flame_jet_field::kHandleCount; ++i) {
        const uint64_t at = handle_at(block, i);
        const int32_t handle = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, at));
        if (handle == 0) continue;
        if (ctx.particles == nullptr) {
            pvar_write_u32(ctx.table, slot, at, 0);
            continue;
        }
        const uint64_t index = static_cast<uint64_t>(static_cast<int64_t>(handle) - 1);
        const std::vector<Particle>& pool = ctx.particles->particles;
        // The sign and range tests must come before the pool is indexed. The type test catches an
        // entry that has since been reused for another kind of particle.
        if (handle < 0 || index >= pool.size() || pool[index].type() != kFlameParticleType || pool[index].is_free()) {
            pvar_write_u32(ctx.table, slot, at, 0);
            continue;
        }
        // A copy, so the frame count tested after the query is the one from before it, even if the
        // query changes the pool.
        const Particle p = pool[index];
        // A size of 210000 gives a radius of 0.25.
        const Ps2Float radius = Ps2Float::from_host(p.size().to_host() / 210000.0f * 0.25f);
        collision_query_ctx(ctx, radius, p.position(), 0, 1, slot, hit);
        // Tested after the query, so a flame in its last frames hits once more before it is
        // dropped.
        if (p.frames() < 5) pvar_write_u32(ctx.table, slot, at, 0);
    }
}

// Flames already in the pool burn on but are no longer tracked.
void flame_jet_reset(ServicesContext& ctx, uint64_t slot, uint64_t block) {
    for (uint32_t i = 0; i < flame_jet_field::kHandleCount; ++i) pvar_write_u32(ctx.table, slot, handle_at(block, i), 0);
    pvar_write_u16(ctx.table, slot, block + flame_jet_field::kSmokeCountdown, 0);
}

}  // namespace qz::game
