// The level-2 path flyer in the program: quelm on the demo folder that holds
// one on a ten-point ring. The level start finds its routine through the
// level-2 program; the play trace shows it set off from the ring's first
// point, fly round it a third of a unit a tick, its parameter growing by a
// third of the first segment's length a tick, and its colour pulse flare
// red and fade once every 60 ticks.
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
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct PathFlyerTraced {
    std::array<float, 3> at{};
    uint32_t state = 0;
    float parameter = 0;
    uint32_t colour = 0;
};

// The trace's text (" pflyer at [x, y, z] st S par P col C"), none without it.
std::optional<PathFlyerTraced> path_flyer_of(const PlayTraceTick& t) {
    const size_t at = t.line.find(" pflyer at ");
    if (at == std::string::npos) return std::nullopt;
    PathFlyerTraced f;
    if (std::sscanf(t.line.c_str() + at, " pflyer at [%f, %f, %f] st %u par %f col %x", &f.at[0], &f.at[1], &f.at[2],
                    &f.state, &f.parameter, &f.colour) != 6)
        return std::nullopt;
    return f;
}

struct QuelmPathFlyer : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-path-flyer-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    std::vector<PlayTraceTick> run(uint64_t frames) {
        // The view looks down on the ring from the south, so that the flyer
        // is drawn (a flyer out of view neither pulses nor trails).
        return run_traced(data, dir, frames, "100-101:stick 0 0",
                          [](std::map<std::string, std::string>& env) { env["QZ_CAM"] = "70,12,46,70,40,28"; })
            .ticks;
    }
};

TEST_F(QuelmPathFlyer, ItFliesRoundItsRingAndPulses) {
    write_demo_folder(data, {.path_flyer = true});
    const uint64_t frames = 130;
    const std::vector<PlayTraceTick> ticks = run(frames);
    ASSERT_GT(ticks.size(), 120u);
    std::vector<PathFlyerTraced> seen;
    for (const PlayTraceTick& t : ticks) {
        const std::optional<PathFlyerTraced> f = path_flyer_of(t);
        ASSERT_TRUE(f.has_value()) << t.line;
        seen.push_back(*f);
    }
    const auto& c = D::kPathFlyerCentre;
    const float r = D::kPathFlyerRadius;
    // The first segment: 2r sin(pi/10) across and a unit up; a third of a
    // unit a tick.
    const float segment = std::hypot(2.0f * r * std::sin(0.31415927f), 1.0f);
    const float pace = 0.33333334f / segment;
    EXPECT_LT(std::hypot(seen[0].at[0] - (c[0] + r), seen[0].at[1] - c[1]), 0.5f) << ticks[0].line;
    size_t bright = 0;
    for (size_t k = 0; k < seen.size(); ++k) {
        EXPECT_EQ(seen[k].state, 1u) << ticks[k].line;
        const float ring = std::hypot(seen[k].at[0] - c[0], seen[k].at[1] - c[1]);
        EXPECT_GT(ring, r * 0.95f) << "the chords stay near the ring: " << ticks[k].line;
        EXPECT_LT(ring, r + 1e-3f) << ticks[k].line;
        EXPECT_GE(seen[k].at[2], D::kPathFlyerHeight - 1e-3f) << ticks[k].line;
        EXPECT_LE(seen[k].at[2], D::kPathFlyerHeight + 1.0f + 1e-3f) << ticks[k].line;
        // Drawn from the first frame on, it pulses from the second tick.
        if (k >= 1) {
            EXPECT_EQ(seen[k].colour >> 24, 0x80u) << "alpha 128 throughout: " << ticks[k].line;
        }
        if ((seen[k].colour & 0xffu) > 128) ++bright;
        if (k >= 1) {
            EXPECT_NEAR(seen[k].parameter - seen[k - 1].parameter, pace, 1e-4f) << ticks[k].line;
            const float step = std::hypot(seen[k].at[0] - seen[k - 1].at[0], seen[k].at[1] - seen[k - 1].at[1],
                                          seen[k].at[2] - seen[k - 1].at[2]);
            EXPECT_LT(step, 0.36f) << ticks[k].line;
            EXPECT_GT(step, 0.3f) << ticks[k].line;
        }
    }
    EXPECT_GT(std::hypot(seen[90].at[0] - seen[0].at[0], seen[90].at[1] - seen[0].at[1]), 15.0f)
        << "half way round by tick 90: " << ticks[90].line;
    // The pulse is bright while sin(phase) > 0.9016: about 9 ticks in 60,
    // twice in the run.
    EXPECT_GE(bright, 12u);
    EXPECT_LE(bright, 24u);

    // Without the level-2 program the flyer keeps its placed state and spot.
    fs::remove_all(data / "levels/02");
    const std::vector<PlayTraceTick> unmatched = run(40);
    ASSERT_GT(unmatched.size(), 30u);
    for (const PlayTraceTick& t : unmatched) {
        const std::optional<PathFlyerTraced> f = path_flyer_of(t);
        ASSERT_TRUE(f.has_value()) << t.line;
        EXPECT_EQ(f->state, 0u) << t.line;
        EXPECT_EQ(f->colour, 0u) << t.line;
    }
}

}  // namespace
}  // namespace qz::engine
