#include "qz-game/tests/support/headless_runner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {
namespace {

// A toy level: a falling body that bounces on the floor.
struct Ball {
    Ps2Float z{0x41200000};  // 10
    Ps2Float vz{};
    uint32_t bounces = 0;
};

void digest_fields(Digest& d, const Ball& b) { d.add(b.z, b.vz, b.bounces); }

void fall(Ball& b, uint64_t) {
    b.vz = b.vz - Ps2Float{0x3C23D70A};  // gravity 0.01 per tick
    b.z = b.z + b.vz;
    if (b.z < ps2::kZero) {
        b.z = ps2::kZero;
        b.vz = -b.vz * Ps2Float{0x3F400000};  // keeps three quarters
        ++b.bounces;
    }
}

TEST(HeadlessRunner, OneDigestPerTickAfterTheTick) {
    const auto digests = run_headless([] { return Ball{}; }, fall, 300);
    ASSERT_EQ(digests.size(), 300u);
    Ball by_hand;
    for (uint64_t t = 0; t < 300; ++t) {
        fall(by_hand, t);
        ASSERT_EQ(digests[t], digest_of(by_hand)) << "tick " << t;
    }
    EXPECT_GT(by_hand.bounces, 0u);
    // The ball moves every tick, so no two neighbouring digests agree.
    for (size_t t = 1; t < digests.size(); ++t) EXPECT_NE(digests[t], digests[t - 1]) << "tick " << t;
}

TEST(HeadlessRunner, TwoRunsOfTheSameLevelAgree) {
    EXPECT_TRUE(runs_repeatably([] { return Ball{}; }, fall, 300));
    EXPECT_TRUE(runs_repeatably([] { return SyntheticLevelBuilder().build(); },
                                [](SyntheticLevel&, uint64_t) {}, 3));
}

TEST(HeadlessRunner, NamesTheTickWhereTwoRunsPart) {
    // State kept outside the level leaks from the first run into the second.
    uint64_t calls = 0;
    auto leaky = [&calls](Ball& b, uint64_t t) {
        fall(b, t);
        if (++calls == 300 + 120) b.bounces += 1;
    };
    const auto result = runs_repeatably([] { return Ball{}; }, leaky, 300);
    EXPECT_FALSE(result);
    EXPECT_THAT(std::string(result.message()), ::testing::StartsWith("the runs part at tick 119: 0x"));
    // A digest function of its own sees only what it adds.
    calls = 0;
    EXPECT_TRUE(runs_repeatably([] { return Ball{}; }, leaky, [](Digest& d, const Ball& b) { d.add(b.z); }, 300));
    EXPECT_FALSE(same_digests({1, 2}, {1}));
}

}  // namespace
}  // namespace qz::game::test
