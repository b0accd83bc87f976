// The particle routines of class code: the draws of each routine (with and
// without a particle system), the thinning under load and the counters.
#include "qz-game/src/moby_update/creature/effects.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/particles/ground_marks.hpp"
#include "qz-game/src/particles/world_ground_probe.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/ground_probe_fakes.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using namespace creature_host;
using creature_host::f;
using creature_host::vec;

struct Fx : test::CreatureRig {
    // The rig starts with a particle system attached; a test that needs the other path sets
    // ctx.particles to null itself. Only the address of pool is taken here, and pool lives as long
    // as the rig.
    Fx() : CreatureRig(2) { ctx.particles = &pool; }
    ParticleSystem pool;
    // A type that was never spawned has no entry and counts as 0. The lookup uses find so that
    // asking for a count does not add an entry to the map under test.
    uint64_t count(uint8_t type) {
        const auto& c = game().particle_types.counts;
        const auto it = c.find(type);
        return it == c.end() ? 0 : it->second;
    }
};

TEST(RandomSparkParams, SixDrawsWithinTheirRanges) {
    for (uint32_t start : {1u, 77u, 0xDEADBEEFu, 123456789u}) {
        uint32_t seed = start;
        SparkParams p;
        random_spark_params(p, seed);
        EXPECT_EQ(test::lcg_steps(start, seed), 6u);
        EXPECT_GE(f(p.size), 0.75f);
        EXPECT_LT(f(p.size), 1.25f);
        // The remainder by 21 gives 0 to 20 and so a shade of -10 to 10, both ends included; the
        // life is 70 to 140 in the same way. The float ranges leave out their upper end, hence
        // EXPECT_LT for the size.
        EXPECT_GE(p.shade, -10);
        EXPECT_LE(p.shade, 10);
        EXPECT_GE(p.life, 70);
        EXPECT_LE(p.life, 140);
        EXPECT_GE(f(p.turn), 0.029088823f);
        EXPECT_GE(f(p.rate), 0.008333334f);
        // The second and third draws are plain steps.
        uint32_t model = start;
        // This step stands for the size draw, whose value is not needed here. One float draw is
        // one step, so the next two results are those of the shade and the life.
        rand_next(model);
        EXPECT_EQ(p.shade, static_cast<int32_t>(((rand_next(model) >> 16) & 0x7FFF) % 21) - 10);
        EXPECT_EQ(p.life, static_cast<int32_t>(((rand_next(model) >> 16) & 0x7FFF) % 71) + 70);
    }
}

// Every field against a replay of the six draws, in the record's order.
TEST(RandomSparkParams, EachFieldFromItsOwnDraw) {
    for (uint32_t start : {1u, 77u, 0xDEADBEEFu, 123456789u, 5u, 0x7FFFu}) {
        uint32_t seed = start;
        SparkParams p;
        random_spark_params(p, seed);
        uint32_t model = start;
        const Ps2Float size = ps2_rand_float(model, w(0.75f), w(1.25f));
        // The integer fields use the 15 bits from bit 16 upwards. A field of 25 gives 25 % 21 - 10
        // = -6 as the shade, and a field of 100 gives 100 % 71 + 70 = 99 as the life.
        const int32_t shade = static_cast<int32_t>(rand_field15(rand_next(model)) % 21) - 10;
        const int32_t life = static_cast<int32_t>(rand_field15(rand_next(model)) % 71) + 70;
        const Ps2Float angle = ps2_rand_angle(model);
        const Ps2Float turn = ps2_rand_float(model, w(0.029088823f), w(0.11635529f));
        const Ps2Float rate = ps2_rand_float(model, w(0.008333334f), w(0.023333333f));
        // Equal seeds at the end show that the routine draws nothing beyond these six values,
        // which the field comparisons alone could not show.
        EXPECT_EQ(seed, model) << start;
        EXPECT_EQ(p.size, size) << start;
        EXPECT_EQ(p.shade, shade) << start;
        EXPECT_EQ(p.life, life) << start;
        EXPECT_EQ(p.angle, angle) << start;
        EXPECT_EQ(p.turn, turn) << start;
        EXPECT_EQ(p.rate, rate) << start;
    }
}

TEST(RandomFlameParams, EachFieldFromItsOwnDraw) {
    // Values 2 and 3 set the second bit as well. The model looks at the first bit alone, so these
    // two cases show that the second one changes neither the draws nor the fields.
    for (uint32_t flags : {0u, 1u, 2u, 3u}) {
        for (uint32_t start : {1u, 4242u, 0xDEADBEEFu, 99u, 0x12345u}) {
            uint32_t seed = start;
            FlameParams p;
            random_flame_params(p, seed, flags);
            const bool large = flags & 1;
            uint32_t model = start;
            const Ps2Float size = large ? ps2_rand_float(model, w(25.0f), w(35.0f)) : ps2_rand_float(model, w(20.0f), w(30.0f));
            const Ps2Float unit_a = ps2_rand_float(model, w(0.0f), w(1.0f));
            const Ps2Float unit_b = ps2_rand_float(model, w(0.0f), w(1.0f));
            // A large flame has variant 0 without a draw, so its tone and spin come one step
            // earlier in the random stream. Drawing and discarding a value here would change both
            // of them.
            const int32_t variant = large ? 0 : static_cast<int32_t>((rand_next(model) >> 16) & 7);
            // The remainder by 255 gives 0 to 254, so a tone of 255 cannot occur.
            const uint8_t tone = static_cast<uint8_t>(rand_field15(rand_next(model)) % 255);
            const Ps2Float spin = ps2_rand_signed(model, w(1.0f), w(4.0f));
            SCOPED_TRACE(testing::Message() << "flags " << flags << " seed " << start);
            EXPECT_EQ(seed, model);
            EXPECT_EQ(p.size, size);
            EXPECT_EQ(p.unit_a, unit_a);
            EXPECT_EQ(p.unit_b, unit_b);
            EXPECT_EQ(p.variant, variant);
            EXPECT_EQ(p.tone, tone);
            EXPECT_EQ(p.spin, spin);
        }
    }
}

TEST(RandomFlameParams, TheLargeFlameSkipsTheVariantDraw) {
    struct Case {
        uint32_t flags;
        uint32_t steps;
        float lo, hi;
    };
    for (const Case& c : {Case{1, 5, 25, 35}, Case{0, 6, 20, 30}}) {
        uint32_t seed = 4242;
        FlameParams p;
        random_flame_params(p, seed, c.flags);
        EXPECT_EQ(test::lcg_steps(4242, seed), c.steps);
        EXPECT_GE(f(p.size), c.lo);
        EXPECT_LT(f(p.size), c.hi);
        if (c.flags & 1) {
            EXPECT_EQ(p.variant, 0);
        }
        EXPECT_LT(p.tone, 255);
        EXPECT_GE(std::abs(f(p.spin)), 1.0f);
    }
}

