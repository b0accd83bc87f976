// Level 5's water spouts in the program: quelm on level 5 of the demo folder,
// which holds two spouts of one moby group west of the pool, both linked to
// their switch, an activation zone south of the hero's start. The level start
// finds both routines in the level's program; the spouts wait while the hero
// stands, and once he walks into the zone they pour: the trace's particle
// count rises above anything it showed before and stays up. (The folder's
// level 5 has no water managers, so the streams fall clear of any surface,
// without splash rings.)
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoRoriveSpouts : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-rorive-spouts-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    // A traced run on level 5 from the hero's start with the play script.
    std::vector<PlayTraceTick> play(uint64_t frames, const std::string& script) {
        return traced_play({.data = data, .dir = dir, .level = 5, .script = script, .frames = frames});
    }
};

// The trace's live particle count (" parts N"), -1 when absent.
int spout_parts(const PlayTraceTick& t) {
    int n = -1;
    if (const size_t at = t.line.find(" parts "); at != std::string::npos)
        std::sscanf(t.line.c_str() + at, " parts %d", &n);
    return n;
}

// The hero stands for 60 ticks, then walks south into the switch's zone.
// Until he reaches it the particle count keeps to what the level shows
// anyway; from then on the spouts pour three droplets a tick each, and the
// count climbs well above it (to some 800 at the end) and stays there. Standing still all along, it
// never does. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoRoriveSpouts, SignallingTheSpoutsRaisesTheParticleCount) {
    write_demo_folder(data, {.rorive_spouts = true});
    constexpr uint64_t kFrames = 240;
    const char* walk = "60-110:stick 127 0";
    const std::vector<PlayTraceTick> ticks = play(kFrames, walk);
    ASSERT_GT(ticks.size(), kFrames - 5);

    const auto& c = D::kRoriveSpoutSwitchSpot;
    size_t used = 0;
    while (used < ticks.size()) {
        const auto& p = ticks[used].pos;
        if (std::hypot(p[0] - c[0], p[1] - c[1], p[2] - c[2]) < D::kRoriveSpoutSwitchRadius) break;
        ++used;
    }
    ASSERT_LT(used, kFrames - 60) << "never reached the switch: " << ticks.back().line;
    EXPECT_GT(used, 60u) << "he stood first";
    int before = 0;
    for (size_t k = 0; k < used; ++k) {
        ASSERT_GE(spout_parts(ticks[k]), 0) << ticks[k].line;
        before = std::max(before, spout_parts(ticks[k]));
    }
    int after = 0;
    for (size_t k = used + 30; k < ticks.size(); ++k) {
        after = std::max(after, spout_parts(ticks[k]));
        EXPECT_GT(spout_parts(ticks[k]), before + 20) << "pouring: " << ticks[k].line;
    }
    EXPECT_GT(after, before + 60) << "two spouts' droplets";

    const std::vector<PlayTraceTick> still = play(kFrames, "0-239:stick 0 0");
    for (const PlayTraceTick& t : still) EXPECT_LE(spout_parts(t), before + 5) << "never signalled: " << t.line;

    expect_same_trace(ticks, play(kFrames, walk));
    expect_pinned_digests(ticks, {{0, 0x55b4fb72279f4055}, {used, 0xd249a5bf97d592c4}, {kFrames - 2, 0x56315bfe0bfdb5c0}});
}

// The spouts take the place (blocks, spawn ids) of the escape controller
// and the other units there, the level's moby group 0 and level 5 whole:
// with each of those they are refused, and so is a second level beside them.
TEST(QuelmDemoRoriveSpoutsFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-rorive-spouts-refusals");
    expect_refused_beside(dir, &DemoVariant::rorive_spouts,
                          {&DemoVariant::escape, &DemoVariant::rorive_rocking, &DemoVariant::rorive_laser_gates,
                           &DemoVariant::pulse_lights});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .rorive_spouts = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
