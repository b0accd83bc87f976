// The water pump's drips: the countdown, the draws of a drip, its velocity
// against a plain model, and the spacing and lifetimes over a long run.
#include <gtest/gtest.h>

#include <set>

#include "qz-game/src/hero/dadudedurerevu/dadudedurerevu.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game::test {
namespace {

Ps2Float pd(float v) { return Ps2Float::from_host(v); }

TEST(DadudedurerevuDrip, TheCountdownDripsOnceItWasZeroOrOne) {
    struct Case {
        int32_t wait;
        bool drips;
        int32_t after;  // the countdown left without a drip
    };
    const Case cases[] = {{3, false, 2}, {2, false, 1}, {1, true, 0}, {0, true, 0}, {-4, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        int32_t wait = c.wait;
        uint32_t seed = 77;
        const auto d = dadudedurerevu_drip(wait, {pd(1), pd(2), pd(3)}, {pd(0), pd(1), pd(0)}, {}, seed);
        EXPECT_EQ(d.has_value(), c.drips);
        EXPECT_EQ(steps_between(77, seed), c.drips ? 6 : 0);
        if (!c.drips) {
            EXPECT_EQ(wait, c.after);
            continue;
        }
        EXPECT_GE(wait, 5);
        EXPECT_LE(wait, 15);
    }
}

TEST(DadudedurerevuDrip, TheDripLeavesAgainstTheNozzleAxisWithTheCarriedMotion) {
    struct Case {
        const char* what;
        std::array<float, 3> axis;
        std::array<float, 3> unit;  // the axis made a unit vector
    };
    const Case cases[] = {
        {"axis along +y, two long", {0, 2, 0}, {0, 1, 0}},
        {"slanted axis", {3, 0, 4}, {0.6f, 0, 0.8f}},
        {"no axis", {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t wait = 0;
        uint32_t seed = 0xfeed;
        uint32_t model = seed;
        const std::array<float, 3> carried{1, 2, 3};
        const auto d = dadudedurerevu_drip(wait, {pd(5), pd(6), pd(7)}, {pd(c.axis[0]), pd(c.axis[1]), pd(c.axis[2])},
                                           {pd(1), pd(2), pd(3)}, seed);
        ASSERT_TRUE(d.has_value());
        const double b = ps2_rand_float(model, pd(0.016666668f), pd(0.05f)).to_host();
        const double rise = ps2_rand_float(model, pd(-0.008333334f), pd(0.033333335f)).to_host();
        EXPECT_GE(b, 0.016666668);
        EXPECT_LT(b, 0.05);
        const uint32_t v = rand_next(model);
        (void)rand_next(model);
        (void)rand_next(model);
        const uint32_t w = rand_next(model);
        EXPECT_EQ(seed, model);
        EXPECT_EQ(d->kind, 8u);
        EXPECT_EQ(d->sub_kind, 2u);
        EXPECT_EQ(d->seed_word, v);
        EXPECT_EQ(d->lifetime, static_cast<int32_t>(((v >> 16) & 0x7fff) % 31 + 90));
        EXPECT_EQ(wait, static_cast<int32_t>(((w >> 16) & 0x7fff) % 11 + 5));
        EXPECT_EQ(d->point, (std::array<Ps2Float, 3>{pd(5), pd(6), pd(7)}));
        const double want[3] = {-b * c.unit[0] + 0.8 * carried[0], -b * c.unit[1] + 0.8 * carried[1],
                                -b * c.unit[2] + carried[2] + rise};
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(d->velocity[k].to_host(), want[k], 1e-6) << k;
    }
}

TEST(DadudedurerevuDrip, AFullPumpDripsEveryFiveToFifteenTicks) {
    int32_t wait = 0;
    uint32_t seed = 12345;
    int last = -1;
    std::set<int> gaps;
    std::set<int32_t> lives;
    for (int t = 0; t < 3000; ++t) {
        const uint32_t before = seed;
        const auto d = dadudedurerevu_drip(wait, {}, {pd(0), pd(0), pd(1)}, {}, seed);
        EXPECT_EQ(steps_between(before, seed), d ? 6 : 0);
        if (!d) continue;
        lives.insert(d->lifetime);
        if (last >= 0) gaps.insert(t - last);
        last = t;
    }
    ASSERT_FALSE(gaps.empty());
    EXPECT_EQ(*gaps.begin(), 5);
    EXPECT_EQ(*gaps.rbegin(), 15);
    EXPECT_EQ(gaps.size(), 11u);
    EXPECT_EQ(*lives.begin(), 90);
    EXPECT_EQ(*lives.rbegin(), 120);
}

}  // namespace
}  // namespace qz::game::test
