// The vuduza beamer in the program: quelm on the demo folder that holds the
// beams' manager and a beamer kBeamerReach north of the hero's start. The
// level start finds both routines through the level-0 program; the play
// trace shows the beamer guard, claim a beam slot, wind up and fire for
// four loops while the manager keeps the beam drawn (eight groups: the two
// glows at each end and the two ribbons' core and glow), recover and fire
// again; the hero, out of the beam's reach, is never hit.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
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

struct QuelmDemoBeamer : GivenItemTest {
    QuelmDemoBeamer() : GivenItemTest("demo-beamer-", {.beamer = true}) {}

    std::string out;

    std::vector<PlayTraceTick> run(uint64_t frames, std::map<std::string, std::string> extra = {}) {
        TracedRun r = run_traced(data, dir, frames, "", [&](std::map<std::string, std::string>& env) {
            for (auto& [k, v] : extra) env[k] = v;
        });
        out = r.run.out;
        return std::move(r.ticks);
    }
};

TEST_F(QuelmDemoBeamer, ItFiresItsBeamAtTheHeroAndTheManagerDrawsIt) {
    const uint64_t frames = 420;
    const std::vector<PlayTraceTick> ticks = run(frames, {{"QZ_PART_STATS", "1"}});
    // The sparkles at its eye and at the beam's ends are particles of type 69.
    const size_t stats = out.find("by type [");
    ASSERT_NE(stats, std::string::npos) << out.substr(0, 2000);
    EXPECT_NE(out.substr(stats, out.find(']', stats) - stats).find(" 69:"), std::string::npos)
        << out.substr(stats, 200);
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

// Pictures from beside the beamer at 416p: at frame 70 it fires, at frame
// 110 it recovers with no beam. Against the same frames of a folder whose
// level-0 program lacks its routine (the beamer inert, nothing of it drawn
// but its body),
// the beam changes far more of the picture than the eye glow and sparkles
// alone.
TEST_F(QuelmDemoBeamer, TheCaptureShowsTheBeamWhileItFires) {
    const auto capture = [&](const std::string& name, uint64_t frame) {
        const fs::path shot = dir / name;
        run(frame, {{"QZ_CAM", "63,54,22.5,56,54,21"}, {"QZ_SCREENSHOT", shot.string()}});
        auto picture = platform::read_png(shot);
        EXPECT_TRUE(picture.ok()) << name;
        return picture.ok() ? std::move(picture).value() : platform::PngPicture{};
    };
    const platform::PngPicture firing = capture("firing.png", 70), recovering = capture("recovering.png", 110);
    write_demo_folder(dir / "beamer", {.beamer = true});
    write_demo_folder(data, {});
    fs::copy(dir / "beamer/levels/01", data / "levels/01", fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    const platform::PngPicture still70 = capture("still-70.png", 70), still110 = capture("still-110.png", 110);
    const auto changed = [](const platform::PngPicture& a, const platform::PngPicture& b) {
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_GT(a.width, 0u);
        size_t n = 0;
        const size_t pixels = size_t(a.width) * a.height;
        if (a.pixels.size() != b.pixels.size()) return n;
        for (size_t p = 0; p < pixels; ++p) {
            int d = 0;
            for (uint32_t k = 0; k < 3; ++k)
                d = std::max(d, std::abs(int(a.pixels[p * a.channels + k]) - int(b.pixels[p * b.channels + k])));
            if (d > 24) ++n;
        }
        return n;
    };
    const size_t beam = changed(firing, still70), glow = changed(recovering, still110);
    EXPECT_GT(beam, 400u) << "the beam's glows and ribbons";
    EXPECT_GT(beam, 3 * glow + 100) << beam << " vs " << glow;
}

TEST_F(QuelmDemoBeamer, WithoutItsRoutineInTheLevelZeroProgramItStandsStill) {
    // The plain folder's level 0 with the beamer's level 1.
    write_demo_folder(dir / "beamer", {.beamer = true});
    write_demo_folder(data, {});
    fs::copy(dir / "beamer/levels/01", data / "levels/01", fs::copy_options::overwrite_existing | fs::copy_options::recursive);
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
