// The vortex: its spine step against a plain model, the point that falls
// onto its neighbour, the ring lights with a clear reach and at a wall, the
// draws of a step with 0 to 5 tube particles and two feeders (the same with
// and without a particle system), the pool fields of the spawns, a particle
// carried to the muzzle, the decay and the release.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/suck_vortex/vortex.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {
namespace {

// A services context over an empty table, with or without a particle
// system and a level world.
struct VortexRig {
    MobyArray table;
    HeroRecord hero;
    uint32_t seed = 0x1234567u;
    FakeClassProvider classes;
    std::unique_ptr<GameState> game = std::make_unique<GameState>();
    std::unique_ptr<ParticleSystem> particles;
    std::unique_ptr<CollisionWorld> world;
    explicit VortexRig(bool with_particles, bool with_room = false) {
        table.records.resize(1);
        if (with_particles) particles = std::make_unique<ParticleSystem>(particle_system_new(std::nullopt, {}));
        if (with_room) world = std::make_unique<CollisionWorld>(hero_room_level());
    }
    ServicesContext ctx() {
        ServicesContext c = services_context_new(table, hero, seed, classes, *game, 7);
        c.particles = particles.get();
        c.collision_world = world.get();
        return c;
    }
};

// Aim along +x; the side vectors +y and +z.
const VortexFrame kAlongX{VortexVec{1, 0, 0}, VortexVec{0, 1, 0}, VortexVec{0, 0, 1}};

// ---- The spine step against a plain model -----------------------------------

using D3 = std::array<double, 3>;
D3 dd(const VortexVec& v) { return {v[0], v[1], v[2]}; }
double dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
D3 cross(const D3& a, const D3& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double wrap(double a) { return a >= M_PI ? a - 2 * M_PI : (a < -M_PI ? a + 2 * M_PI : a); }

struct PlainStep {
    D3 point;
    double bend;
};
// Point k moved after point k-1: the angle J between the step and the
// previous step, the filtered bend, the limited turn toward the previous
// step, the 1.7 step with the far points' stiffness.
PlainStep plain_spine_step(const D3& before, const D3& point, double bend, const D3& prev, int k) {
    const D3 delta{point[0] - before[0], point[1] - before[1], point[2] - before[2]};
    const double len = std::sqrt(dot(delta, delta));
    double j = 0;
    if (len > 0) j = wrap(M_PI / 2 - std::asin(std::clamp(dot(delta, prev) / (len * 1.7), -1.0, 1.0)));
    bend = std::clamp(0.8 * bend + 0.06 * j, -std::fabs(j), std::fabs(j));
    double t = wrap(bend);
    const double e = wrap(j - t);
    if (std::fabs(e) > M_PI / 10) t = wrap(t + wrap(e - M_PI / 10));
    D3 turned = delta;
    const D3 ax = cross(delta, prev);
    const double al = std::sqrt(dot(ax, ax));
    if (al >= 1e-5) {
        const D3 u{ax[0] / al, ax[1] / al, ax[2] / al};
        const D3 uxd = cross(u, delta);
        const double ud = dot(u, delta);
        for (int i = 0; i < 3; ++i) turned[i] = delta[i] * std::cos(t) + uxd[i] * std::sin(t) + u[i] * ud * (1 - std::cos(t));
    }
    const double tl = std::sqrt(dot(turned, turned));
    D3 n{};
    if (tl > 0)
        for (int i = 0; i < 3; ++i) n[i] = 1.7 * turned[i] / tl;
    if (k >= 6)
        for (int i = 0; i < 3; ++i) n[i] += (delta[i] - n[i]) * k / 10.0;
    return {{before[0] + n[0], before[1] + n[1], before[2] + n[2]}, bend};
}

TEST(VortexSpine, FollowsThePlainModel) {
    std::mt19937 gen(51);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    for (int c = 0; c < 300; ++c) {
        SuckVortex v;
        const size_t k = 1 + static_cast<size_t>(c % 9);
        v.spine[k - 1] = {u(gen), u(gen), u(gen)};
        v.spine[k] = {v.spine[k - 1][0] + u(gen), v.spine[k - 1][1] + u(gen), v.spine[k - 1][2] + u(gen)};
        v.bend[k] = u(gen) * 0.5f;
        const VortexVec prev{1.7f * 0.6f, 1.7f * 0.8f, 0.0f};
        const PlainStep want = plain_spine_step(dd(v.spine[k - 1]), dd(v.spine[k]), v.bend[k], dd(prev), static_cast<int>(k));
        vortex_spine_step(v, k, prev);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(v.spine[k][i], want.point[i], 2e-4) << "case " << c << " k " << k;
        EXPECT_NEAR(v.bend[k], want.bend, 2e-5) << "case " << c;
    }
}

TEST(VortexSpine, APointOnItsNeighbourTakesNoBend) {
    SuckVortex v;
    v.spine[3] = {1, 2, 3};
    v.spine[4] = {1, 2, 3};
    v.bend[4] = 0.5f;
    const VortexVec n = vortex_spine_step(v, 4, {1.7f, 0, 0});
    EXPECT_FLOAT_EQ(v.bend[4], 0.0f);  // clamped to |J| = 0
    EXPECT_EQ(n, (VortexVec{0, 0, 0}));
    EXPECT_EQ(v.spine[4], (VortexVec{1, 2, 3}));
    // The whole vortex stays finite on the steps after it.
    VortexRig rig(false);
    ServicesContext ctx = rig.ctx();
    v.reset = 0;
    for (int t = 0; t < 5; ++t) vortex_step(v, ctx, kAlongX, {1, 2, 3}, 1, 0, static_cast<uint64_t>(t));
    for (float b : v.bend) EXPECT_TRUE(std::isfinite(b));
    for (const auto& p : v.spine)
        for (float x : p) EXPECT_TRUE(std::isfinite(x));
}

TEST(VortexSpine, ResetLaysTheSpineAlongTheAim) {
    VortexRig rig(false);
    ServicesContext ctx = rig.ctx();
    SuckVortex v = vortex_clear();
    v.particles[3].live = 1;
    vortex_step(v, ctx, {VortexVec{0, 2, 0}, VortexVec{1, 0, 0}, VortexVec{0, 0, 1}}, {5, 5, 5}, 1, 0, 9);
    EXPECT_EQ(v.reset, 0);
    EXPECT_EQ(v.clear_particles, 0);
    EXPECT_EQ(v.particles[3].live, 0u);
    EXPECT_EQ(v.spine[0], (VortexVec{5, 5, 5}));
    EXPECT_NEAR(v.spine[1][1], 6.7f, 0.05f);  // the first step wobbles by at most 0.1
    EXPECT_EQ(v.valid, 1u);
    EXPECT_EQ(v.frame, 9u);
    EXPECT_FLOAT_EQ(v.spin, 0.1f);
    EXPECT_FLOAT_EQ(v.speed, 0.006f);
}

// ---- Ring lights ---------------------------------------------------------------

TEST(VortexLights, GrowFromTheMuzzleWithALagOf32) {
    VortexRig rig(false);
    ServicesContext ctx = rig.ctx();
    SuckVortex v;
    for (int t = 0; t < 3; ++t) vortex_step(v, ctx, kAlongX, {0, 0, 50}, 1, 0, 1);
    EXPECT_EQ(v.ring_light[0], 12);
    EXPECT_EQ(v.ring_light[1], 12 - 32);
    EXPECT_EQ(v.ring_light[9], 12 - 288);
}

TEST(VortexLights, AWallAtFiveUnitsFadesTheFarRings) {
    VortexRig rig(false, true);
    ServicesContext ctx = rig.ctx();
    SuckVortex v;
    v.reset = 0;
    v.ring_light = {200, 150, 100, 70, 64, 3, 2, 1, 0, -5};
    // From x 115 toward the wall across lane 1 at x 120, above the upper floor.
    vortex_step(v, ctx, kAlongX, {115, 102, 12}, 1, 0, 1);
    EXPECT_EQ(v.ring_light, (std::array<int16_t, 10>{124, 92, 60, 60, 60, 0, 0, 0, 0, 0}));
    vortex_step(v, ctx, kAlongX, {115, 102, 12}, 1, 0, 2);
    EXPECT_EQ(v.ring_light, (std::array<int16_t, 10>{120, 88, 56, 56, 56, 0, 0, 0, 0, 0}));
}

// ---- Draws ---------------------------------------------------------------------

// Steps of one vortex step (no reset, no wobble turn) with `free_records`
// records free; the reach query lights ring k at `front` + 4 - 32k.
int vortex_draws(bool with_particles, size_t free_records, int16_t front) {
    VortexRig rig(with_particles);
    ServicesContext ctx = rig.ctx();
    SuckVortex v;
    v.reset = 0;
    v.clear_particles = 0;
    for (size_t i = free_records; i < kVortexParticles; ++i) {
        v.particles[i].live = 1;
        v.particles[i].segment = 5;
        v.particles[i].particle = i;
    }
    v.ring_light[0] = front;
    const uint32_t before = rig.seed;
    vortex_step(v, ctx, kAlongX, {0, 0, 50}, 1, 0, 3);
    return steps_between(before, rig.seed);
}

struct DrawCase {
    const char* name;
    size_t free_records;
    int16_t front;
    int steps;  // 9 per feeder, 9 per tube particle
};

TEST(VortexDraws, TubeParticlesAndFeedersOfOneStep) {
    const DrawCase cases[] = {
        {"no ring beyond 0 full", 200, 90, 0},
        {"no free record", 0, 200, 0},
        {"one free record", 1, 200, 9 + 9},
        {"two free records", 2, 200, 18 + 18},
        {"three free records", 3, 200, 18 + 27},
        {"four free records", 4, 200, 18 + 36},
        {"five free records", 5, 200, 18 + 45},
        {"all free: five and two", 200, 200, 18 + 45},
        {"only ring 1 full", 200, 100, 18 + 45},
    };
    for (const DrawCase& c : cases) {
        EXPECT_EQ(vortex_draws(false, c.free_records, c.front), c.steps) << c.name;
        EXPECT_EQ(vortex_draws(true, c.free_records, c.front), c.steps) << c.name << " (with particles)";
    }
}

TEST(VortexDraws, AResetAndAWobbleTurnDrawOnceEach) {
    VortexRig rig(false);
    ServicesContext ctx = rig.ctx();
    SuckVortex v;
    uint32_t before = rig.seed;
    vortex_step(v, ctx, kAlongX, {0, 0, 50}, 1, 0, 0);
    EXPECT_EQ(steps_between(before, rig.seed), 1);  // the reset's angle
    for (int t = 1; t < 59; ++t) vortex_step(v, ctx, kAlongX, {0, 0, 50}, 1, 0, 0);
    before = rig.seed;
    const VortexVec target = v.wobble_target;
    vortex_step(v, ctx, kAlongX, {0, 0, 50}, 1, 0, 0);  // the 60th: a new target
    EXPECT_EQ(v.wobble_clock, 0);
    EXPECT_EQ(v.wobble, target);
    EXPECT_GE(steps_between(before, rig.seed), 1);
}

TEST(VortexFeed, SpawnsWriteTheirRecordsAndPoolFields) {
    VortexRig rig(true);
    ServicesContext ctx = rig.ctx();
    SuckVortex v;
    v.reset = 0;
    v.ring_light[0] = 64 + 96 + 28;  // rings 0..3 full after the reach query
    vortex_step(v, ctx, kAlongX, {0, 0, 50}, 1, 0, 3);
    size_t live = 0;
    for (const VortexParticle& r : v.particles) {
        if (r.live == 0) continue;
        ++live;
        EXPECT_EQ(r.segment, 4);  // the farthest full ring
        EXPECT_LT(r.ring_point, 20);
        EXPECT_GE(r.twist_speed, 0.1f);
        EXPECT_LT(r.twist_speed, 0.8f);
        EXPECT_GE(r.speed, 0.1f);
        EXPECT_LT(r.speed, 0.4f);
        const Particle& p = rig.particles->particles[r.particle];
        EXPECT_EQ(p.type(), 23);
        EXPECT_EQ(p.u16(10), 200);
        EXPECT_EQ(p.u8(36), 2);
        EXPECT_EQ(p.u16(42), 0xc87f);
        EXPECT_EQ(p.colour(), 0x7f404040u);
    }
    EXPECT_EQ(live, 5u);
    EXPECT_EQ(rig.particles->live_count, 7);  // and two feeders
    // The feeders start between ring 0 and ring 4 and drift out of the tube
    // at 0.01 and up at 0.02.
    int feeders = 0;
    for (const Particle& p : rig.particles->particles) {
        if (p.is_free() || p.u32(32) != 0x404040u) continue;
        ++feeders;
        const float x = p.f32(16).to_host();
        EXPECT_GE(x, 0.2f * 1.7f * 4 - 0.3f);
        EXPECT_LT(x, 1.7f * 4 + 0.3f);
        const float vx = p.f32(48).to_host(), vy = p.f32(52).to_host(), vz = p.f32(56).to_host();
        EXPECT_NEAR(std::sqrt(vx * vx + vy * vy + (vz - 0.02f) * (vz - 0.02f)), 0.01f, 1e-4f);
    }
    EXPECT_EQ(feeders, 2);
}

// The first feeder's draws replayed from the seed: a step s, the place
// between the rings (0.2 .. 1.0), the life (60000 .. 180000, the particle's
// size), a step s2 whose bits give the spin of 1 to 5.
TEST(VortexFeed, TheFirstFeederTakesItsLifeAndSpinFromTheDraws) {
    VortexRig rig(true);
    ServicesContext ctx = rig.ctx();
    ASSERT_EQ(rig.particles->time_scale.to_host(), 1.0f);
    SuckVortex v;
    v.reset = 0;
    v.ring_light[0] = 64 + 96 + 28;
    uint32_t replay = rig.seed;
    rand_next(replay);
    ps2_rand_float(replay, Ps2Float::from_host(0.2f), Ps2Float::from_host(1.0f));
    const float life = ps2_rand_float(replay, Ps2Float::from_host(60000.0f), Ps2Float::from_host(180000.0f)).to_host();
    const int spin = static_cast<int>(((rand_next(replay) >> 16) & 0x7fffu) % 5 + 1);
    vortex_step(v, ctx, kAlongX, {0, 0, 50}, 1, 0, 3);
    int matched = 0;
    for (const Particle& p : rig.particles->particles) {
        if (p.is_free() || p.u32(32) != 0x404040u || p.f32(12).to_host() != life) continue;
        ++matched;
        EXPECT_EQ(std::abs(p.i16(40)), spin);
    }
    EXPECT_EQ(matched, 1);
}

TEST(VortexFeed, AParticlePastTheFirstSegmentIsFreedAtTheMuzzle) {
    VortexRig rig(true);
    ServicesContext ctx = rig.ctx();
    SuckVortex v;
    vortex_step(v, ctx, kAlongX, {0, 0, 50}, 1, 0, 0);  // lay the spine
    const auto [ok, slot] = vortex_spawn_particle(ctx, 1.0f, 1000.0f, v.spine[1], 6, {}, 0x7f404040u);
    ASSERT_TRUE(ok);
    VortexParticle& r = v.particles[0];
    r = {1, slot, 1.6f, 0, 0.2f, 0.3f, 1, 0};
    v.ring_light = {};
    v.ring_light[0] = -1000;  // no spawns on the next step
    vortex_step(v, ctx, kAlongX, {0, 0, 50}, 1, 0, 1);
    EXPECT_EQ(r.live, 0u);
    EXPECT_EQ(rig.particles->vortex_free_count, 1u);
    EXPECT_EQ(rig.particles->live_count, 0);
}

TEST(VortexFeed, ASegmentChangeKeepsTheRestOfTheDistance) {
    VortexRig rig(true);
    ServicesContext ctx = rig.ctx();
    SuckVortex v;
    vortex_step(v, ctx, kAlongX, {0, 0, 50}, 1, 0, 0);
    const auto [ok, slot] = vortex_spawn_particle(ctx, 1.0f, 1000.0f, v.spine[3], 6, {}, 0x7f404040u);
    ASSERT_TRUE(ok);
    VortexParticle& r = v.particles[0];
    r = {1, slot, 1.5f, 0.9f, 0.2f, 0.3f, 3, 0};
    v.ring_light[0] = -1000;
    vortex_step(v, ctx, kAlongX, {0, 0, 50}, 1, 0, 1);
    EXPECT_EQ(r.segment, 2);
    const float len = std::sqrt(std::pow(v.spine[3][0] - v.spine[2][0], 2.0f) +
                                std::pow(v.spine[3][1] - v.spine[2][1], 2.0f) +
                                std::pow(v.spine[3][2] - v.spine[2][2], 2.0f));
    EXPECT_NEAR(r.along, 1.8f - len, 0.05f);
    EXPECT_NEAR(r.twist, 0.1f, 1e-5f);  // 0.9 + 0.2 passed 1
    EXPECT_EQ(r.ring_point, 19);
    EXPECT_EQ(rig.particles->particles[slot].u16(10), 100);
    // On the tube between rings 2 and 1 at t = along / length, between ring
    // points 19 and 18 by the twist it had before the step (0.9).
    const float t = r.along / len;
    const auto lerp = [](const VortexVec& a, const VortexVec& b, float f) {
        return VortexVec{a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
    };
    const auto sub = [](const VortexVec& a, const VortexVec& b) {
        return VortexVec{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    };
    const auto offset = [&](size_t m) { return lerp(sub(v.rings[2][m], v.spine[2]), sub(v.rings[1][m], v.spine[1]), t); };
    const VortexVec centre = lerp(v.spine[2], v.spine[1], t);
    const VortexVec ring = lerp(offset(19), offset(18), 0.9f);
    const Particle& p = rig.particles->particles[slot];
    EXPECT_NEAR(p.f32(16).to_host(), centre[0] + ring[0], 1e-4f);
    EXPECT_NEAR(p.f32(20).to_host(), centre[1] + ring[1], 1e-4f);
    EXPECT_NEAR(p.f32(24).to_host(), centre[2] + ring[2], 1e-4f);
}

// ---- Decay and release ---------------------------------------------------------

TEST(VortexIdle, DimsTheRingsAndTurnsThePhases) {
    SuckVortex v;
    v.ring_light = {70, 64, 30, 2, 0, -3, 0, 0, 0, 0};
    v.scroll_b = 6.999f;
    v.scroll_a = 6.9995f;
    EXPECT_EQ(vortex_idle(v, 11), 64);
    EXPECT_EQ(v.ring_light, (std::array<int16_t, 10>{60, 60, 26, -2, -4, -7, -4, -4, -4, -4}));
    EXPECT_EQ(v.valid, 1u);
    EXPECT_EQ(v.frame, 11u);
    EXPECT_FLOAT_EQ(v.ring_phase[1], 6.999f);
    EXPECT_NEAR(v.ring_phase[2], 6.999f + 0.006f - 7.0f, 1e-5f);
    EXPECT_NEAR(v.ring_phase[9], 6.999f + 8 * 0.006f - 7.0f, 1e-5f);
    EXPECT_NEAR(v.scroll_b, v.ring_phase[9] + 0.006f, 1e-6f);
    EXPECT_NEAR(v.scroll_a, 6.9995f + 0.001f - 7.0f, 1e-5f);
    EXPECT_FLOAT_EQ(v.scroll_a_prev, 6.9995f);
}

TEST(VortexIdle, ADarkVortexIsLeftAlone) {
    SuckVortex v;
    v.ring_light[1] = 40;
    v.scroll_a = 2.0f;
    const SuckVortex before = v;
    EXPECT_EQ(vortex_idle(v, 11), 0);
    EXPECT_EQ(v, before);
}

TEST(VortexRelease, ThrowsTheParticlesOffAndMarksTheRebuild) {
    VortexRig rig(true);
    ServicesContext ctx = rig.ctx();
    SuckVortex v;
    vortex_step(v, ctx, kAlongX, {0, 0, 50}, 1, 0, 0);
    const auto [ok, slot] = vortex_spawn_particle(ctx, 1.0f, 1000.0f, {4.0f, 0.5f, 50.0f}, 6, {}, 0x7f404040u);
    ASSERT_TRUE(ok);
    v.particles[0] = {1, slot, 0.85f, 0, 0.2f, 0.3f, 3, 0};
    v.ring_light[0] = 20;
    vortex_release(v, ctx, 4);
    EXPECT_EQ(v.particles[0].live, 0u);
    EXPECT_EQ(v.reset, 1);
    EXPECT_EQ(v.clear_particles, 1);
    EXPECT_FLOAT_EQ(v.speed, 0.003f);
    EXPECT_EQ(v.frame, 4u);
    const Particle& p = rig.particles->particles[slot];
    EXPECT_EQ(p.u16(10), 70);
    // Along the segment toward the muzzle (0.1 of it) and outward from the axis.
    EXPECT_LT(p.f32(48).to_host(), -0.09f);
    EXPECT_GT(p.f32(52).to_host(), 0.02f);
    // A record past the last segment is thrown along the last one.
    const auto [ok2, slot2] = vortex_spawn_particle(ctx, 1.0f, 1000.0f, {14.0f, 0.5f, 50.0f}, 6, {}, 0x7f404040u);
    ASSERT_TRUE(ok2);
    v.reset = 0;
    v.particles[1] = {1, slot2, 0.0f, 0, 0.2f, 0.3f, 12, 0};
    vortex_release(v, ctx, 5);
    const Particle& q = rig.particles->particles[slot2];
    EXPECT_LT(q.f32(48).to_host(), -0.09f);
    EXPECT_EQ(q.u16(10), 70);
}

}  // namespace
}  // namespace qz::game::test
