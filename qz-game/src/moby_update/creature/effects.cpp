#include "qz-game/src/moby_update/creature/effects.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/neighbours.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

using namespace creature_host;

namespace {

uint32_t field15(uint32_t& seed) { return (rand_next(seed) >> 16) & 0x7FFF; }

using V3 = std::array<float, 3>;

float dot3(const V3& a, const V3& b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

// The vector rescaled to the length; zero when its squared length is 0.
V3 with_length(const V3& v, float length) {
    const float sq = dot3(v, v);
    if (sq == 0.0f) return {0.0f, 0.0f, 0.0f};
    const float k = length / host::sqrt_f32(sq);
    return {v[0] * k, v[1] * k, v[2] * k};
}

// The counted spawn's bookkeeping of a result.
bool counted_result(ServicesContext& ctx, bool ok) {
    if (!ok) particle_spawn_failed(ctx.game);
    return ok;
}

enum class SparkSize { Small, Big };

void bounce_sparks(ServicesContext& ctx, SparkSize kind, const V3& position, const V3& velocity, const V3& normal) {
    const float nl = host::sqrt_f32(dot3(normal, normal));
    const V3 n = nl == 0.0f ? V3{0.0f, 0.0f, 0.0f} : V3{normal[0] / nl, normal[1] / nl, normal[2] / nl};
    const float d = dot3(velocity, n);
    V3 v = velocity;
    if (d <= 0.0f)
        for (size_t i = 0; i < 3; ++i) v[i] = v[i] - 2.0f * d * n[i];
    const float base = host::sqrt_f32(dot3(v, v)) * 0.5f;
    const bool big = kind == SparkSize::Big;
    const Ps2Float lo_w = Ps2Float::from_bits(big ? 0x3DAAAAABu : 0x3D4CCCCEu);
    const Ps2Float hi_w = Ps2Float::from_bits(big ? 0x3E19999Au : 0x3DCCCCCEu);
    const uint32_t colour = 111u | 79u << 8 | 47u << 16 | 127u << 24;
    for (int spark = 0; spark < 5; ++spark) {
        V3 r;
        for (float& c : r) c = f(ps2_rand_float(ctx.seed, w(-1.0f), w(1.0f)));
        r = with_length(r, base);
        const float speed = f(ps2_rand_float(ctx.seed, lo_w, hi_w));
        const V3 dir = with_length({v[0] + r[0], v[1] + r[1], v[2] + r[2]}, speed);
        const int32_t life = ps2_rand_range(ctx.seed, scaled_frames(ctx, 10), scaled_frames(ctx, 15));
        const Ps2Vec at = point(position[0], position[1], position[2], 0.0f);
        const Ps2Vec vel = point(dir[0], dir[1], dir[2], 0.0f);
        if (big) {
            spawn_particle_type27(ctx, w(90000.0f), at, vel, static_cast<int32_t>(colour), life);
        } else if (ctx.particles != nullptr) {
            moby_routines(ctx).particles->particle_type27_spawn(*ctx.particles, ctx.seed, w(30000.0f), at, vel,
                                                               static_cast<int32_t>(colour), life);
        }
    }
}

}  // namespace

SparkParams& random_spark_params(SparkParams& out, uint32_t& seed) {
    out.size = ps2_rand_float(seed, w(0.75f), w(1.25f));
    out.shade = static_cast<int32_t>(field15(seed) % 21) - 10;
    out.life = static_cast<int32_t>(field15(seed) % 71) + 70;
    out.angle = ps2_rand_angle(seed);
    out.turn = ps2_rand_float(seed, w(0.029088823f), w(0.11635529f));
    out.rate = ps2_rand_float(seed, w(0.008333334f), w(0.023333333f));
    return out;
}

FlameParams& random_flame_params(FlameParams& out, uint32_t& seed, uint32_t flags) {
    const bool large = (flags & 1) != 0;
    out.size = large ? ps2_rand_float(seed, w(25.0f), w(35.0f)) : ps2_rand_float(seed, w(20.0f), w(30.0f));
    out.unit_a = ps2_rand_float(seed, w(0.0f), w(1.0f));
    out.unit_b = ps2_rand_float(seed, w(0.0f), w(1.0f));
    out.variant = large ? 0 : static_cast<int32_t>((rand_next(seed) >> 16) & 7);
    out.tone = static_cast<uint8_t>(field15(seed) % 255);
    out.spin = ps2_rand_signed(seed, w(1.0f), w(4.0f));
    return out;
}

int32_t spawn_load_limited_particle(ServicesContext& ctx, const Type16Request& request) {
    if (request.life() == 0) return 0;
    const float load = f(ctx.game.load_factor);
    if (load > 0.9f && field15(ctx.seed) % 3 == 0) return 0;
    if (load > 0.95f && ((rand_next(ctx.seed) >> 16) & 1) == 0) return 0;
    if (load > 1.0f) {
        rand_next(ctx.seed);
        return 0;
    }
    particle_type_count(ctx.game, 16);
    if (ctx.particles == nullptr) {
        rand_next(ctx.seed);
        return 0;
    }
    return counted_result(ctx, creature_neighbours(ctx).particle_type16_spawn(*ctx.particles, ctx.seed, request)) ? 1
                                                                                                                 : 0;
}

bool spawn_particle_type22(ServicesContext& ctx, const Type22Request& request) {
    particle_type_count(ctx.game, 22);
    if (ctx.particles == nullptr) {
        rand_next(ctx.seed);
        return true;
    }
    return counted_result(ctx, creature_neighbours(ctx).particle_type22_spawn(*ctx.particles, ctx.seed, request));
}

bool spawn_particle_type34(ServicesContext& ctx, Ps2Float size, Ps2Float height, const Ps2Vec& position,
                           const Ps2Vec& velocity) {
    particle_type_count(ctx.game, 34);
    SparkParams params;
    random_spark_params(params, ctx.seed);
    if (ctx.particles == nullptr) return true;
    return counted_result(ctx, creature_neighbours(ctx).particle_type34_spawn(*ctx.particles, size, height, position,
                                                                              velocity, params));
}

bool spawn_random_burst(ServicesContext& ctx, uint64_t moby, const BurstTemplate& burst) {
    const Ps2Vec p = ctx.table[moby].position;
    const float a = f(ps2_rand_angle(ctx.seed));
    const float rho = f(ps2_rand_float(ctx.seed, w(0.0f), burst.radius));
    const Ps2Float u = ps2_rand_float(ctx.seed, w(0.0f), burst.speed_split);
    const Ps2Float v = ps2_rand_float(ctx.seed, burst.speed_split, burst.speed_max);
    const int32_t n = ps2_rand_range(ctx.seed, burst.count_min, burst.count_max);
    const Ps2Vec at = point(f(p.x) + host::cos_f32(a) * rho, f(p.y) + host::sin_f32(a) * rho, f(p.z) + 0.025f, f(p.w));
    return spawn_particle_type52(ctx, u, v, at, burst.arg_a, burst.arg_b, n);
}

void bounce_spark_fx(ServicesContext& ctx, const std::array<float, 3>& position, const std::array<float, 3>& velocity,
                     const std::array<float, 3>& normal) {
    bounce_sparks(ctx, SparkSize::Small, position, velocity, normal);
}

void bounce_spark_fx_big(ServicesContext& ctx, const std::array<float, 3>& position,
                         const std::array<float, 3>& velocity, const std::array<float, 3>& normal) {
    bounce_sparks(ctx, SparkSize::Big, position, velocity, normal);
}

}  // namespace qz::game
