// The destructible flyer in the program: quelm on the demo folder that holds
// a flyer on its loop path. The play trace shows it set off from the path's
// first point at once and fly the loop at its speed, turning as it goes.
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
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct FlyerTraced {
    std::array<float, 3> at{};
    uint32_t state = 0;
    float yaw = 0;
};

// The trace's flyer text (" flyer at [x, y, z] st S yaw Y"), none without it.
std::optional<FlyerTraced> flyer_of(const PlayTraceTick& t) {
    const size_t at = t.line.find(" flyer at ");
    if (at == std::string::npos) return std::nullopt;
    FlyerTraced f;
    if (std::sscanf(t.line.c_str() + at, " flyer at [%f, %f, %f] st %u yaw %f", &f.at[0], &f.at[1], &f.at[2], &f.state,
                    &f.yaw) != 5)
        return std::nullopt;
    return f;
}

float flyer_trace_gap(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

struct QuelmDemoFlyer : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-flyer-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    void SetUp() override { write_demo_folder(data, {.flyer = true}); }
};

// From the first traced tick the flyer follows its loop: by frame 60 it has
// come a good way from where it set off, every tick a step of about its
// speed, never leaving the loop's ring (its first segment runs from point 0
// to point 2, inside the ring) or its height band, its heading
// turning with the loop. The digests are pinned.
TEST_F(QuelmDemoFlyer, ItFliesAlongItsPath) {
    const uint64_t frames = 130;
    std::map<std::string, std::string> env = sky_trace_env(frames, dir);
    env.emplace("QZ_LEVEL", "1");
    env.emplace("QZ_PLAY_SCRIPT", "100-101:stick 0 0");
    const ProgramRun run = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 60 + int(frames / 4));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(run.out);
    ASSERT_GE(ticks.size(), frames - 1) << run.err;
    std::vector<FlyerTraced> seen;
    for (size_t k = 0; k < ticks.size(); ++k) {
        const std::optional<FlyerTraced> f = flyer_of(ticks[k]);
        ASSERT_TRUE(f.has_value()) << ticks[k].line;
        seen.push_back(*f);
    }
    const auto& c = D::kFlyerPathCentre;
    const float start[3] = {c[0] + D::kFlyerPathRadius, c[1], D::kFlyerHeight};
    EXPECT_LT(std::hypot(seen[0].at[0] - start[0], seen[0].at[1] - start[1]), 1.0f) << ticks[0].line;
    float yaw_low = 10, yaw_high = -10;
    for (size_t k = 0; k < seen.size(); ++k) {
        EXPECT_EQ(seen[k].state, 1u) << ticks[k].line;
        const float ring = std::hypot(seen[k].at[0] - c[0], seen[k].at[1] - c[1]);
        EXPECT_GT(ring, D::kFlyerPathRadius * 0.4f) << ticks[k].line;  // the first segment cuts across to point 2
        EXPECT_LT(ring, D::kFlyerPathRadius * 1.2f) << ticks[k].line;
        EXPECT_NEAR(seen[k].at[2], D::kFlyerHeight, 1.2f) << ticks[k].line;
        if (k >= 3) {
            const float step = flyer_trace_gap(seen[k].at, seen[k - 1].at);
            EXPECT_NEAR(step, D::kFlyerSpeed, 0.06f) << ticks[k].line;
        }
        yaw_low = std::min(yaw_low, seen[k].yaw);
        yaw_high = std::max(yaw_high, seen[k].yaw);
    }
    ASSERT_GT(seen.size(), 60u);
    EXPECT_GT(flyer_trace_gap(seen[60].at, seen[0].at), 8.0f) << "moved along its path by frame 60";
    EXPECT_GT(yaw_high - yaw_low, 1.0f) << "it turns with the loop";
    struct Pin {
        size_t tick;
        uint64_t digest;
    };
    const Pin pins[] = {{0, 0xa2c13a72a19eb9d7}, {60, 0x76a04a700bfddebc}, {120, 0x4b8f4527f7c1f689}};
    for (const Pin& p : pins) {
        ASSERT_LT(p.tick, ticks.size());
        EXPECT_EQ(ticks[p.tick].digest, p.digest) << fmt::format("tick {} digest {:#018x}", p.tick, ticks[p.tick].digest);
    }
}

}  // namespace
}  // namespace qz::engine
