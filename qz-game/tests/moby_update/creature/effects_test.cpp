// The particle routines of class code: the draws of each routine (with and
// without a particle system), the thinning under load and the counters.
#include "qz-game/src/moby_update/creature/effects.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using namespace creature_host;

struct Fx : test::CreatureRig {
    Fx() : CreatureRig(2) { ctx.particles = &pool; }
    ParticleSystem pool;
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
        EXPECT_GE(p.shade, -10);
        EXPECT_LE(p.shade, 10);
        EXPECT_GE(p.life, 70);
        EXPECT_LE(p.life, 140);
        EXPECT_GE(f(p.turn), 0.029088823f);
        EXPECT_GE(f(p.rate), 0.008333334f);
        // The second and third draws are plain steps.
        uint32_t model = start;
        rand_next(model);
        EXPECT_EQ(p.shade, static_cast<int32_t>(((rand_next(model) >> 16) & 0x7FFF) % 21) - 10);
        EXPECT_EQ(p.life, static_cast<int32_t>(((rand_next(model) >> 16) & 0x7FFF) % 71) + 70);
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
    request.words[11] = 20;
    for (uint32_t start = 1; start < 40; ++start) {
        struct Case {
            float load;
        };
        for (const float load : {0.5f, 0.9f, 0.95f, 1.2f}) {
            Fx fx;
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
                if (((rand_next(model) >> 16) & 0x7FFF) % 3 == 0) reached = false;
            }
            if (reached && load > 0.95f) {
                ++expected_steps;
                if (((rand_next(model) >> 16) & 1) == 0) reached = false;
            }
            if (reached && load > 1.0f) {
                ++expected_steps;
                reached = false;
            }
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
    burst.count_min = 3;
    burst.count_max = 6;
    burst.radius = w(2.0f);
    Fx fx;
    fx.ctx.particles = nullptr;
    const uint32_t before = fx.ctx.seed;
    EXPECT_TRUE(spawn_random_burst(fx.ctx, 1, burst));
    EXPECT_EQ(test::lcg_steps(before, fx.ctx.seed), 6u) << "five draws and the spawn's own step";
    EXPECT_EQ(fx.count(52), 1u);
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

}  // namespace
}  // namespace qz::game
