// The flame jet: the free length from the segment query (a free jet, one
// stopped by the floor, one blocked at the nozzle), the steps of the random
// sequence with and without a particle system and with a full pool, the
// handles kept on every fourth frame, the smoke countdown, and the tracker
// dropping handles of flames that are gone.
#include "qz-game/src/moby_update/services/flame_jet.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include <string>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::Ps2Float;
using formats::Ps2Vec;

// The block starts at a non-zero offset, so code that ignored the offset and wrote at the start of
// the pvars would be noticed.
constexpr uint64_t kUnit = 1, kBlock = 40;

using formats::test::f;
Ps2Vec v3(float x, float y, float z) { return {f(x), f(y), f(z), {}}; }

// A creature rig with a floor, a particle system and one moby that owns a flame jet block. The
// block holds seven 32-bit particle handles at offsets 0 to 24, then the 16-bit smoke countdown at
// 28. The accessors go through the pvars, so the tests see the same bytes as the code under test.
struct Jet : test::CreatureRig {
    ParticleSystem ps;
    explicit Jet(bool particles = true) : CreatureRig(2) {
        // The pvars end exactly where the block ends and start zeroed: no handles kept, and a
        // smoke countdown that fires on the first emit.
        moby(kUnit).pvars.assign(kBlock + flame_jet_field::kSize, 0);
        test::LevelBuilder b;
        b.floor(2, 3, 2, 3, 8);  // a floor at z = 8 around (10, 10)
        level.world->level = b.build();
        run.routines.neighbours = &run.neighbours;
        run.neighbours.log = &run.log;
        // With a null particle system the jet still runs and draws, which the step counts check.
        run.install(ctx, particles ? &ps : nullptr);
        // The frame is a multiple of four, so the first emit of a fresh rig keeps the handle of
        // its third flame.
        ctx.frame = 8;
    }
    uint32_t handle(uint32_t i) { return pvar_read_u32(ctx.table, kUnit, kBlock + 4 * i); }
    void set_handle(uint32_t i, uint32_t h) { pvar_write_u32(ctx.table, kUnit, kBlock + 4 * i, h); }
    int16_t smoke() { return static_cast<int16_t>(pvar_read_u16(ctx.table, kUnit, kBlock + 28)); }
    void set_smoke(int16_t c) { pvar_write_u16(ctx.table, kUnit, kBlock + 28, static_cast<uint16_t>(c)); }
    // Runs one frame of the jet and returns the number of random steps it took.
    uint32_t emit(float reach, const Ps2Vec& nozzle, const Ps2Vec& direction) {
        const uint32_t before = ctx.seed;
        flame_jet_emit(ctx, kUnit, kBlock, f(reach), nozzle, direction);
        return test::lcg_steps(before, ctx.seed);
    }
    // Flames and smoke are recorded in one list, so the smoke has to be filtered out by type.
    std::vector<test::RecordingParticles::JetSpawn> flames() const {
        std::vector<test::RecordingParticles::JetSpawn> out;
        for (const auto& s : run.particles.jet)
            if (s.type == kFlameParticleType) out.push_back(s);
        return out;
    }
};

