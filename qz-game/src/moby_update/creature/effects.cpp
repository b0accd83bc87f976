/*
 * Turns requests from class code into particles: it mirrors velocities, rolls random values and
 * passes the results to the particle system held by the context. The random draws come from the
 * one seed in the context, so the order of the draws is part of the behaviour and moving a line
 * that draws changes what follows it. The counted spawns note their type first, then check for the
 * particle system, and pass the outcome through one helper that records a failure. Ground marks
 * take another path, from a height grid through a probe to the spawn.
 */
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/ricochet_sparks.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/neighbours.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/particles/ground_marks.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

using namespace creature_host;

namespace {

// Named here too, so that it overloads any other f in reach.
using creature_host::f;

// Bits 16 to 30 of one generator step, so 0 to 32767. Callers cut it down with a remainder.
uint32_t field15(uint32_t& seed) { return (rand_next(seed) >> 16) & 0x7FFF; }


// The vector rescaled to the length; zero when its squared length is 0.
V3 with_length(const V3& v, float length) {
    // A zero vector has no direction, and dividing by its length would give infinite or NaN lanes.
    // Otherwise one factor scales the lanes: {3, 4, 0} to length 10 has the square 25, the factor
    // 2 and the result {6, 8, 0}.
    const float sq = dot3(v, v);
    if (sq == 0.0f) return {0.0f, 0.0f, 0.0f};
    const float k = length / host::sqrt_f32(sq);
    return {v[0] * k, v[1] * k, v[2] * k};
}

// The counted spawn's bookkeeping of a result.
bool counted_result(ServicesContext& ctx, bool ok) {
    // The result passes through unchanged, so a caller can wrap its spawn and return in one
    // expression. Only a failure touches the game state.
    if (!ok) particle_spawn_failed(ctx.game);
    return ok;
}

// Chooses the speed range, the size word and the way the spark is spawned.
enum class SparkSize { Small, Big };

// Mirrors the velocity once, then gives each spark its own spread, speed and life, drawn in that
// order before the spawn.
void bounce_sparks(ServicesContext& ctx, SparkSize kind, const V3& position, const V3& velocity, const V3& normal) {
    const float nl = host::sqrt_f32(dot3(normal, normal));
    // A zero normal stays zero here, which makes d zero below and leaves the velocity unchanged.
    const V3 n = nl == 0.0f ? V3{0.0f, 0.0f, 0.0f} : V3{normal[0] / nl, normal[1] / nl, normal[2] / nl};
    const float d = dot3(velocity, n);
    V3 v = velocity;
    // A negative d means the velocity runs into the surface. Taking away twice that part turns it
    // round: velocity {1, 0, -2} on normal {0, 0, 1} has d = -2 and becomes {1, 0, 2}. A velocity
    // that already leaves the surface is kept.
    if (d <= 0.0f)
        for (size_t i = 0; i < 3; ++i) v[i] = v[i] - 2.0f * d * n[i];
    // The spread is half as long as the mirrored velocity, so it can turn a spark by at most 30
    // degrees from it.
    const float base = host::sqrt_f32(dot3(v, v)) * 0.5f;
    const bool big = kind == SparkSize::Big;
    // Given as bits to keep the exact values: about 0.083 to 0.15 for the big sparks and 0.05 to
    // 0.1 for the small ones.
    const Ps2Float lo_w = Ps2Float::from_bits(big ? 0x3DAAAAABu : 0x3D4CCCCEu);
    const Ps2Float hi_w = Ps2Float::from_bits(big ? 0x3E19999Au : 0x3DCCCCCEu);
    // Packs to 0x7f2f4f6f, the colour the ricochet sparks use. The top byte is below 128, so the
    // cast to a signed word keeps the value.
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
            // This way goes round the counting wrapper and dereferences the particle system
            // itself, hence the null check on the branch.
            moby_routines(ctx).particles->particle_type27_spawn(*ctx.particles, ctx.seed, w(30000.0f), at, vel,
                                                               static_cast<int32_t>(colour), life);
        }
    }
}

}  // namespace

// The load tests stack, and each one reached takes its own generator step. At a load of 0.92 about
// two thirds of the requests pass; at 0.97 half of those are dropped too, which leaves about one
// third.
int32_t spawn_load_limited_particle(ServicesContext& ctx, const Type16Request& request) {
    // Leaves before any draw or count, so a request without life does not disturb the seed.
    if (request.life() == 0) return 0;
    const float load = f(ctx.game.load_factor);
    if (load > 0.9f && field15(ctx.seed) % 3 == 0) return 0;
    if (load > 0.95f && ((rand_next(ctx.seed) >> 16) & 1) == 0) return 0;
    // Nothing passes at this load, yet the generator still moves one step, just as it does below
    // without a particle system.
    if (load > 1.0f) {
        rand_next(ctx.seed);
        return 0;
    }
    // Counted after the load tests, so a dropped request does not show in the count, while one
    // that fails to spawn does.
    particle_type_count(ctx.game, 16);
    if (ctx.particles == nullptr) {
        rand_next(ctx.seed);
        return 0;
    }
    return counted_result(ctx, creature_neighbours(ctx).particle_type16_spawn(*ctx.particles, ctx.seed, request)) ? 1
                                                                                                                 : 0;
}

