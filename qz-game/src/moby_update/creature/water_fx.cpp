/*
 * Water contacts become ripples, a splash moby, droplets and bubbles. An entry splash disturbs the
 * water bodies first and then makes the splash, whose droplets pass through the counted spawn to
 * the particle set of the context. The burst and the trail share one bubble helper, which is given
 * a surface height found beforehand. Since they share the context's seed, moving or skipping a
 * draw changes what later effects get.
 */
#include "qz-game/src/moby_update/creature/water_fx.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/fixed_spawns.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/type35.hpp"
#include "qz-game/src/particles/type46.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/water/ripple/ripple.hpp"

namespace qz::game {

namespace {

Ps2Float water_fx_f(float v) { return Ps2Float::from_host(v); }

// The droplet bounds: one unit in the last place away from 0.05 and from
// 0.108333334.
constexpr Ps2Float kDropletSpreadTop = Ps2Float::from_bits(0x3D4CCCCEu);
constexpr Ps2Float kDropletRiseTop = Ps2Float::from_bits(0x3DDDDDDFu);

// One bubble of the burst or the trail: its size drawn, counted, its spark
// parameters drawn, spawned with a particle system.
void water_fx_bubble(ServicesContext& ctx, float height, const Ps2Vec& point, const Ps2Vec& velocity) {
    // The size runs from 0.05 * 210000 = 10500 up to 21000. It is drawn before the spawn call, so
    // it comes ahead of any draw made in there.
    const float t = ps2_rand_float(ctx.seed, water_fx_f(0.05f), water_fx_f(0.1f)).to_host();
    spawn_particle_type34(ctx, water_fx_f(t * 210000.0f), water_fx_f(height), point, velocity);
}

}  // namespace

bool WaterFxParticlesPool::particle_type35_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& point,
                                                 const Ps2Vec& velocity, uint32_t flag, int32_t life) {
    // The qualified name is needed: inside the class the method's own name hides the free
    // function.
    return qz::game::particle_type35_spawn(ps, seed, point, velocity, wrapping_cast<int32_t>(flag), life);
}

std::pair<bool, uint32_t> WaterFxParticlesPool::particle_type46_spawn(ParticleSystem& ps, uint32_t& seed,
                                                                      Ps2Float size, Ps2Float rate,
                                                                      const Ps2Vec& position, const Ps2Vec& velocity,
                                                                      Ps2Float height) {
    // The height travels as its raw float bits, not as a converted number.
    return qz::game::particle_type46_spawn(ps, seed, size, rate, position, velocity, height.bits);
}

WaterFxParticles& water_fx_particles(const ServicesContext& ctx) {
    // The pool class has no data members, so one static object can serve any context.
    static WaterFxParticlesPool pool;
    WaterFxParticles* set = moby_routines(ctx).water_fx;
    return set != nullptr ? *set : pool;
}

float water_surface_height(const ServicesContext& ctx, float x, float y, float z) {
    const WaterState& water = ctx.game.water_state;
    // A height found in the water bodies wins over the plane; when they exist but none is found
    // here, the plane still gets its turn.
    if (water.water_bodies) {
        const WaterHeight h = water_height_at(*water.water_bodies, water_fx_f(x), water_fx_f(y), water_fx_f(z));
        if (h.found) return h.height.to_host();
    }
    const WaterPlane& plane = water.water_plane;
    // Both limits are strict: with the plane at 10, a z of 10.4 gives 10, while 10.5 misses and
    // comes back as 10.5. The caller cannot tell that fallback from a real surface.
    if (plane.active != 0 && creature_host::abs_f(z - plane.height) < 0.5f) {
        const float dx = x - plane.x, dy = y - plane.y;
        if (host::sqrt_f32(dx * dx + dy * dy) < plane.radius) return plane.height;
    }
    return z;
}

bool spawn_particle_type35(ServicesContext& ctx, const Ps2Vec& point, const Ps2Vec& velocity, uint32_t flag,
                           int32_t life) {
    // Counted before the outcome is known, so failed spawns and calls without a particle system
    // are included.
    particle_type_count(ctx.game, 35);
    if (ctx.particles == nullptr) {
        // The results are dropped; only the steps of the seed matter, and the call reports
        // success.
        ps2_rand_float(ctx.seed, water_fx_f(10500.0f), water_fx_f(16800.0f));
        ps2_rand_float(ctx.seed, water_fx_f(0.0f), water_fx_f(1.0f));
        return true;
    }
    const bool ok = water_fx_particles(ctx).particle_type35_spawn(*ctx.particles, ctx.seed, point, velocity, flag, life);
    if (!ok) particle_spawn_failed(ctx.game);
    return ok;
}