TEST(SpawnLoadLimitedParticle, ThinnedByTheLoad) {
    Type16Request request;
    // Word 11 is the request's life, and it has to be nonzero for the routine to go on at all; the
    // check after the loops sends an empty request and expects neither a draw nor a count.
    request.words[11] = 20;
    // The thinning depends on single random results, so many starting seeds are tried to reach
    // both outcomes of each test at each load.
    for (uint32_t start = 1; start < 40; ++start) {
        struct Case {
            float load;
        };
        // The values 0.9 and 0.95 sit exactly on two limits and show that the comparisons are
        // strict: 0.9 is not thinned at all, and 0.95 meets the first test but not the second.
        for (const float load : {0.5f, 0.9f, 0.95f, 1.2f}) {
            Fx fx;
            // Without a particle system a spawn that is reached leaves two traces, one count and
            // one random step. Together they let the test see how far the routine came, though the
            // result is 0 in either case.
            fx.ctx.particles = nullptr;
            fx.ctx.seed = start;
            fx.game().load_factor = w(load);
            const uint64_t before = fx.count(16);
            const int32_t result = spawn_load_limited_particle(fx.ctx, request);
            const uint32_t steps = test::lcg_steps(start, fx.ctx.seed);
            const bool spawned = fx.count(16) != before;
            EXPECT_EQ(result, 0) << "no particle system";
            // The model of the thinning: which steps are made and whether
            // the spawn is reached (then its one step in place of the spawn).
            uint32_t model = start;
            uint32_t expected_steps = 0;
            bool reached = true;
            if (load > 0.9f) {
                ++expected_steps;
                // The first test drops the spawn when the field divides by 3, about one time in
                // three. The second, above 0.95, drops about half of what is left, and it draws
                // only if the first let the spawn through.
                if (((rand_next(model) >> 16) & 0x7FFF) % 3 == 0) reached = false;
            }
            if (reached && load > 0.95f) {
                ++expected_steps;
                if (((rand_next(model) >> 16) & 1) == 0) reached = false;
            }
            // Above full load nothing is spawned, but the third step is still made if the first
            // two tests were passed. That is why a load of 1.2 takes one, two or three steps,
            // depending on where the routine stopped.
            if (reached && load > 1.0f) {
                ++expected_steps;
                reached = false;
            }
            // A spawn that is reached adds its one step. At a load of 0.95 that makes at most two
            // steps: one for the first test and one for the spawn.
            if (reached) ++expected_steps;
            EXPECT_EQ(steps, expected_steps) << "load " << load << " seed " << start;
            EXPECT_EQ(spawned, reached) << "load " << load << " seed " << start;
            if (load == 1.2f) {
                EXPECT_FALSE(spawned);
                EXPECT_GE(steps, 1u);
                EXPECT_LE(steps, 3u);
            }
            if (load == 0.95f) {
                EXPECT_LE(steps, 2u) << "exactly 0.95 passes the second test";
            }
        }
    }
    Fx fx;
    const uint32_t seed = fx.ctx.seed;
    EXPECT_EQ(spawn_load_limited_particle(fx.ctx, Type16Request{}), 0);
    EXPECT_EQ(fx.ctx.seed, seed) << "no life: nothing drawn";
    EXPECT_EQ(fx.count(16), 0u) << "nor counted";
}

TEST(CountedSpawns, TheirDrawsWithoutAParticleSystem) {
    struct Case {
        const char* name;
        uint8_t type;
        uint32_t steps;
    };
    // Type 22 takes the one step that stands in for its spawn. Type 34 takes six steps here and
    // also six with a particle system that refuses, as the next test shows.
    for (const Case& c : {Case{"type 22", 22, 1}, Case{"type 34", 34, 6}}) {
        Fx fx;
        fx.ctx.particles = nullptr;
        const uint32_t before = fx.ctx.seed;
        if (c.type == 22) spawn_particle_type22(fx.ctx, Type22Request{});
        else spawn_particle_type34(fx.ctx, w(1.0f), w(2.0f), point(1, 2, 3), point(0, 0, 1));
        EXPECT_EQ(test::lcg_steps(before, fx.ctx.seed), c.steps) << c.name;
        EXPECT_EQ(fx.count(c.type), 1u) << c.name;
    }
}

TEST(CountedSpawns, AFailureIsCountedWithAParticleSystem) {
    Fx fx;
    ASSERT_NE(fx.ctx.particles, nullptr);
    // The failure counter is compared with its earlier value. The draws come before the attempt to
    // spawn, so a refused particle still moves the random stream by six.
    const uint64_t failed = fx.game().particle_types.failed;
    const uint32_t before = fx.ctx.seed;
    EXPECT_FALSE(spawn_particle_type34(fx.ctx, w(1.0f), w(2.0f), point(1, 2, 3), point(0, 0, 1)));
    EXPECT_EQ(fx.game().particle_types.failed, failed + 1) << "the recording fake refuses";
    EXPECT_EQ(test::lcg_steps(before, fx.ctx.seed), 6u) << "the params are drawn first";
}

