// The dropship in the program: quelm on the demo folder that holds a
// dropship with two passengers on a path of its own, its trigger cuboid
// about the hero's start. The play trace shows it appear at once, fly its
// path down to its stop point, land there and let its passengers out one
// after the other, while it flies on.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct DropshipTraced {
    std::array<float, 3> at{};
    uint32_t phase = 0, landed = 0, seats = 0, hidden = 0, freed = 0;
};

// The trace's dropship text (" dropship at [x, y, z] ph P landed L seats S
// hidden H freed F"), none without it.
std::optional<DropshipTraced> dropship_of(const PlayTraceTick& t) {
    const size_t at = t.line.find(" dropship at ");
    if (at == std::string::npos) return std::nullopt;
    DropshipTraced d;
    if (std::sscanf(t.line.c_str() + at, " dropship at [%f, %f, %f] ph %u landed %u seats %u hidden %u freed %u",
                    &d.at[0], &d.at[1], &d.at[2], &d.phase, &d.landed, &d.seats, &d.hidden, &d.freed) != 8)
        return std::nullopt;
    return d;
}

struct QuelmDemoDropship : GivenItemTest {
    QuelmDemoDropship() : GivenItemTest("demo-dropship-", {.dropship = true}) {}
};

// From the first traced tick the dropship is out and flying (the hero stands
// in its trigger cuboid from the start): it comes down its path to the stop
// point, lands there and lets its first passenger out on the landing tick,
// the second 20 to 30 ticks later, flying on; it is removed as it sets off
// on its path's last segment. The digests are pinned.
TEST_F(QuelmDemoDropship, ItFliesDownToItsStopPointLandsAndLetsItsPassengersOut) {
    const uint64_t frames = 160;
    const std::vector<PlayTraceTick> ticks = run_traced(data, dir, frames, "150-151:stick 0 0").ticks;
    ASSERT_GE(ticks.size(), frames - 1);
    std::vector<DropshipTraced> seen;
    for (const PlayTraceTick& t : ticks) {
        const std::optional<DropshipTraced> d = dropship_of(t);
        if (!d) break;
        seen.push_back(*d);
    }
    ASSERT_GT(seen.size(), 60u);
    ASSERT_LT(seen.size(), ticks.size()) << "removed before the run ends";
    for (size_t k = seen.size(); k < ticks.size(); ++k) EXPECT_FALSE(dropship_of(ticks[k])) << ticks[k].line;
    const auto& start = D::kDropshipPath[0];
    const auto& stop = D::kDropshipPath[D::kDropshipStop];
    EXPECT_LT(std::hypot(seen[0].at[0] - start[0], seen[0].at[2] - start[2]), 1.0f) << ticks[0].line;
    size_t landed = 0;
    for (size_t k = 0; k < seen.size(); ++k) {
        EXPECT_EQ(seen[k].phase, 2u) << ticks[k].line;
        EXPECT_EQ(seen[k].hidden, 0u) << ticks[k].line;
        EXPECT_NEAR(seen[k].at[1], start[1], 0.01f) << ticks[k].line;
        if (landed == 0 && seen[k].landed == 1) landed = k;
        if (landed == 0) {
            EXPECT_EQ(seen[k].seats, 2u) << "carried until it lands: " << ticks[k].line;
            if (k > 0) {
                EXPECT_LE(seen[k].at[2], seen[k - 1].at[2] + 0.001f) << "coming down: " << ticks[k].line;
            }
        }
    }
    ASSERT_GT(landed, 0u);
    EXPECT_LT(std::hypot(seen[landed].at[0] - stop[0], seen[landed].at[2] - stop[2]), 1.0f)
        << "it lands at its stop point: " << ticks[landed].line;
    EXPECT_EQ(seen[landed].seats, 1u) << "the first passenger out on the landing tick: " << ticks[landed].line;
    EXPECT_EQ(seen[landed].freed, 1u) << ticks[landed].line;
    size_t second = landed;
    while (second < seen.size() && seen[second].seats == 1) ++second;
    ASSERT_LT(second, seen.size());
    EXPECT_GE(second - landed, 20u) << ticks[second].line;
    EXPECT_LE(second - landed, 31u) << ticks[second].line;
    EXPECT_EQ(seen[second].seats, 0u) << ticks[second].line;
    EXPECT_EQ(seen[second].freed, 2u) << ticks[second].line;
    EXPECT_GT(seen.back().at[0], stop[0]) << "it flew on past its stop point";
    EXPECT_GT(seen.back().at[2], stop[2] + 2.0f) << "climbing again";
    expect_pinned_digests(ticks, {{0, 0xc977baf155bec3c9}, {60, 0x14c0a1e4efa4cfec}, {120, 0x16271e9750798e46}});
}

}  // namespace
}  // namespace qz::engine