void water_splash_fx(ServicesContext& ctx, float scale, const Ps2Vec& point) {
    const SpreadSpawn splash = spawn_moby_class_775(ctx, scale, point);
    // The slot is used only after a successful spawn; the droplets follow either way.
    if (splash.spawned) ctx.table[splash.slot].alpha = 112;
    for (int i = 0; i < 16; ++i) {
        // Each draw has its own statement, which fixes their order; as arguments of one call they
        // could be evaluated in any order.
        const float a = ps2_rand_angle(ctx.seed).to_host();
        const float d = ps2_rand_float(ctx.seed, water_fx_f(0.0f), kDropletSpreadTop).to_host();
        // The rise starts where the spread ends, so a droplet goes up at least as fast as it goes
        // outward.
        const float e = ps2_rand_float(ctx.seed, kDropletSpreadTop, kDropletRiseTop).to_host();
        const uint32_t f = rand_next(ctx.seed);
        const uint32_t g = rand_next(ctx.seed);
        const Ps2Vec velocity{water_fx_f(host::cos_f32(a) * d), water_fx_f(host::sin_f32(a) * d), water_fx_f(e), water_fx_f(0.0f)};
        // The life is 90 to 120 frames: a field of 100 leaves 7 after the modulo and gives 97.
        const int32_t life = int32_t(rand_field15(f) % 31) + 90;
        spawn_particle_type35(ctx, point, velocity, (g >> 16) & 1u, life);
    }
}

void water_entry_splash(ServicesContext& ctx, uint64_t moby, float surface) {
    const Ps2Vec p = ctx.table[moby].position;
    if (ctx.game.water_state.water_bodies) {
        WaterBodies& bodies = *ctx.game.water_state.water_bodies;
        water_bodies_hit(bodies, water_fx_f(creature_host::flushed(p.x.to_host())), water_fx_f(creature_host::flushed(p.y.to_host())),
                         water_fx_f(0.5f), water_fx_f(-0.35f), 0, bodies.bodies.size(), true);
    }
    // Only z is replaced, so the splash sits on the surface even when the moby is already below
    // it.
    water_splash_fx(ctx, 2.0f, Ps2Vec{p.x, p.y, water_fx_f(surface), p.w});
}

void water_burst_fx(ServicesContext& ctx, const Ps2Vec& point, float height, float speed_scale, float upward) {
    for (int i = 0; i < 150; ++i) {
        const float e = ps2_rand_float(ctx.seed, water_fx_f(-1.0f), water_fx_f(1.0f)).to_host();
        const float f = ps2_rand_float(ctx.seed, water_fx_f(-1.0f), water_fx_f(1.0f)).to_host();
        const float g = ps2_rand_float(ctx.seed, water_fx_f(-0.5f), water_fx_f(upward)).to_host();
        const float h = ps2_rand_float(ctx.seed, water_fx_f(0.06666667f), water_fx_f(0.13333334f)).to_host();
        // The three draws give only a direction; dividing by their length leaves the speed to h.
        // With e 0.6, f 0, g 0.8, h 0.1 and a scale of 2 the velocity is (0.12, 0, 0.16), of
        // length 0.2.
        const float squared = (e * e + f * f) + g * g;
        Ps2Vec velocity{water_fx_f(0.0f), water_fx_f(0.0f), water_fx_f(0.0f), water_fx_f(0.0f)};
        // A zero direction would divide by zero; that bubble is still spawned, at rest, so the
        // count stays at 150.
        if (squared != 0.0f) {
            const float s = host::sqrt_f32(squared);
            const float o = h * speed_scale;
            velocity = {water_fx_f((o * e) / s), water_fx_f((o * f) / s), water_fx_f((g * o) / s), water_fx_f(0.0f)};
        }
        water_fx_bubble(ctx, height, point, velocity);
    }
}

void water_burst_at_moby(ServicesContext& ctx, uint64_t moby, float speed_scale) {
    const Ps2Vec p = ctx.table[moby].position;
    // The lookup starts 1 above the moby, so a plane between 0.5 and 1.5 above it is found.
    // Without water the height is the moby's z plus 1.
    const float height = water_surface_height(ctx, p.x.to_host(), p.y.to_host(), p.z.to_host() + 1.0f);
    water_burst_fx(ctx, p, height, speed_scale, 2.0f);
}

void water_bubble_fx(ServicesContext& ctx, uint64_t moby, const std::array<float, 3>& velocity) {
    const Ps2Vec p = ctx.table[moby].position;
    const int32_t n = creature_host::scaled_frames(ctx, 6);
    // Drawn before n is looked at, so a call that sheds no bubble still steps the seed.
    const uint32_t step = rand_next(ctx.seed);
    if (n != 0) {
        // With n at 6 the modulo is 5 and one remainder in five passes; n at 1 would make it a
        // modulo by zero, and n at 0 skips the test and sheds a bubble on each call.
        if (n == 1) fatal("randi(0): division by zero (break 7 on the PS2)");
        if (int32_t(rand_field15(step)) % (n - 1) != 0) return;
    }
    const float height = water_surface_height(ctx, p.x.to_host(), p.y.to_host(), p.z.to_host());
    const Ps2Vec v{water_fx_f(velocity[0] * 0.25f), water_fx_f(velocity[1] * 0.25f), water_fx_f(velocity[2] * 0.25f), water_fx_f(0.0f)};
    water_fx_bubble(ctx, height, p, v);
}

}  // namespace qz::game