TEST(SpawnRandomBurst, FiveDrawsThenTheSpawn) {
    BurstTemplate burst;
    burst.speed_split = w(0.5f);
    burst.speed_max = w(1.0f);
    // Both ends of the count range belong to it, so 3 to 6 is four values, which is the remainder
    // by 4 in the replay below.
    burst.count_min = 3;
    burst.count_max = 6;
    burst.radius = w(2.0f);
    Fx fx;
    fx.ctx.particles = nullptr;
    const uint32_t before = fx.ctx.seed;
    // The result is true even without a particle system, unlike the type-23 burst, which reports
    // false in that situation.
    EXPECT_TRUE(spawn_random_burst(fx.ctx, 1, burst));
    EXPECT_EQ(test::lcg_steps(before, fx.ctx.seed), 6u) << "five draws and the spawn's own step";
    EXPECT_EQ(fx.count(52), 1u);
    // The request against a replay of the five draws: speeds on either side
    // of the split, the point on a circle about the moby, lifted 0.025.
    for (uint32_t start : {3u, 1000u, 0xCAFEu}) {
        Fx with;
        with.ctx.seed = start;
        with.moby(1).position = point(10, 20, 30, 0.5f);
        burst.arg_a = 0x11223344;
        burst.arg_b = 0x55667788;
        EXPECT_TRUE(spawn_random_burst(with.ctx, 1, burst));
        uint32_t model = start;
        const float a = f(ps2_rand_angle(model));
        // The point lies at most the radius of 2 from the moby. The order is angle, distance, the
        // two sizes, then the count; the sizes are drawn below and above the split of 0.5, so the
        // end size is never under the start size.
        const float rho = f(ps2_rand_float(model, w(0.0f), w(2.0f)));
        const Ps2Float u = ps2_rand_float(model, w(0.0f), w(0.5f));
        const Ps2Float v = ps2_rand_float(model, w(0.5f), w(1.0f));
        const int32_t n = 3 + static_cast<int32_t>(rand_field15(rand_next(model)) % 4);
        ASSERT_EQ(with.run.particles.type52.size(), 1u);
        const auto& r = with.run.particles.type52[0];
        EXPECT_EQ(r.start_size, u) << start;
        EXPECT_EQ(r.end_size, v) << start;
        // The model uses the host's cosine and sine, so x and y are compared with a tolerance. The
        // height is a plain sum, 30 + 0.025, and is compared exactly, as is the fourth lane taken
        // from the moby.
        EXPECT_NEAR(f(r.position.x), 10 + std::cos(a) * rho, 1e-5f) << start;
        EXPECT_NEAR(f(r.position.y), 20 + std::sin(a) * rho, 1e-5f) << start;
        EXPECT_EQ(r.position.z, w(30.025f)) << start;
        EXPECT_EQ(r.position.w, w(0.5f)) << start;
        EXPECT_EQ(r.colour, 0x11223344u);
        EXPECT_EQ(r.second_colour, 0x55667788u);
        EXPECT_EQ(r.life, n) << start;
    }
    // The size of the range is 6 - 7 + 1 = 0, and the draw takes a remainder by it. An empty range
    // therefore stops the program instead of returning some value.
    burst.count_min = 7;  // 7 to 6: an empty range
    EXPECT_DEATH(spawn_random_burst(fx.ctx, 1, burst), "rand_range: division by zero \\(break 7 on the PS2\\)");
}

TEST(BounceSparkFx, TwentyFiveDrawsAndTheBigTwinIsCounted) {
    struct Case {
        bool big;
        bool particles;
        uint32_t steps;
        uint64_t counted;
    };
    // The big twin goes through the counted type-27 spawn, which takes one
    // step more per spark without a particle system.
    for (const Case& c : {Case{false, false, 25, 0}, Case{false, true, 30, 0}, Case{true, false, 30, 5},
                          Case{true, true, 30, 5}}) {
        Fx fx;
        if (!c.particles) fx.ctx.particles = nullptr;
        const uint32_t before = fx.ctx.seed;
        const std::array<float, 3> p = {1, 2, 3}, v = {0.5f, 0, -1}, n = {0, 0, 2};
        if (c.big) bounce_spark_fx_big(fx.ctx, p, v, n);
        else bounce_spark_fx(fx.ctx, p, v, n);
        EXPECT_EQ(test::lcg_steps(before, fx.ctx.seed), c.steps) << c.big << c.particles;
        EXPECT_EQ(fx.count(27), c.counted) << c.big << c.particles;
    }
}