// Without a particle system it takes one generator step and reports true, where the load-limited
// spawn reports 0.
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
    // Drawn before the null check, so the seed moves by the same amount with or without a particle
    // system. The spawn itself is not given the seed.
    random_spark_params(params, ctx.seed);
    if (ctx.particles == nullptr) return true;
    return counted_result(ctx, creature_neighbours(ctx).particle_type34_spawn(*ctx.particles, size, height, position,
                                                                              velocity, params));
}

namespace {

using RicochetVec = std::array<float, 3>;

// The brackets fix the order of the sums, which can decide the last bit in single precision.
float ricochet_length(const RicochetVec& v) { return host::sqrt_f32((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]); }

// v scaled to the length, zero for a zero vector.
RicochetVec ricochet_scaled(const RicochetVec& v, float length) {
    // Divides first and multiplies after, while with_length multiplies by a single quotient. The
    // two can differ in the last bit, so one cannot stand in for the other where exact results
    // matter.
    const float l = ricochet_length(v);
    if (l == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {v[0] / l * length, v[1] / l * length, v[2] / l * length};
}

}  // namespace

void spawn_ricochet_sparks(ServicesContext& ctx, const Ps2Vec& point, const Ps2Vec& velocity,
                           const std::array<float, 3>& normal) {
    // Only the style is fixed here; the reflection and the draws are left to the overload that
    // takes one.
    spawn_ricochet_sparks(ctx, point, velocity, normal, {w(90000.0f), w(0.083333336f), w(0.15f)});
}

// Mirrors and spreads as bounce_sparks does, but takes size and speed range from the style and
// sends each spark through the type-27 wrapper.
void spawn_ricochet_sparks(ServicesContext& ctx, const Ps2Vec& point, const Ps2Vec& velocity,
                           const std::array<float, 3>& normal, const RicochetSparkStyle& style) {
    // Unit length is needed for the mirror step. A zero normal stays zero and then changes
    // nothing.
    const RicochetVec n = ricochet_scaled(normal, 1.0f);
    RicochetVec r{f(velocity.x), f(velocity.y), f(velocity.z)};
    const float d = (r[0] * n[0] + r[1] * n[1]) + r[2] * n[2];
    if (d <= 0.0f)
        for (size_t k = 0; k < 3; ++k) r[k] = r[k] - 2.0f * d * n[k];
    // Measured after the mirror step and shared by the five sparks.
    const float o = 0.5f * ricochet_length(r);
    for (int i = 0; i < 5; ++i) {
        RicochetVec q{};
        for (float& c : q) c = f(ps2_rand_float(ctx.seed, w(-1.0f), w(1.0f)));
        q = ricochet_scaled(q, o);
        const float speed = f(ps2_rand_float(ctx.seed, style.speed_min, style.speed_max));
        const RicochetVec dir = ricochet_scaled({r[0] + q[0], r[1] + q[1], r[2] + q[2]}, speed);
        const int32_t life = ps2_rand_range(ctx.seed, scaled_frames(ctx, 10), scaled_frames(ctx, 15));
        // The qualified name is needed because the parameter called point hides the function of
        // that name.
        spawn_particle_type27(ctx, style.size, point, creature_host::point(dir[0], dir[1], dir[2], 0.0f),
                              wrapping_cast<int32_t>(0x7f2f4f6fu), life);
    }
}

// Draws the angle, the distance, two values and the count in that order. The distance is uniform
// along the radius, so points lie denser near the moby than at the rim.
bool spawn_random_burst(ServicesContext& ctx, uint64_t moby, const BurstTemplate& burst) {
    const Ps2Vec p = ctx.table[moby].position;
    const float a = f(ps2_rand_angle(ctx.seed));
    const float rho = f(ps2_rand_float(ctx.seed, w(0.0f), burst.radius));
    // The two ranges meet at speed_split, so u does not exceed v as long as the split lies between
    // 0 and speed_max.
    const Ps2Float u = ps2_rand_float(ctx.seed, w(0.0f), burst.speed_split);
    const Ps2Float v = ps2_rand_float(ctx.seed, burst.speed_split, burst.speed_max);
    const int32_t n = ps2_rand_range(ctx.seed, burst.count_min, burst.count_max);
    // Lifted 0.025 above the moby's position; w is carried over.
    const Ps2Vec at = point(f(p.x) + host::cos_f32(a) * rho, f(p.y) + host::sin_f32(a) * rho, f(p.z) + 0.025f, f(p.w));
    return spawn_particle_type52(ctx, u, v, at, burst.arg_a, burst.arg_b, n);
}

bool spawn_particle_type23_burst(ServicesContext& ctx, const Ps2Vec& a, const Ps2Vec& b, int32_t count, Ps2Float lo,
                                 Ps2Float hi) {
    // Stays false when count is 0 or negative, and then nothing is drawn.
    bool last = false;
    for (int32_t i = 0; i < count; ++i) {
        // The step is 0 to 5 and the sign takes a generator step of its own, also for 0. The
        // result runs from -5 to 5, with 0 twice as likely as any other value.
        int32_t step = static_cast<int32_t>(field15(ctx.seed) % 6);
        if (rand_bit16(rand_next(ctx.seed))) step = -step;
        const Ps2Float size = ps2_rand_float(ctx.seed, lo, hi);
        // Runs from 48 to 255, so no particle is near black. The same level fills the three low
        // bytes of the colour.
        const uint32_t grey = field15(ctx.seed) % 208 + 48;
        const Type23Words shape{w(0.025f), w(1.0f), w(1.0f), size};
        const uint32_t colour = grey | grey << 8 | grey << 16 | 96u << 24;
        const auto [spawned, index] = spawn_particle_type23(ctx, shape, a, step, b, colour);
        last = spawned;
        // A failed spawn skips the fields but not the rest of the loop, so later particles still
        // get their draws and their chance.
        if (!spawned) continue;
        const int32_t life = scaled_frames(ctx, 60);
        // Both checks must come before the pool is indexed. The spawn's answer stays in last even
        // when there is no particle to fill in.
        if (ctx.particles == nullptr || index >= ctx.particles->particles.size()) continue;
        Particle& p = ctx.particles->particles[index];
        p.set_blend(68);
        p.set_frames_u16(static_cast<uint16_t>(life));
        p.set_puff_phase(2);
        p.set_puff_peak_alpha(96);
        // The fade takes the low 8 bits of the life while the frame count takes 16, so the two
        // agree only for a life below 256.
        p.set_puff_fade_frames(static_cast<uint8_t>(life));
    }
    return last;
}

namespace {

// The first three ramps belong to the jets each joint gets; the last two are used only for a
// strong moby.
struct JetRamps {
    Type74Template t1, t2, t3, t4, t5;
};

const JetRamps& jet_ramps() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const JetRamps ramps{
        {{255, 0, 0, 207}, {207, 0, 0, 0}, 10, -10, 30},   {{255, 255, 0, 96}, {128, 0, 0, 0}, 12, -10, 50},
        {{79, 127, 255, 239}, {0, 0, 255, 0}, 8, -20, 20}, {{255, 128, 0, 96}, {128, 0, 0, 0}, 12, -5, 60},
        {{0, 127, 255, 239}, {0, 0, 255, 0}, 10, -20, 30},
    };
    return ramps;
}

// Three draws from (-l, l).
V3 jitter(uint32_t& seed, float l) {
    V3 v;
    for (float& c : v) c = f(ps2_rand_float(seed, w(-l), w(l)));
    return v;
}

V3 plus(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

}  // namespace

// Each joint draws its offsets before its first jet, and each jet then draws its speed when it is
// called. Swapping jets or offsets would hand the random values to different particles.
bool joint_jets_type74(ServicesContext& ctx, uint64_t moby) {
    const JetRamps& t = jet_ramps();
    bool last = false;
    for (uint32_t joint = 1; joint <= 2; ++joint) {
        const float e = pvar_f32(ctx.table, moby, 100);
        const HostVec4 at = moby_joint_world(ctx, moby, joint);
        const V3 jp{at[0], at[1], at[2]};
        const float h = pvar_f32(ctx.table, moby, 196);
        // The spread grows with the strength: at h = 0.5 the first two offsets reach 0.03 and the
        // third 0.025.
        const float l = h * 0.02f + 0.02f;
        // Separate declarators run from left to right, which fixes the order of the draws. As
        // arguments of one call their order would be unspecified.
        const V3 d1 = jitter(ctx.seed, l), d2 = jitter(ctx.seed, l);
        const float m = h * 0.01f + 0.02f;
        const V3 d3 = jitter(ctx.seed, m);
        // Rust's min and max: a NaN quotient gives the lower bound.
        const float scale = std::fmin(1.0f, std::fmax(0.35f, e / 0.40000004f));
        // With h = 1, k = 2 and a draw of 6.5 the speed is 8.5 times about -1/60, or -0.142,
        // before scaling. The scale is 0.5 for e = 0.2, stays at 0.35 for small e and reaches 1
        // near e = 0.4.
        auto jet = [&](const V3& offset, float k, const Type74Template& ramp) {
            const float speed = ((h * k + f(ps2_rand_float(ctx.seed, w(6.0f), w(7.0f)))) * -0.016666668f) * scale;
            last = spawn_particle_type74(ctx, moby, {w(offset[0]), w(offset[1]), w(offset[2]), w(0.0f), w(k)},
                                         {w(speed), w(0.0f), w(0.0f)}, ramp, 1);
        };
        const V3 o1 = plus(jp, d1), o2 = plus(jp, d2), o3 = plus(jp, d3);
        jet(o1, 2.0f, t.t1);
        jet(o2, 3.0f, t.t2);
        jet(o3, 4.0f, t.t3);
        // Written as a negated test so that a NaN strength also stops after three jets.
        if (!(h > 0.5f)) continue;
        const float p = h * 0.02f + 0.01f;
        const V3 p1 = jitter(ctx.seed, p), p2 = jitter(ctx.seed, p);
        const float q = h * 0.01f + 0.01f;
        const V3 q1 = jitter(ctx.seed, q);
        // Kept in a variable because two jets with different ramps start from this same point. It
        // adds to the first offset, so it strays further from the joint.
        const V3 o4 = plus(o1, p1);
        jet(o4, 2.0f, t.t1);
        jet(plus(o2, p2), 3.0f, t.t2);
        jet(plus(o3, q1), 4.0f, t.t3);
        jet(o4, 2.0f, t.t4);
        jet(jp, 3.0f, t.t5);
    }
    return last;
}

int32_t emit_ground_mark(ServicesContext& ctx, const Ps2Vec& point) {
    if (ctx.particles == nullptr) return 0;
    ParticleSystem& ps = *ctx.particles;
    // The grid and the probe stay alive for the call, whoever else lets go.
    const std::shared_ptr<const GroundHeightGrid> grid = ps.ground_marks.height_grid;
    const std::shared_ptr<const GroundMarkProbe> probe = ps.ground_marks.probe;
    // Only the grid is tested here. A missing probe is passed on and ends the call after the
    // height tests.
    if (grid == nullptr) return 0;
    return ground_mark_at(ctx, ps, *grid, ps.ground_marks.reference, point, probe.get());
}

// Decodes a rough height from the grid byte under the point, finds the exact ground with a short
// downward probe and puts the mark where the probe hits.
int32_t ground_mark_at(ServicesContext& ctx, ParticleSystem& ps, const GroundHeightGrid& grid,
                       const std::array<Ps2Float, 3>& reference, const Ps2Vec& at_point, const GroundMarkProbe* probe) {
    const float x = f(at_point.x), y = f(at_point.y);
    const int64_t row = saturating_cast<int32_t>(y), column = saturating_cast<int32_t>(x);
    // Worked out in 64 bits so that a saturated row times the width does not overflow. With a
    // width of 100, the point x = 12, y = 3 reads byte 312.
    const int64_t index = row * int64_t{grid.width} + column;
    if (index < 0 || index > std::numeric_limits<int32_t>::max() || uint64_t(index) >= grid.bytes.size()) return 0;
    const float lowest = f(grid.lowest), highest = f(grid.highest);
    const float byte = static_cast<float>(grid.bytes[size_t(index)]);
    // Byte 0 is the highest ground and 255 the lowest, and a 256th of the range is added to start
    // above the surface. For a range of 0 to 256, byte 255 gives 1 and byte 0 gives 257.
    const float g = (1.0f - byte / 255.0f) * (highest - lowest) + lowest + (highest - lowest) * 0.00390625f;
    if (g >= f(reference[2]) + 5.0f) return 0;
    if (probe == nullptr) return 0;
    // Two 256ths of the range, so the probe runs from just above the decoded height to just as far
    // below it.
    const float depth = 2.0f * 0.00390625f * (highest - lowest);
    const GroundHit hit = probe->segment_hit(point(x, y, g, f(at_point.w)), point(x, y, g - depth, f(at_point.w)));
    if (!hit.hit) return 0;
    const float dx = f(hit.point.x) - f(reference[0]), dy = f(hit.point.y) - f(reference[1]);
    // The mark grows stronger with the flat distance from the reference: 64 at 0, 159 at 30 and
    // 255 at 60.
    const int32_t shade = saturating_cast<int32_t>(host::sqrt_f32(dx * dx + dy * dy) / 60.0f * 191.0f + 64.0f);
    const int32_t alpha = shade & 0xFF;
    const Ps2Vec at{hit.point.x, hit.point.y, hit.point.z, at_point.w};
    return creature_neighbours(ctx).particle_type01_spawn(ps, at, alpha) ? 1 : 0;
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
