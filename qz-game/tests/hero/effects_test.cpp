// The spark burst (its draws and requests) and the back item's light colour.
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/fx/burn_fx.hpp"
#include "qz-game/src/hero/fx/effects.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

TEST(SparkBurst, TwoRequestsPerSparkAndThePointMoves) {
    struct Case {
        int32_t count;
        size_t requests;
        uint32_t steps;
    };
    for (const Case c : {Case{3, 6, 3 * 8}, Case{1, 2, 8}, Case{0, 0, 0}, Case{-2, 0, 0}}) {
        HeroRecord h;
        std::array<Ps2Float, 3> point{f(1.0f), f(2.0f), f(3.0f)};
        uint32_t seed = 4242;
        spawn_spark_burst(h, seed, point, c.count);
        EXPECT_EQ(h.effect_requests.size(), c.requests) << c.count;
        EXPECT_EQ(lcg_steps(4242, seed), c.steps) << c.count;
        if (c.count == 3) {
            EXPECT_NE(point[0], f(1.0f)) << "the point moved";
            EXPECT_EQ(h.effect_requests[4].kind, 3u);
            EXPECT_EQ(h.effect_requests[5].kind, 0x2003u);
            const SparkRequest* spark = h.effect_requests[4].as<SparkRequest>();
            const SparkRequest* glow = h.effect_requests[5].as<SparkRequest>();
            ASSERT_TRUE(spark && glow);
            EXPECT_EQ(spark->point[0], point[0]) << "the last spark sits at the moved point";
            EXPECT_EQ(spark->frames, 30u);
            EXPECT_EQ(spark->colour, 127u | 127u << 8 | 32u << 16 | 127u << 24);
            EXPECT_EQ(glow->colour, 0x7F7F7F7Fu);
            EXPECT_EQ(spark->flag == 1u, glow->flag == 255u) << "the flag bit flips between the two";
            EXPECT_EQ(spark->length * f(0.1f), spark->size);
        }
    }
}

TEST(SparkBurst, DrawOrderOfOneSpark) {
    HeroRecord h;
    std::array<Ps2Float, 3> point{};
    uint32_t seed = 11;
    spawn_spark_burst(h, seed, point, 1);
    uint32_t model = 11;
    const Ps2Float size = ps2_rand_float(model, f(0.1f), f(2.0f));
    const bool flag = rand_bit16(rand_next(model));
    rand_next(model);
    ps2_rand_float(model, f(0.34906584f), f(1.5358897f));
    ps2_rand_float(model, f(0.05f), f(0.1f));
    const Ps2Float dx = ps2_rand_signed(model, {}, f(0.15f));
    const SparkRequest* spark = h.effect_requests.at(0).as<SparkRequest>();
    ASSERT_TRUE(spark);
    EXPECT_EQ(spark->length.bits, size.bits);
    EXPECT_EQ(spark->flag, flag ? 1u : 255u);
    EXPECT_EQ(spark->point[0].bits, (Ps2Float{} + dx).bits);
}

TEST(BackItemLight, ColoursByHealthAndFlash) {
    struct Case {
        int32_t t, health;
        int16_t flash;
        std::array<uint32_t, 4> rgba;
    };
    const Case cases[] = {
        {0, 5, 0, {68, 160, 76, 128}},
        {0, 1, 0, {148, 160, 76, 128}},
        {0, 5, 30, {168, 64, 64, 128}},
        {110, 5, 0, {68, 160, 76, 128}},
        {0, 5, 10, {68 + 56 - 6, 160 - 36 - 12, 76 - 6, 128}},
        {0, 5, 43, {68 + 44 - 4, 160 - 28 - 9, 76 - 4, 128}},
    };
    for (const Case& c : cases) {
        const uint32_t v = back_item_light_colour(c.t, c.health, c.flash);
        const std::array<uint32_t, 4> got{v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24};
        EXPECT_EQ(got, c.rgba) << c.t << " " << c.health << " " << c.flash;
    }
}

TEST(BackItemLight, PulsesOverA110StepCycle) {
    const uint32_t quarter = back_item_light_colour(82, 5, 0);  // angle near +pi/2: s near 1
    EXPECT_EQ(quarter & 0xFF, 68u + 23u);
    EXPECT_EQ((quarter >> 8) & 0xFF, 160u + 47u);
    EXPECT_EQ(back_item_light_colour(82 + 110, 5, 0), quarter) << "the cycle repeats every 110 steps";
}

}  // namespace
}  // namespace qz::game::test
