/*
 * These tests check the helpers that run a level without a display and record one digest per tick.
 * A small bouncing ball stands in for a level: a builder makes it, fall advances it, and
 * digest_fields says what counts as its state. On that base the tests compare two runs, reduce a
 * run to a golden row and match later runs against it, and digest recorded text lines.
 */
#include "qz-game/tests/support/headless_runner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

// Speed changes before height, so the first tick gives vz = -0.01 and z = 9.99. The ball first
// passes the floor on the 45th tick, since 0.01 * 45 * 46 / 2 = 10.35.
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
    // digests[0] is the state after the first call of fall; the starting state is not in the list.
    for (uint64_t t = 0; t < 300; ++t) {
        fall(by_hand, t);
        ASSERT_EQ(digests[t], digest_of(by_hand)) << "tick " << t;
    }
    // Makes sure that the run was long enough to take the bounce branch.
    EXPECT_GT(by_hand.bounces, 0u);
    // The ball moves every tick, so no two neighbouring digests agree.
    for (size_t t = 1; t < digests.size(); ++t) EXPECT_NE(digests[t], digests[t - 1]) << "tick " << t;
}

TEST(HeadlessRunner, TwoRunsOfTheSameLevelAgree) {
    EXPECT_TRUE(runs_repeatably([] { return Ball{}; }, fall, 300));
    // A tick that does nothing leaves the building of the level as the thing that must repeat.
    EXPECT_TRUE(runs_repeatably([] { return SyntheticLevelBuilder().build(); },
                                [](SyntheticLevel&, uint64_t) {}, 3));
}

TEST(HeadlessRunner, NamesTheTickWhereTwoRunsPart) {
    // State kept outside the level leaks from the first run into the second.
    uint64_t calls = 0;
    auto leaky = [&calls](Ball& b, uint64_t t) {
        fall(b, t);
        // The counter goes on across both runs. Calls 1 to 300 belong to the first, so call 420 is
        // the 120th of the second, which is tick 119 counted from zero.
        if (++calls == 300 + 120) b.bounces += 1;
    };
    const auto result = runs_repeatably([] { return Ball{}; }, leaky, 300);
    EXPECT_FALSE(result);
    EXPECT_THAT(std::string(result.message()), ::testing::StartsWith("the runs part at tick 119: 0x"));
    // A digest function of its own sees only what it adds.
    calls = 0;
    // The counter must be reset, or it would already be past the trigger and nothing would leak.
    // The extra bounce never feeds back into z, so a digest of z alone does not see it.
    EXPECT_TRUE(runs_repeatably([] { return Ball{}; }, leaky, [](Digest& d, const Ball& b) { d.add(b.z); }, 300));
    // A shared beginning is not enough: lists of different length do not match.
    EXPECT_FALSE(same_digests({1, 2}, {1}));
}

TEST(HeadlessRunner, AGoldenRowKeepsTheFirstTickEverySixtiethAndTheLast) {
    struct Case {
        size_t length;
        std::vector<size_t> ticks;
    };
    // The last tick is listed once even when it is also a multiple of 60: a run of 61 ticks ends
    // at tick 60 and keeps two ticks, not three.
    const Case cases[] = {
        {1, {0}},
        {2, {0, 1}},
        {60, {0, 59}},
        {61, {0, 60}},
        {62, {0, 60, 61}},
        {121, {0, 60, 120}},
        {600, {0, 60, 120, 180, 240, 300, 360, 420, 480, 540, 599}},
    };
    for (const Case& c : cases) EXPECT_EQ(golden_ticks(c.length), c.ticks) << c.length << " ticks";
    EXPECT_TRUE(golden_ticks(0).empty());
}

TEST(HeadlessRunner, AGoldenRowFailsOnAnyChangedTickAndNamesTheFirstKeptOneThatDiffers) {
    const auto digests = run_headless([] { return Ball{}; }, fall, 130);
    const GoldenDigests row = golden_of("ball", digests);
    ASSERT_EQ(row.kept, (std::vector<uint64_t>{digests[0], digests[60], digests[120], digests[129]}));
    const std::vector<GoldenDigests> table{row};
    EXPECT_TRUE(matches_golden(table, "ball", digests));
    EXPECT_FALSE(matches_golden(table, "another ball", digests));
    EXPECT_FALSE(matches_golden(table, "ball", {}));
    struct Case {
        const char* what;
        std::vector<uint64_t> run;
        const char* names;
    };
    // Works on a copy and flips one bit, the smallest change a digest can have.
    auto changed = [&digests](size_t t) {
        auto d = digests;
        d[t] ^= 1;
        return d;
    };
    auto shorter = digests;
    shorter.pop_back();
    // Tick 61 is not among the kept 0, 60, 120 and 129, so the row has to cover the whole run and
    // not just the kept values.
    const Case cases[] = {
        {"a tick between the kept ones", changed(61), "the run of ball left its golden values"},
        {"a kept tick", changed(60), "first kept tick that differs: 60"},
        {"the last tick", changed(129), "first kept tick that differs: 129"},
        {"a shorter run", shorter, "the run took 129 ticks, not 130"},
    };
    for (const Case& c : cases) {
        const auto result = matches_golden(table, "ball", c.run);
        EXPECT_FALSE(result) << c.what;
        EXPECT_THAT(std::string(result.message()), ::testing::HasSubstr(c.names)) << c.what;
    }
}

// A run recorded as text lines digests each line by its bytes.
TEST(HeadlessRunner, LineDigestsFollowTheText) {
    // The repeated line must give the same digest in both places, so each line is digested afresh
    // and not on top of those before it.
    const std::vector<std::string> lines = {"tick 0", "tick 1", "tick 0", ""};
    const std::vector<uint64_t> d = line_digests(lines);
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0], d[2]);
    EXPECT_NE(d[0], d[1]);
    EXPECT_NE(d[0], d[3]);
    // Adding a string puts its length first, so a line digest is not the XXH64 of the bare text.
    Digest one;
    one.add(std::string_view("tick 1"));
    EXPECT_EQ(d[1], one.finish());
}

}  // namespace
}  // namespace qz::game::test