// Squares and sums in double so that the small jitters measured here lose no precision before the
// square root.
float len(const Ps2Vec& v) {
    const double x = v.x.to_host(), y = v.y.to_host(), z = v.z.to_host();
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

// Checks the shape of one emit in a fresh rig: how long, how fast and how many flames, and how far
// each may stray from the jet.
TEST(FlameJetEmit, FreeLengthSpeedCountAndStrongFlames) {
    struct Case {
        const char* what;
        float reach;
        Ps2Vec nozzle, direction;
        float u, speed;
        size_t count, strong;
        uint32_t steps;  // 4 per flame, 5 or 6 for its parameters, 6 for the smoke
    };
    // The free length is the distance to the hit less 0.75: from z = 10 to the floor at 8 that is
    // 2 - 0.75 = 1.25, and the speed is then sqrt(0.02666667 * 1.25), about 0.183.
    const float sqrt_ = std::sqrt(0.02666667f * 1.25f);
    // A free length of 4 or more gives four flames, two of them strong; a shorter one gives three
    // with one strong. A strong flame takes 5 parameter draws and a weak one 6, hence 2 * 5 + 2 *
    // 6 = 22 and 5 + 2 * 6 = 17. At 8.5 the floor is only 0.5 away, so the length and speed are 0,
    // yet three flames are still emitted.
    const Case cases[] = {
        {"a free jet of reach 10", 10, v3(10, 10, 30), v3(0, 0, 2), 10, 0.26666668f, 4, 2, 16 + 22 + 6},
        {"stopped by the floor 2 below", 3, v3(10, 10, 10), v3(0, 0, -1), 1.25f, sqrt_, 3, 1, 12 + 17 + 6},
        {"blocked within 0.75 of the nozzle", 3, v3(10, 10, 8.5f), v3(0, 0, -1), 0, 0, 3, 1, 12 + 17 + 6},
        {"a zero direction", 5, v3(10, 10, 30), v3(0, 0, 0), 5, 0, 4, 2, 16 + 22 + 6},
    };
    for (const Case& c : cases) {
        Jet j;
        EXPECT_EQ(j.emit(c.reach, c.nozzle, c.direction), c.steps) << c.what;
        const auto flames = j.flames();
        ASSERT_EQ(flames.size(), c.count) << c.what;
        // The less of its reach the jet can use, the wider it scatters: a free jet gives (3 - 2) /
        // 60, about 0.017, and a blocked one 3 / 60 = 0.05.
        const float spread = (3 - (c.u / c.reach) * 2) / 60;
        for (size_t i = 0; i < flames.size(); ++i) {
            EXPECT_NEAR(flames[i].reach.to_host(), c.u, 1e-4f) << c.what;
            EXPECT_EQ(flames[i].strong, i < c.strong) << c.what << " " << i;
            // The velocity is the base velocity along the jet plus a jitter
            // shorter than the spread.
            Ps2Vec base = c.direction;
            const float l = len(base);
            // Each direction in this table is vertical or zero, so the base velocity has only a z
            // part.
            const float bz = l == 0 ? 0 : base.z.to_host() / l * c.speed;
            const Ps2Vec jitter = v3(flames[i].velocity.x.to_host(), flames[i].velocity.y.to_host(),
                                     flames[i].velocity.z.to_host() - bz);
            EXPECT_LT(len(jitter), spread + 1e-5f) << c.what << " " << i;
            // The flame starts between the nozzle and one base velocity on.
            const float dz = flames[i].position.z.to_host() - c.nozzle.z.to_host();
            EXPECT_LE(std::fabs(dz), std::fabs(bz) + 1e-6f) << c.what;
            EXPECT_EQ(flames[i].position.x, c.nozzle.x);
        }
        EXPECT_EQ(j.game().particle_types.counts[kFlameParticleType], c.count);
        // The countdown starts at 0, so the one emit of each case also makes one smoke particle.
        EXPECT_EQ(j.game().particle_types.counts[kSmokeParticleType], 1u);
        EXPECT_EQ(j.game().particle_types.failed, 0u);
    }
}

// Each flame and the smoke against a plain model of the draws: the jitter of
// the spread, the start along the base velocity, the flame's parameters; then
// the smoke's countdown, drift, share of the velocity and value.
TEST(FlameJetEmit, FlamesAndSmokeFollowTheirDraws) {
    struct Case {
        const char* what;
        float reach;
        Ps2Vec nozzle, direction;
        float u;
    };
    // The last case ends at 0.75 + 1.245 = 1.995, just before the floor 2 below, so the whole
    // reach stays free. The slanted one has length 3 and moves on all three axes, which the
    // vertical cases cannot check.
    const Case cases[] = {
        {"a free jet, slanted", 10, v3(10, 10, 30), v3(1, -2, 2), 10},
        {"stopped by the floor 2 below", 3, v3(10, 10, 10), v3(0, 0, -1), 1.25f},
        {"ending just short of the floor", 1.245f, v3(10, 10, 10), v3(0, 0, -1), 1.245f},
    };
    for (const Case& c : cases) {
        Jet j;
        // A factor of 2 shows that the smoke countdown is scaled by the frame time: a draw of 10
        // to 30 becomes about 20 to 60.
        j.ctx.game.frame_time_factor = f(2.0f);
        uint32_t seed = j.ctx.seed;
        j.emit(c.reach, c.nozzle, c.direction);
        const auto flames = j.flames();
        const float dx = c.direction.x.to_host(), dy = c.direction.y.to_host(), dz = c.direction.z.to_host();
        // The results are compared exactly, so the squares are added in this order, z last to be
        // joined, to get the same rounding.
        const float dl = std::sqrt(dz * dz + (dy * dy + dx * dx));
        // The smallest of three limits wins. The square root reaches the fixed cap at a free
        // length of about 2.67, so the length 10 runs at 0.26666668 and 1.25 at about 0.183.
        const float speed = std::fmin(std::fmin(c.u, std::sqrt(0.02666667f * c.u)), 0.26666668f);
        // The reach vector is (0.75 + reach) along the direction; its length
        // is what the speed is scaled against.
        const float rk = (0.75f + c.reach) / dl;
        const float rx = dx * rk, ry = dy * rk, rz = dz * rk;
        const float rl = std::sqrt(rz * rz + (ry * ry + rx * rx));
        const float vk = speed / rl;
        const float vx = rx * vk, vy = ry * vk, vz = rz * vk;
        // The spread is taken from the recorded reach and not from the table's length, because the
        // query may differ from it slightly and the jitter below must match exactly.
        const float spread = f((3.0f - (flames.empty() ? 0 : flames[0].reach.to_host() / c.reach) * 2.0f) *
                               (1.0f / 60.0f)).to_host();
        const size_t count = c.u < 4 ? 3 : 4;
        ASSERT_EQ(flames.size(), count) << c.what;
        for (size_t i = 0; i < count; ++i) {
            EXPECT_NEAR(flames[i].reach.to_host(), c.u, 1e-4f) << c.what;
            Ps2Vec jitter{};
            // Each flame draws its jitter, then its start along the base velocity, then its
            // parameters. The flames share one sequence, so a wrong order in one would also spoil
            // those after it.
            ps2_rand_direction(seed, Ps2Float{}, f(spread), jitter);
            const float along = ps2_rand_float(seed, Ps2Float{}, f(1.0f)).to_host();
            FlameParams params;
            // The strong flames come first: one of three for a short jet, two of four for a long
            // one.
            random_flame_params(params, seed, i < (c.u < 4 ? 1u : 2u) ? 1u : 0u);
            const std::string at = std::string(c.what) + " " + std::to_string(i);
            EXPECT_EQ(flames[i].velocity, (Ps2Vec{f(vx + jitter.x.to_host()), f(vy + jitter.y.to_host()),
                                                 f(vz + jitter.z.to_host()), {}}))
                << at;
            EXPECT_EQ(flames[i].position,
                      (Ps2Vec{f(c.nozzle.x.to_host() + vx * along), f(c.nozzle.y.to_host() + vy * along),
                              f(c.nozzle.z.to_host() + vz * along), c.nozzle.w}))
                << at;
        }
        const Ps2Float wait = ps2_rand_float(seed, f(10), f(30));
        // The scaled wait is cut to a whole number: a draw of 15.7 gives 31.4 and is stored as 31.
        EXPECT_EQ(j.smoke(), int16_t(formats::ps2_mul(wait, f(2.0f)).to_host())) << c.what;
        Ps2Vec drift{};
        ps2_rand_direction(seed, Ps2Float{}, f(1.0f / 30.0f), drift);
        const float share = ps2_rand_float(seed, f(0.5f), f(0.1f)).to_host();
        const Ps2Float value = ps2_rand_float(seed, f(5000), f(30000));
        ASSERT_EQ(j.run.particles.jet.back().type, 25) << c.what;
        // The smoke is spawned after the flames, so it is the last entry of the list.
        const auto& smoke = j.run.particles.jet.back();
        EXPECT_EQ(smoke.velocity, (Ps2Vec{f(drift.x.to_host() + vx * share), f(drift.y.to_host() + vy * share),
                                          f(drift.z.to_host() + vz * share), {}}))
            << c.what;
        EXPECT_EQ(smoke.position, c.nozzle) << c.what;
        EXPECT_EQ(smoke.value, value) << c.what;
        EXPECT_EQ(j.ctx.seed, seed) << c.what;
    }
}

// Separates the draws that are always made from those that depend on a successful spawn, and
// covers both sides of the smoke countdown.
TEST(FlameJetEmit, StepsWithoutParticlesAndWithAFullPool) {
    struct Case {
        const char* what;
        bool particles;
        bool full;
        int16_t smoke;
        uint32_t steps;
        uint64_t failed;
    };
    // Three flames take 3 * 4 = 12 draws for jitter and start even when refused. A full pool skips
    // their 17 parameter draws, and the smoke makes 5 draws instead of 6 because its value is left
    // out. The failures are then the three flames plus the smoke, or just the flames while the
    // countdown runs.
    const Case cases[] = {
        {"no particle system: the parameters and the smoke value still drawn", false, false, 0, 12 + 17 + 6, 0},
        {"a full pool: no parameters, no smoke value", true, true, 0, 12 + 5, 4},
        {"a countdown of 1 fires the smoke", true, false, 1, 12 + 17 + 6, 0},
        {"a countdown of 2 only counts down", true, false, 2, 12 + 17, 0},
        {"full pool, countdown running", true, true, 9, 12, 3},
    };
    for (const Case& c : cases) {
        Jet j(c.particles);
        // Moving the first free index to the end makes the pool look full without filling it.
        if (c.full) j.ps.first_free = static_cast<int32_t>(kParticlePoolSize);
        j.set_smoke(c.smoke);
        EXPECT_EQ(j.emit(3, v3(10, 10, 10), v3(0, 0, -1)), c.steps) << c.what;
        EXPECT_EQ(j.game().particle_types.failed, c.failed) << c.what;
        // The type counter counts attempts: it reads 3 even when the pool refused all of them.
        EXPECT_EQ(j.game().particle_types.counts[kFlameParticleType], 3u) << c.what;
        EXPECT_TRUE(j.run.particles.jet.empty() || !c.full) << c.what;
        // A countdown above 1 loses one per emit. At 0 or 1 the smoke fires and a new wait of 10
        // up to 30 is drawn.
        if (c.smoke > 1) {
            EXPECT_EQ(j.smoke(), c.smoke - 1) << c.what;
            EXPECT_EQ(j.game().particle_types.counts.count(kSmokeParticleType), 0u) << c.what;
        } else {
            EXPECT_GE(j.smoke(), 10) << c.what;
            EXPECT_LT(j.smoke(), 30) << c.what;
        }
    }
}

TEST(FlameJetEmit, TheThirdFlameIsKeptOnEveryFourthFrame) {
    Jet j;
    // A handle is the pool index plus one, which leaves 0 to mean empty, so the third flame in
    // slot 2 becomes handle 3. The smoke fires here and sets a wait of at least 10, so it stays
    // silent in the four emits that follow.
    j.emit(3, v3(10, 10, 10), v3(0, 0, -1));  // pool slots 0..2, the smoke 3
    EXPECT_EQ(j.handle(0), 3u);
    j.ctx.frame = 9;
    j.emit(3, v3(10, 10, 10), v3(0, 0, -1));  // 4..6, not kept; the smoke counts down
    EXPECT_EQ(j.handle(1), 0u);
    j.ctx.frame = 12;
    j.emit(3, v3(10, 10, 10), v3(0, 0, -1));  // 7..9
    EXPECT_EQ(j.handle(1), 10u) << "the first empty handle";
    for (uint32_t i = 0; i < 7; ++i) j.set_handle(i, 100 + i);
    j.ctx.frame = 16;
    j.emit(3, v3(10, 10, 10), v3(0, 0, -1));
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(j.handle(i), 100 + i) << "all taken: not kept";
    j.ctx.frame = 20;
    j.run.particles.full = true;  // the spawn refuses although the pool counter has room
    j.set_handle(4, 0);
    j.emit(3, v3(10, 10, 10), v3(0, 0, -1));
    EXPECT_EQ(j.handle(4), 0u) << "a refused flame is not kept";
    EXPECT_EQ(j.game().particle_types.failed, 3u) << "three flames refused, the smoke still counting down";
}

TEST(FlameJetTrack, DropsGoneRemovedAndBurntOutFlames) {
    Jet j;
    // Writes just the particle fields the tracker case needs. The handle of a particle is its
    // index here plus one.
    auto flame = [&](uint32_t index, uint8_t type, uint8_t flags, int16_t remaining) {
        Particle& r = j.ps.particles[index];
        r.set_u8(0, type);
        r.set_flags(flags);
        r.set_frames(remaining);
        r.set_f32(12, f(210000.0f * 4));
        r.set_vec4(16, v3(10, 10, 9));
    };
    flame(0, 12, 0, 10);     // handle 1: stays
    flame(1, 12, 0x80, 10);  // handle 2: being removed
    flame(2, 5, 0, 10);      // handle 3: another type
    flame(3, 12, 0, 4);      // handle 4: queried, then dropped
    // The last three entries are an empty handle and two numbers that match no flame set up above;
    // those two must be cleared as well.
    const uint32_t handles[7] = {1, 2, 3, 4, 0, 5000, 0xFFFFFFFFu};
    for (uint32_t i = 0; i < 7; ++i) j.set_handle(i, handles[i]);
    flame_jet_track(j.ctx, kUnit, kBlock, std::nullopt);
    const uint32_t want[7] = {1, 0, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(j.handle(i), want[i]) << i;
    // Handles 1 and 4 each make a query: the flame with 4 frames left still acts once before its
    // handle is dropped.
    EXPECT_EQ(j.log().count("mobys_sphere"), 2u) << "the two live flames query the mobys around them";

    Jet none(false);
    for (uint32_t i = 0; i < 7; ++i) none.set_handle(i, handles[i]);
    flame_jet_track(none.ctx, kUnit, kBlock, std::nullopt);
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(none.handle(i), 0u) << "without particles every handle goes";
}

TEST(FlameJetReset, ClearsHandlesAndCountdown) {
    Jet j;
    for (uint32_t i = 0; i < 7; ++i) j.set_handle(i, i + 1);
    j.set_smoke(17);
    // The pvars ended with the block, so this byte is the first one after it and would show a
    // reset that clears too much.
    j.moby(kUnit).pvars.push_back(0x5a);
    flame_jet_reset(j.ctx, kUnit, kBlock);
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(j.handle(i), 0u);
    EXPECT_EQ(j.smoke(), 0);
    EXPECT_EQ(j.moby(kUnit).pvars.back(), 0x5a) << "bytes past the block stay";
}

}  // namespace
}  // namespace qz::game