TEST(BounceSparkFx, SparksLeaveAroundTheBouncedVelocity) {
    struct Case {
        const char* name;
        bool big;
        std::array<float, 3> velocity, normal;
        std::array<float, 3> along;  // the direction the sparks fly around
    };
    // The normals are not of unit length on purpose, since the reflection must depend on their
    // direction alone. The velocity is mirrored when it points against the normal: (0.5, 0, -1) on
    // a floor becomes (0.5, 0, 1). With a zero normal the product is 0 and nothing changes.
    const Case cases[] = {
        {"into the floor: mirrored", false, {0.5f, 0, -1}, {0, 0, 2}, {0.5f, 0, 1}},
        {"leaving the surface: kept", false, {0.5f, 0, -1}, {0, 0, -1}, {0.5f, 0, -1}},
        {"the big twin, into a wall", true, {0, 1, 0}, {0, -3, 0}, {0, -1, 0}},
        {"a zero normal: kept", true, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        Fx fx;
        if (c.big) bounce_spark_fx_big(fx.ctx, {1, 2, 3}, c.velocity, c.normal);
        else bounce_spark_fx(fx.ctx, {1, 2, 3}, c.velocity, c.normal);
        const auto& sparks = fx.run.particles.type27;
        ASSERT_EQ(sparks.size(), 5u) << c.name;
        const float al = std::sqrt(c.along[0] * c.along[0] + c.along[1] * c.along[1] + c.along[2] * c.along[2]);
        for (const auto& s : sparks) {
            EXPECT_EQ(s.size, w(c.big ? 90000.0f : 30000.0f)) << c.name;
            EXPECT_EQ(s.position, point(1, 2, 3, 0)) << c.name;
            // The colour is packed with the first component in the lowest byte, so 111, 79, 47 and
            // 127 form 0x7F2F4F6F, the same word the ricochet test expects.
            EXPECT_EQ(uint32_t(s.a), 111u | 79u << 8 | 47u << 16 | 127u << 24) << c.name;
            EXPECT_GE(s.b, 10) << c.name;
            EXPECT_LE(s.b, 15) << c.name;
            const Vec4 v = vec(s.vector);
            EXPECT_EQ(v[3], 0.0f);
            const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            // The drawn speed replaces the length of the incoming velocity, so these bounds hold
            // for any velocity that is not zero. They are slightly wider than the drawn range to
            // absorb the rounding of the normalised vector.
            EXPECT_GE(l, c.big ? 0.0833f : 0.05f) << c.name;
            EXPECT_LT(l, c.big ? 0.1501f : 0.1001f) << c.name;
            // A random offset of half the speed turns a spark at most 30 degrees.
            const float cosine = (v[0] * c.along[0] + v[1] * c.along[1] + v[2] * c.along[2]) / (l * al);
            // An offset of half the length can turn a vector by at most the arcsine of 0.5, which
            // is 30 degrees, and the cosine of 30 degrees is just above 0.866.
            EXPECT_GT(cosine, 0.866f) << c.name;
        }
    }
}

// The sparks against a plain model of the bounce and of each spark's draws:
// three lanes of a random offset of half the bounced speed, a speed, a life.
TEST(BounceSparkFx, EachSparkAgainstAReplayOfItsDraws) {
    struct Case {
        const char* name;
        bool big;
        std::array<float, 3> velocity, normal;
    };
    const Case cases[] = {
        {"into a slanted floor", false, {0.5f, 0.25f, -1}, {0.3f, -0.2f, 2}},
        {"leaving it", false, {0.5f, 0.25f, 1}, {0.3f, -0.2f, 2}},
        {"the big twin into a wall", true, {0.75f, 1, -0.5f}, {-1, -3, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fx fx;
        // A frame time factor of 1 leaves whatever is multiplied by it unchanged, so the drawn
        // speeds and lives can be compared directly.
        fx.game().frame_time_factor = w(1.0f);
        const uint32_t start = fx.ctx.seed;
        if (c.big) bounce_spark_fx_big(fx.ctx, {1, 2, 3}, c.velocity, c.normal);
        else bounce_spark_fx(fx.ctx, {1, 2, 3}, c.velocity, c.normal);
        const auto& sparks = fx.run.particles.type27;
        ASSERT_EQ(sparks.size(), 5u);
        const auto& nn = c.normal;
        // The model works in double and not in the platform's float arithmetic. It checks the
        // geometry, so its lanes are compared with a tolerance, while the life and the seed must
        // match exactly.
        const double nl = std::sqrt(double(nn[0]) * nn[0] + double(nn[1]) * nn[1] + double(nn[2]) * nn[2]);
        const double n[3] = {nn[0] / nl, nn[1] / nl, nn[2] / nl};
        const double d = c.velocity[0] * n[0] + c.velocity[1] * n[1] + c.velocity[2] * n[2];
        double v[3] = {c.velocity[0], c.velocity[1], c.velocity[2]};
        // Taking twice the part along the normal away mirrors the velocity. For the first case the
        // product is (0.15 - 0.05 - 2) / 2.032, about -0.935, so it is mirrored; in the second the
        // z speed is reversed, the product is positive and the velocity is kept.
        if (d <= 0)
            for (int i = 0; i < 3; ++i) v[i] -= 2 * d * n[i];
        const double base = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * 0.5;
        uint32_t model = start;
        for (const auto& s : sparks) {
            double r[3];
            for (double& x : r) x = f(ps2_rand_float(model, w(-1.0f), w(1.0f)));
            const double rl = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
            // The ends are given as bits because the lower and upper limits of the small sparks
            // lie one unit in the last place above 0.05f and 0.1f. Writing them as those decimals
            // would draw slightly different speeds.
            const double speed = f(c.big ? ps2_rand_float(model, Ps2Float::from_bits(0x3DAAAAABu),
                                                          Ps2Float::from_bits(0x3E19999Au))
                                         : ps2_rand_float(model, Ps2Float::from_bits(0x3D4CCCCEu),
                                                          Ps2Float::from_bits(0x3DCCCCCEu)));
            double dir[3];
            // The random vector is brought to the length base before it is added, so the spread
            // depends on the bounced speed and not on how long the three drawn lanes happen to be.
            for (int i = 0; i < 3; ++i) dir[i] = v[i] + r[i] * base / rl;
            const double dl = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
            const int32_t life = ps2_rand_range(model, 10, 15);
            rand_next(model);  // the recording spawn's own step
            const Vec4 got = vec(s.vector);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[size_t(i)], dir[i] * speed / dl, 2e-6) << "lane " << i;
            EXPECT_EQ(s.b, life);
        }
        EXPECT_EQ(fx.ctx.seed, model);
    }
}

// ---- The grey type-23 burst ---------------------------------------------------

// What one particle of the burst draws, in order.
struct BurstDraws {
    int32_t step;
    float size;
    uint32_t grey;
};
BurstDraws burst_model(uint32_t& seed, float lo, float hi) {
    BurstDraws d;
    // The size of the step and its sign are two draws: a field of 17 gives 5, and a set bit in the
    // next result makes it -5. The sign is drawn even when the step is 0, so a particle always
    // costs the same four draws.
    d.step = static_cast<int32_t>(((rand_next(seed) >> 16) & 0x7FFF) % 6);
    if ((rand_next(seed) >> 16) & 1) d.step = -d.step;
    d.size = f(ps2_rand_float(seed, w(lo), w(hi)));
    // The remainder by 208 plus 48 gives 48 to 255, which still fits the byte it is packed into
    // three times below.
    d.grey = ((rand_next(seed) >> 16) & 0x7FFF) % 208 + 48;
    return d;
}

TEST(SpawnParticleType23Burst, FourDrawsAParticleAndTheFadeOfEachOneMade) {
    struct Case {
        const char* name;
        bool particles;
        uint32_t free_slots;  // slots the pool hands out
        int32_t count;
        float frame_factor;
        bool result;
        uint64_t failed;
        uint8_t fade_ticks;  // of the particles made
    };
    // The result is that of the last spawn, while the failure counter adds up the refusals. With
    // two slots and three particles the first two are made, the third is refused, and the burst
    // returns false with one failure.
    const Case cases[] = {
        {"three made", true, 10, 3, 1.0f, true, 0, 60},
        {"the last refused", true, 2, 3, 1.0f, false, 1, 60},
        {"only the first refused: the last result counts", true, 0, 1, 1.0f, false, 1, 60},
        {"no particle system: counted, nothing made", false, 10, 2, 1.0f, false, 0, 60},
        {"a life of 300 frames keeps its low byte in the fade", true, 10, 2, 5.0f, true, 0, 300 & 0xFF},
    };
    for (const Case& c : cases) {
        Fx fx;
        if (!c.particles) fx.ctx.particles = nullptr;
        fx.run.particles.refuse_after = c.free_slots;
        fx.game().frame_time_factor = w(c.frame_factor);
        const uint32_t start = fx.ctx.seed;
        const Ps2Vec a = point(1, 2, 3, 1), b = point(0, 0.5f, 0, 0);
        const bool result = spawn_particle_type23_burst(fx.ctx, a, b, c.count, w(60000.0f), w(140000.0f));
        EXPECT_EQ(result, c.result) << c.name;
        // The number of draws depends on the count alone. A refused particle, or a missing
        // particle system, changes neither the draws nor the count of type 23.
        EXPECT_EQ(test::lcg_steps(start, fx.ctx.seed), uint32_t(4 * c.count)) << c.name;
        EXPECT_EQ(fx.count(23), uint64_t(c.count)) << c.name;
        EXPECT_EQ(fx.game().particle_types.failed, c.failed) << c.name;
        const auto& handed = fx.run.particles.type23;
        // The recording spawn notes a request before it refuses it, so the number handed over
        // equals the count even in the cases with too few slots.
        ASSERT_EQ(handed.size(), c.particles ? size_t(c.count) : 0u) << c.name;
        uint32_t model = start;
        for (size_t i = 0; i < handed.size(); ++i) {
            const BurstDraws d = burst_model(model, 60000.0f, 140000.0f);
            EXPECT_EQ(handed[i].words, (Type23Words{w(0.025f), w(1.0f), w(1.0f), w(d.size)}))
                << c.name;
            EXPECT_EQ(handed[i].a, d.step) << c.name;
            // The same grey fills the three low bytes and 96 the top one: a grey of 48, hex 30,
            // gives 0x60303030.
            EXPECT_EQ(handed[i].b, d.grey | d.grey << 8 | d.grey << 16 | 96u << 24) << c.name;
            EXPECT_EQ(handed[i].p, a) << c.name;
            EXPECT_EQ(handed[i].q, b) << c.name;
        }
        if (!c.particles) continue;
        const uint32_t made = std::min<uint32_t>(c.free_slots, uint32_t(c.count));
        // The slots hold what was written to the particles after their spawn. Only those really
        // made are looked at, which is the smaller of the free slots and the count.
        for (uint32_t slot = 0; slot < made; ++slot) {
            const Particle& r = fx.pool.particles[slot];
            EXPECT_EQ(r.u8(3), 68) << c.name;
            EXPECT_EQ(r.u16(10), uint16_t(60 * c.frame_factor)) << c.name;
            EXPECT_EQ(r.u32(36), 2u) << c.name;
            EXPECT_EQ(r.u8(42), 96) << c.name;
            // The life is 60 frames times the frame factor. With a factor of 5 it is 300, which
            // the 16-bit field at 10 holds in full, while the byte at 43 keeps 300 - 256 = 44.
            EXPECT_EQ(r.u8(43), c.fade_ticks) << c.name;
        }
        EXPECT_EQ(fx.pool.particles[made].u8(3), 0) << c.name << ": nothing beyond the particles made";
    }
}

TEST(SpawnParticleType23Burst, StepsAndGreysCoverTheirRanges) {
    Fx fx;
    fx.ctx.particles = &fx.pool;
    // Each end of the 208 greys is expected only about twice in 400 particles. The exact limits
    // below therefore hang on the rig's starting seed and on this count, and changing either one
    // can make the test miss an end.
    spawn_particle_type23_burst(fx.ctx, point(0, 0, 0), point(0, 0, 0), 400, w(1.0f), w(2.0f));
    int32_t lo_step = 0, hi_step = 0;
    uint32_t lo_grey = 255, hi_grey = 0;
    for (const auto& r : fx.run.particles.type23) {
        lo_step = std::min(lo_step, r.a);
        hi_step = std::max(hi_step, r.a);
        lo_grey = std::min(lo_grey, r.b & 0xFF);
        hi_grey = std::max(hi_grey, r.b & 0xFF);
        const float size = r.words.size.to_host();
        EXPECT_GE(size, 1.0f);
        EXPECT_LT(size, 2.0f);
    }
    EXPECT_EQ(lo_step, -5);
    EXPECT_EQ(hi_step, 5);
    EXPECT_EQ(lo_grey, 48u);
    EXPECT_EQ(hi_grey, 255u);
}

// ---- The joint jets -----------------------------------------------------------

struct Jets : Fx {
    Jets(float strength, float speed) {
        // The strength at 196 takes the last four of these 200 bytes, so this is the shortest
        // block the routine accepts. The short-block test below takes a single byte away.
        level.moby(1).pvars.assign(200, 0);
        set_pvar_f32(level.table(), 1, 100, speed);
        set_pvar_f32(level.table(), 1, 196, strength);
    }
};

TEST(JointJetsType74, ThreeJetsAJointUpToHalfStrengthThenEight) {
    const Type74Template t1{{255, 0, 0, 207}, {207, 0, 0, 0}, 10, -10, 30};
    const Type74Template t2{{255, 255, 0, 96}, {128, 0, 0, 0}, 12, -10, 50};
    const Type74Template t3{{79, 127, 255, 239}, {0, 0, 255, 0}, 8, -20, 20};
    const Type74Template t4{{255, 128, 0, 96}, {128, 0, 0, 0}, 12, -5, 60};
    const Type74Template t5{{0, 127, 255, 239}, {0, 0, 255, 0}, 10, -20, 30};
    struct Case {
        float strength;
        bool particles;
        size_t jets_per_joint;
        uint32_t steps;  // offsets, speeds and one step a spawn
    };
    // The rig's moby has two joints. At a strength of exactly 0.5 each takes nine offset draws,
    // three speeds and three spawn steps, 30 in all; above it 18 + 8 + 8 a joint, 68 in all. The
    // totals are the same with and without a particle system.
    for (const Case& c : {Case{0.5f, true, 3, 2 * (9 + 3 + 3)}, Case{0.6f, true, 8, 2 * (18 + 8 + 8)},
                          Case{0.5f, false, 3, 2 * (9 + 3 + 3)}, Case{0.6f, false, 8, 2 * (18 + 8 + 8)}}) {
        Jets fx(c.strength, 0.2f);
        if (!c.particles) fx.ctx.particles = nullptr;
        const uint32_t start = fx.ctx.seed;
        joint_jets_type74(fx.ctx, 1);
        EXPECT_EQ(test::lcg_steps(start, fx.ctx.seed), c.steps) << c.strength;
        EXPECT_EQ(fx.count(74), 2 * c.jets_per_joint) << c.strength;
        if (!c.particles) continue;
        const auto& jets = fx.run.particles.type74;
        ASSERT_EQ(jets.size(), 2 * c.jets_per_joint) << c.strength;
        // The second group of three repeats the ramps of the first, and only the last two jets
        // bring new ones. The k values below run in step with this list.
        const std::vector<Type74Template> ramps = c.jets_per_joint == 3
                                                      ? std::vector<Type74Template>{t1, t2, t3}
                                                      : std::vector<Type74Template>{t1, t2, t3, t1, t2, t3, t4, t5};
        const std::vector<float> ks = c.jets_per_joint == 3 ? std::vector<float>{2, 3, 4}
                                                            : std::vector<float>{2, 3, 4, 2, 3, 4, 2, 3};
        const Ps2Vec at = fx.moby(1).position;  // no joint lists: the joints are at the moby
        for (size_t i = 0; i < jets.size(); ++i) {
            // The jets of the first joint come before those of the second, so the remainder is the
            // jet's place within its own joint.
            const size_t j = i % c.jets_per_joint;
            EXPECT_EQ(jets[i].slot, 1u);
            EXPECT_EQ(jets[i].ramp, ramps[j]) << "jet " << i;
            EXPECT_EQ(f(jets[i].offset.k), ks[j]) << "jet " << i;
            EXPECT_EQ(jets[i].offset.w, w(0.0f));
            EXPECT_EQ(jets[i].flag, 1);
            EXPECT_EQ(jets[i].velocity[1], w(0.0f));
            EXPECT_EQ(jets[i].velocity[2], w(0.0f));
            // Within l = 0.02 h + 0.02 (jets 1 and 2), 0.01 h + 0.02 (jet 3)
            // of the joint, and the second ring again as far from the first.
            const float reach = j == 2 ? c.strength * 0.01f + 0.02f : c.strength * 0.02f + 0.02f;
            const float ring = j == 5 ? c.strength * 0.01f + 0.01f : c.strength * 0.02f + 0.01f;
            const float most = j < 3 ? reach : (j < 6 ? reach + ring : 0.0f);
            // The last two jets have no offset draws of their own, so they are left out here and
            // compared for equality after the loop.
            if (j < 6) {
                EXPECT_LE(std::abs(f(jets[i].offset.x) - f(at.x)), most * 1.0001f) << "jet " << i;
                EXPECT_LE(std::abs(f(jets[i].offset.z) - f(at.z)), most * 1.0001f) << "jet " << i;
            }
        }
        if (c.jets_per_joint == 8) {
            // The bases 0 and 8 are the first jets of the two joints. Sitting on jet 4 means
            // sharing its exact offset, so equality is required, not closeness.
            for (size_t base : {size_t{0}, size_t{8}}) {
                EXPECT_EQ(jets[base + 6].offset.x, jets[base + 3].offset.x) << "jet 7 sits on jet 4";
                EXPECT_EQ(jets[base + 6].offset.y, jets[base + 3].offset.y);
                EXPECT_EQ(jets[base + 7].offset.x, at.x) << "jet 8 sits on the joint";
                EXPECT_EQ(jets[base + 7].offset.z, at.z);
            }
        }
    }
}

// Every jet against a replay of the draws: the three offsets of each ring
// from their own reach, each jet's speed drawn just before its spawn (which
// takes one step of its own), the second ring only above half strength.
TEST(JointJetsType74, EachJetAgainstAReplayOfItsDraws) {
    struct Jet {
        std::array<float, 3> offset;
        float k;
        float speed;
    };
    // The strength 0.25 stays with three jets and the other two give eight. At 1.5 the model uses
    // the value as it is, so the reach and the speed are expected to keep growing beyond a
    // strength of 1.
    for (const float h : {0.25f, 0.6f, 1.5f}) {
        SCOPED_TRACE(h);
        Jets fx(h, 0.3f);
        fx.moby(1).position = point(4, -2, 9, 1);
        const uint32_t start = fx.ctx.seed;
        joint_jets_type74(fx.ctx, 1);
        uint32_t seed = start;
        // The speed of 0.3 is divided by 0.4, which gives 0.75. That lies inside the limits of
        // 0.35 and 1, so this test sees the quotient itself and not one of its limits.
        const float scale = std::min(1.0f, std::max(0.35f, 0.3f / 0.40000004f));
        const std::array<float, 3> jp{4, -2, 9};
        std::vector<Jet> want;
        auto ring = [&](const std::array<float, 3>& from, float reach) {
            std::array<float, 3> o;
            // The lanes are drawn in the order x, y, z around the given point, and the same reach
            // serves for the three of them.
            for (size_t i = 0; i < 3; ++i) o[i] = from[i] + f(ps2_rand_float(seed, w(-reach), w(reach)));
            return o;
        };
        auto jet = [&](const std::array<float, 3>& o, float k) {
            // For a strength of 0.25, k = 2 and a draw of 6, the speed is (0.5 + 6) x -1/60 x
            // 0.75, about -0.081. The brackets matter, as the result is compared exactly.
            const float speed = ((h * k + f(ps2_rand_float(seed, w(6.0f), w(7.0f)))) * -0.016666668f) * scale;
            rand_next(seed);  // the recording spawn's step
            want.push_back({o, k, speed});
        };
        for (int joint = 0; joint < 2; ++joint) {
            // The nine offsets of a ring are drawn before the first speed. Drawing an offset
            // together with its jet would give the same number of steps but other positions.
            const std::array<float, 3> o1 = ring(jp, h * 0.02f + 0.02f), o2 = ring(jp, h * 0.02f + 0.02f);
            const std::array<float, 3> o3 = ring(jp, h * 0.01f + 0.02f);
            jet(o1, 2.0f);
            jet(o2, 3.0f);
            jet(o3, 4.0f);
            if (!(h > 0.5f)) continue;
            // The second ring grows from the points of the first, not from the joint, so its jets
            // trail the ones already placed.
            const std::array<float, 3> o4 = ring(o1, h * 0.02f + 0.01f), o5 = ring(o2, h * 0.02f + 0.01f);
            const std::array<float, 3> o6 = ring(o3, h * 0.01f + 0.01f);
            jet(o4, 2.0f);
            jet(o5, 3.0f);
            jet(o6, 4.0f);
            // The last two jets reuse known points, jet 4's and the joint's, and so draw a speed
            // but no offsets. This is why a joint has 18 offset draws for eight jets.
            jet(o4, 2.0f);
            jet(jp, 3.0f);
        }
        EXPECT_EQ(fx.ctx.seed, seed);
        const auto& jets = fx.run.particles.type74;
        ASSERT_EQ(jets.size(), want.size());
        for (size_t i = 0; i < jets.size(); ++i) {
            EXPECT_EQ(jets[i].offset.x, w(want[i].offset[0])) << "jet " << i;
            EXPECT_EQ(jets[i].offset.y, w(want[i].offset[1])) << "jet " << i;
            EXPECT_EQ(jets[i].offset.z, w(want[i].offset[2])) << "jet " << i;
            EXPECT_EQ(jets[i].offset.k, w(want[i].k)) << "jet " << i;
            EXPECT_EQ(jets[i].velocity[0], w(want[i].speed)) << "jet " << i;
        }
    }
}

TEST(JointJetsType74, TheSpeedScaleIsClampedTo035Through1) {
    struct Case {
        float speed;  // private f32 at 100
        float scale;  // the clamped speed / 0.4
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A speed of 0.04 gives 0.1 and is raised to 0.35; 2 gives 5 and is cut to 1. A NaN must also
    // end at the lower limit and not spread into the jets' velocities.
    for (const Case& c : {Case{0.04f, 0.35f}, Case{0.2f, 0.5f}, Case{2.0f, 1.0f}, Case{nan, 0.35f}}) {
        Jets fx(0.25f, c.speed);
        joint_jets_type74(fx.ctx, 1);
        for (const auto& jet : fx.run.particles.type74) {
            // v = ((h k + d) x -1/60) x scale with d in [6, 7).
            const float v = f(jet.velocity[0]), k = f(jet.offset.k);
            // The formula is run backwards: dividing by the scale and by -1/60 leaves h k + d, and
            // taking 0.25 k away leaves the drawn d. A wrong scale would push d out of 6 to 7, and
            // the margin of 0.001 covers the rounding.
            const float d = v / c.scale / -0.016666668f - 0.25f * k;
            EXPECT_GE(d, 5.999f) << c.speed;
            EXPECT_LT(d, 7.001f) << c.speed;
        }
    }
}

TEST(JointJetsType74, AShortBlockStops) {
    Jets fx(0.25f, 0.2f);
    // With 199 bytes the strength at 196 lacks its last byte. With 103 the speed at 100 is cut in
    // the same way, so both reads are held to the length of the block.
    fx.level.moby(1).pvars.assign(199, 0);
    EXPECT_DEATH(joint_jets_type74(fx.ctx, 1), "index out of bounds");
    fx.level.moby(1).pvars.assign(103, 0);
    EXPECT_DEATH(joint_jets_type74(fx.ctx, 1), "index out of bounds");
}

// ---- Marks on the ground --------------------------------------------------------

struct Marks : Fx {
    Marks() {
        // Four cells a row, three rows, heights from 10 (byte 255) to 265 (byte 0).
        auto g = std::make_shared<GroundHeightGrid>();
        // A byte stands for a height that falls as the byte grows: (1 - byte / 255) x 255 + 10.
        // Byte 51 is 214, for example. The cells are stored row by row, so cell (1, 1) is byte
        // number 5, the 255.
        g->bytes = {0, 51, 102, 153, 204, 255, 0, 0, 0, 0, 0, 255};
        g->width = 4;
        g->lowest = w(10.0f);
        g->highest = w(265.0f);
        grid = g;
        pool.ground_marks.height_grid = grid;
        pool.ground_marks.probe = probe;
        pool.ground_marks.reference = {w(100.0f), w(100.0f), w(300.0f)};
        // The rig's spawns refuse unless told otherwise, and the marks need the spawn to succeed
        // before they can return 1.
        creature.particles_succeed = true;
    }
    std::shared_ptr<const GroundHeightGrid> grid;
    // The member initialisers run before the constructor's body, so the probe already exists when
    // it is handed to the pool. Tests reach the same object through this member to set its answer
    // and read its segments.
    std::shared_ptr<test::RecordingGroundProbe> probe = std::make_shared<test::RecordingGroundProbe>();
};

TEST(GroundMarks, CellHeightProbeAndAlpha) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float x, y;
        float ref_z;
        bool hit;
        float hit_x, hit_y;  // the hit point (z 7)
        int32_t result;
        size_t probes;
        float top;      // the probe's start height
        int32_t alpha;  // of the mark made
    };
    // Cell (1, 1) holds byte 255: g = 0 x 255 + 10 + 255 / 256.
    const float g11 = 10.0f + 255.0f * 0.00390625f;
    const float g00 = 265.0f + 255.0f * 0.00390625f;
    // Only the total index is checked, not the column: (-1, 1) is 4 - 1 = 3, byte 153, and (5, 0)
    // is byte 5. Index -1 and index 12 lie outside the 12 bytes and give no probe. An alpha of 318
    // keeps its low byte, 318 - 256 = 62.
    const Case cases[] = {
        {"60 units away: 255", 1.5f, 1.5f, 300, true, 160, 100, 1, 1, g11, 255},
        {"80 units away: the low byte of 318", 1.5f, 1.5f, 300, true, 100, 180, 1, 1, g11, 62},
        {"at the reference: 64", 1.5f, 1.5f, 300, true, 100, 100, 1, 1, g11, 64},
        {"far beyond 2^31: 255", 1.5f, 1.5f, 300, true, 3e12f, 100, 1, 1, g11, 255},
        {"byte 0 is the highest", 0.5f, 0.25f, 300, true, 100, 100, 1, 1, g00, 64},
        {"NaN reads as cell 0", nan, nan, 300, true, 100, 100, 1, 1, g00, 64},
        {"no ground below", 1.5f, 1.5f, 300, false, 0, 0, 0, 1, g11, 0},
        {"as high as the reference + 5: no probe", 0.5f, 0.5f, g00 - 5.0f, true, 100, 100, 0, 0, 0, 0},
        {"before the first cell", -1.0f, 0.0f, 300, true, 100, 100, 0, 0, 0, 0},
        {"a column before the row reads the row before", -1.0f, 1.0f, 300, true, 100, 100, 1, 1,
         (1.0f - 153.0f / 255.0f) * 255.0f + 10.0f + 255.0f * 0.00390625f, 64},
        {"past the last byte", 0.0f, 3.0f, 300, true, 100, 100, 0, 0, 0, 0},
        {"a row far out", 0.0f, 3e9f, 300, true, 100, 100, 0, 0, 0, 0},
        {"a column past the row wraps into the next", 5.0f, 0.0f, 300, true, 100, 100, 1, 1, g11, 64},
    };
    for (const Case& c : cases) {
        Marks fx;
        fx.pool.ground_marks.reference[2] = w(c.ref_z);
        fx.probe->answer = {c.hit, point(c.hit_x, c.hit_y, 7.0f)};
        EXPECT_EQ(emit_ground_mark(fx.ctx, point(c.x, c.y, 50.0f, 0.75f)), c.result) << c.name;
        ASSERT_EQ(fx.probe->segments.size(), c.probes) << c.name;
        if (c.probes == 1) {
            const auto& [top, bottom] = fx.probe->segments[0];
            EXPECT_FLOAT_EQ(f(top.z), c.top) << c.name;
            // The probe ends as far below the ground height as it began above it, so its length is
            // two of the 256th steps, and it runs straight down.
            EXPECT_FLOAT_EQ(f(bottom.z), c.top - 2.0f * 255.0f * 0.00390625f) << c.name;
            EXPECT_EQ(top.x, bottom.x) << c.name;
        }
        const auto calls = fx.log().calls();
        if (c.result == 1) {
            test::CallLog expected;
            // The expected entry is made by the same log, so the test does not depend on how
            // numbers are written out. The place comes from the hit point, but the fourth lane,
            // 0.75, from the position that was passed in.
            expected.add("particle_type01_spawn", point(c.hit_x, c.hit_y, 7.0f, 0.75f), c.alpha);
            const std::string& mark = expected.calls().front();
            EXPECT_NE(std::find(calls.begin(), calls.end(), mark), calls.end()) << c.name;
        }
    }
}

TEST(GroundMarks, NothingWithoutASystemAGridOrAProbeAndTheSpawnsAnswer) {
    {
        Marks fx;
        fx.ctx.particles = nullptr;
        EXPECT_EQ(emit_ground_mark(fx.ctx, point(1.5f, 1.5f, 0)), 0);
        EXPECT_TRUE(fx.probe->segments.empty());
    }
    {
        Marks fx;
        fx.pool.ground_marks.height_grid = nullptr;
        // The probe is set to report a hit, so the missing grid is the only reason left for the
        // result of 0. The empty segment list shows that the routine stopped before asking.
        fx.probe->answer.hit = true;
        EXPECT_EQ(emit_ground_mark(fx.ctx, point(1.5f, 1.5f, 0)), 0);
        EXPECT_TRUE(fx.probe->segments.empty());
    }
    {
        Marks fx;
        fx.pool.ground_marks.probe = nullptr;
        EXPECT_EQ(emit_ground_mark(fx.ctx, point(1.5f, 1.5f, 0)), 0) << "no probe: no hit";
        fx.pool.ground_marks.probe = std::make_shared<WorldGroundMarkProbe>(std::make_shared<const LevelCollision>());
        EXPECT_EQ(emit_ground_mark(fx.ctx, point(1.5f, 1.5f, 0)), 0) << "an empty level: no hit";
    }
    {
        Marks fx;
        fx.probe->answer.hit = true;
        // The ground is found here and the spawn refuses, so the result is the spawn's answer and
        // not that of the probe.
        fx.creature.particles_succeed = false;
        const uint32_t seed = fx.ctx.seed;
        EXPECT_EQ(emit_ground_mark(fx.ctx, point(1.5f, 1.5f, 0)), 0) << "the spawn refused";
        EXPECT_EQ(fx.ctx.seed, seed) << "marks draw nothing";
    }
}

TEST(GroundMarks, TheCallHoldsTheGridAndTheProbe) {
    // The owners let go while the mark is being made: the probe drops the
    // system's references from inside its query.
    Marks fx;
    auto probe = std::make_shared<test::RecordingGroundProbe>();
    probe->answer = {true, point(100, 100, 7)};
    ParticleSystem* ps = &fx.pool;
    probe->on_query = [ps] {
        ps->ground_marks.height_grid = nullptr;
        ps->ground_marks.probe = nullptr;
    };
    fx.pool.ground_marks.probe = probe;
    // The weak reference lets the test see when the probe is destroyed without keeping it alive.
    std::weak_ptr<const GroundMarkProbe> watch = probe;
    // After these two resets the system is the last owner, and it lets go from inside the query.
    // If the routine used the system's pointers without keeping its own, the probe would be
    // destroyed while its own function was still running.
    probe.reset();
    fx.grid.reset();
    EXPECT_EQ(emit_ground_mark(fx.ctx, point(1.5f, 1.5f, 0)), 1);
    EXPECT_TRUE(watch.expired()) << "released on return";
}

TEST(GroundMarks, TheLevelsProbeFindsTheArenaFloor) {
    Marks fx;
    // Byte 0 over heights 6 to 8: the ground height is 8 + 2/256, and the
    // probe runs down to 8 - 2/256, across the arena's floor at z 8.
    auto grid = std::make_shared<GroundHeightGrid>();
    // The grid has 200 cells a side so that both points, at 120.5 and at 60.5, lie inside it. The
    // second call then fails for want of a floor and not for want of a height.
    grid->width = 200;
    grid->bytes.assign(200 * 200, 0);
    grid->lowest = w(6.0f);
    grid->highest = w(8.0f);
    fx.pool.ground_marks.height_grid = grid;
    fx.pool.ground_marks.reference = {w(120.0f), w(120.0f), w(8.0f)};
    fx.pool.ground_marks.probe =
        std::make_shared<WorldGroundMarkProbe>(std::make_shared<const LevelCollision>(test::creature_arena_collision()));
    EXPECT_EQ(emit_ground_mark(fx.ctx, point(120.5f, 120.5f, 9.0f, 1.0f)), 1);
    ASSERT_EQ(fx.log().count("particle_type01_spawn"), 1u);
    EXPECT_EQ(emit_ground_mark(fx.ctx, point(60.5f, 60.5f, 9.0f, 1.0f)), 0) << "off the arena: no floor";
    fx.pool.ground_marks.probe = std::make_shared<WorldGroundMarkProbe>();
    EXPECT_EQ(emit_ground_mark(fx.ctx, point(120.5f, 120.5f, 9.0f, 1.0f)), 0) << "no level: no hit";
}

// The ricochet's five sparks leave along the velocity reflected off the
// surface it runs into (kept when it runs away from it, or with a zero
// normal), spread by half its length: straight down onto a floor they all
// rise; six draws a spark; speeds 0.083333336 to 0.15, lives 10 to 15.
TEST(RicochetSparks, TheReflectionTheSpreadAndTheDraws) {
    struct Case {
        const char* what;
        std::array<float, 3> normal;
        float velocity_z;
        bool rise;
    };
    // The four cases separate the sign test from the direction. The same downward velocity rises
    // off the floor but keeps falling when the normal points down as well, and an upward velocity
    // into a ceiling is turned down.
    const Case cases[] = {
        {"into a floor", {0.0f, 0.0f, 2.0f}, -1.0f, true},
        {"away from a ceiling", {0.0f, 0.0f, -1.0f}, -1.0f, false},
        {"into a ceiling", {0.0f, 0.0f, -0.5f}, 1.0f, false},
        {"a zero normal", {0.0f, 0.0f, 0.0f}, -1.0f, false},
    };
    for (const Case& c : cases) {
        Fx r;
        const uint32_t seed = r.ctx.seed;
        const Ps2Vec at = point(100, 100, 8, 1);
        spawn_ricochet_sparks(r.ctx, at, point(0.0f, 0.0f, c.velocity_z, 0.0f), c.normal);
        const auto& got = r.run.particles.type27;
        ASSERT_EQ(got.size(), 5u) << c.what;
        // Six steps for each of the five sparks: three offset lanes, the speed, the life and the
        // step of the recording spawn.
        EXPECT_EQ(test::steps_between(seed, r.ctx.seed), 30) << c.what;
        EXPECT_EQ(r.count(27), 5u) << c.what;
        for (const auto& s : got) {
            const Vec4 d = vec(s.vector);
            const float speed = std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
            // The velocity is vertical and the spread turns a spark at most 30 degrees, so the
            // sign of z is settled by the reflection alone, whatever the seed.
            EXPECT_EQ(d[2] > 0.0f, c.rise) << c.what;
            EXPECT_GE(speed, 0.0833333f) << c.what;
            EXPECT_LT(speed, 0.15f) << c.what;
            // The position is passed on with its fourth lane of 1, while the bounce sparks, which
            // take three floats, get a fourth lane of 0.
            EXPECT_EQ(s.position, at) << c.what;
            EXPECT_EQ(f(s.size), 90000.0f);
            EXPECT_EQ(uint32_t(s.a), 0x7f2f4f6fu);
            EXPECT_GE(s.b, 10);
            EXPECT_LE(s.b, 15);
        }
    }
}

// A zero velocity gives zero directions: no spread of a zero length.
TEST(RicochetSparks, AZeroVelocityThrowsStillSparks) {
    Fx r;
    spawn_ricochet_sparks(r.ctx, point(100, 100, 8, 1), point(0, 0, 0, 0), {0.0f, 0.0f, 1.0f});
    ASSERT_EQ(r.run.particles.type27.size(), 5u);
    // Half of a zero length leaves no spread, so the direction is zero as well. Bringing it to the
    // drawn speed must give exact zeros and not the NaN of a division by its length, and the five
    // sparks are made all the same.
    for (const auto& s : r.run.particles.type27) EXPECT_EQ(vec(s.vector), (Vec4{0, 0, 0, 0}));
}

}  // namespace
}  // namespace qz::game
