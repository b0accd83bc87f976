// The vuduza beamer in the program: quelm on the demo folder that holds the
// beams' manager and a beamer kBeamerReach north of the hero's start. The
// level start finds both routines through the level-0 program; the play
// trace shows the beamer guard, claim a beam slot, wind up and fire for
// four loops while the manager keeps the beam drawn (eight groups: the two
// glows at each end and the two ribbons' core and glow), recover and fire
// again; the hero, out of the beam's reach, is never hit.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct BeamerTraced {
    std::array<float, 3> at{};
    uint32_t state = 0;
    uint32_t sequence = 0;
    long long slot = -1;
    unsigned long long beams = 0, groups = 0;
};

// The trace's text (" beamer at [x, y, z] st S seq Q slot K beams N groups G").
std::optional<BeamerTraced> beamer_of(const PlayTraceTick& t) {
    const size_t at = t.line.find(" beamer at ");
    if (at == std::string::npos) return std::nullopt;
    BeamerTraced b;
    if (std::sscanf(t.line.c_str() + at, " beamer at [%f, %f, %f] st %u seq %u slot %lld beams %llu groups %llu",
                    &b.at[0], &b.at[1], &b.at[2], &b.state, &b.sequence, &b.slot, &b.beams, &b.groups) != 8)
        return std::nullopt;
    return b;
}

struct QuelmDemoBeamer : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-beamer-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    void SetUp() override { write_demo_folder(data, {.beamer = true}); }

    std::vector<PlayTraceTick> run(uint64_t frames) {
        std::map<std::string, std::string> env = sky_trace_env(frames, dir);
        env.emplace("QZ_LEVEL", "1");
        const ProgramRun r = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 60 + int(frames / 4));
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<PlayTraceTick> ticks = play_trace_ticks(r.out);
        EXPECT_GE(ticks.size(), frames - 1) << r.err;
        return ticks;
    }
};

TEST_F(QuelmDemoBeamer, ItFiresItsBeamAtTheHeroAndTheManagerDrawsIt) {
    const uint64_t frames = 420;
    const std::vector<PlayTraceTick> ticks = run(frames);
    ASSERT_GT(ticks.size(), 400u);
    std::vector<BeamerTraced> seen;
    for (const PlayTraceTick& t : ticks) {
        const std::optional<BeamerTraced> b = beamer_of(t);
        ASSERT_TRUE(b.has_value()) << t.line;
        seen.push_back(*b);
        EXPECT_EQ(t.pos, D::kHeroStart) << "the hero is never hit: " << t.line;
    }
    // The states in the order it passes them, each once per burst (the
    // guard's first tick, before the trace's first, has claimed the slot).
    std::vector<uint32_t> order;
    for (const BeamerTraced& b : seen)
        if (order.empty() || order.back() != b.state) order.push_back(b.state);
    ASSERT_GE(order.size(), 9u) << ticks.back().line;
    EXPECT_EQ((std::vector<uint32_t>(order.begin(), order.begin() + 9)),
              (std::vector<uint32_t>{4, 5, 6, 3, 4, 5, 6, 3, 4}))
        << ticks.back().line;
    size_t firing = 0, bursts = 0;
    for (size_t k = 0; k < seen.size(); ++k) {
        const BeamerTraced& b = seen[k];
        EXPECT_NEAR(b.at[0], D::kBeamerSpot[0], 1e-4f) << "it guards where it stands: " << ticks[k].line;
        EXPECT_NEAR(b.at[1], D::kBeamerSpot[1], 1e-4f) << ticks[k].line;
        if (k > 0 && b.state == 5 && seen[k - 1].state != 5) ++bursts;
        if (b.state == 4 || b.state == 5) {
            EXPECT_EQ(b.beams, 1u) << "its slot is claimed from the wind-up: " << ticks[k].line;
        } else {
            EXPECT_EQ(b.slot, -1) << ticks[k].line;
            EXPECT_EQ(b.beams, 0u) << ticks[k].line;
        }
        if (b.state == 5 && k > 0 && seen[k - 1].state == 5) {
            ++firing;
            EXPECT_EQ(b.sequence, 6u) << ticks[k].line;
            // Refreshed by the beamer, then stepped by the manager: alive.
            EXPECT_EQ(b.slot, 4) << "kept while it fires: " << ticks[k].line;
            // The frame hook of the last frame drew the beam: eight groups.
            if (k > 1 && seen[k - 2].state == 5) {
                EXPECT_EQ(b.groups, 8u) << ticks[k].line;
            }
        }
        if (b.state == 3 && k > 2 && seen[k - 2].state == 3) {
            EXPECT_EQ(b.groups, 0u) << ticks[k].line;
        }
    }
    EXPECT_GE(bursts, 2u) << "it fires again after its recovery";
    EXPECT_GT(firing, 60u);
}

TEST_F(QuelmDemoBeamer, WithoutTheLevelZeroProgramItStandsStill) {
    fs::remove_all(data / "levels/00");
    const std::vector<PlayTraceTick> ticks = run(60);
    ASSERT_GT(ticks.size(), 50u);
    for (const PlayTraceTick& t : ticks) {
        const std::optional<BeamerTraced> b = beamer_of(t);
        ASSERT_TRUE(b.has_value()) << t.line;
        EXPECT_EQ(b->state, 0u) << t.line;
        EXPECT_EQ(b->beams, 0u) << t.line;
        EXPECT_EQ(b->groups, 0u) << t.line;
    }
}

}  // namespace
}  // namespace qz::engine
