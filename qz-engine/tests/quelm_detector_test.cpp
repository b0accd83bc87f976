// The Dezuz Urarador in the program: quelm on the demo folder whose detector
// names a model and whose hero's way east passes over a buried treasure, the
// hero given the detector. Walking with circle held, the beam reddens and the
// beep plays as he nears the treasure, and over it he digs it up.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

struct DetectorTraceTick {
    PlayTraceTick tick;
    uint32_t hand = 0;
    bool shown = false;  // the detector's text is on the line
    uint32_t mode = 0, colour = 0, beep = 0;
    std::optional<float> near;
    uint32_t treasures = 0;
    int32_t bolts = -1;  // the bolt count
};

std::vector<DetectorTraceTick> detector_trace_ticks(const std::vector<PlayTraceTick>& traced) {
    std::vector<DetectorTraceTick> ticks;
    for (const PlayTraceTick& t : traced) {
        DetectorTraceTick d{t};
        d.hand = trace_hand_item(t.line);
        if (const size_t b = t.line.find(" bolts "); b != std::string::npos)
            std::sscanf(t.line.c_str() + b, " bolts %d", &d.bolts);
        const size_t at = t.line.find(" detector mode ");
        char near[32] = {};
        if (at != std::string::npos &&
            std::sscanf(t.line.c_str() + at, " detector mode %u colour %x beep %u near %31s treasure %u", &d.mode,
                        &d.colour, &d.beep, near, &d.treasures) == 5) {
            d.shown = true;
            if (std::string(near) != "-") d.near = std::stof(near);
        }
        ticks.push_back(d);
    }
    return ticks;
}

struct QuelmDemoDetector : GivenItemTest {
    QuelmDemoDetector() : GivenItemTest("demo-detector-", {.detector_treasure = true}) {}

    std::vector<DetectorTraceTick> run(uint64_t frames, const std::string& script) {
        return detector_trace_ticks(run_given_item(data, dir, D::kDetectorItem, frames, script));
    }
};

// The beam colour the detector shows at a published distance: idle from 10
// on, else red with green and blue falling to 0 as the distance does.
uint32_t detector_colour_at(float distance) {
    if (!(distance < 10.0f)) return 0x80808080u;
    const uint32_t g = uint32_t(255.0f * distance / 10.0f) & 0xFFu;
    return 0xFF0000FFu | g << 16 | g << 8;
}

// Circle held from tick 30 and the hero walking east from tick 40 over the
// treasure: the detector is in his hand from the first ticks; the beam stays
// idle until circle has been held 16 ticks, then takes the colour of the
// published distance (from his second tick on; a tick's distance is the one
// from where he stood the tick before), reddening as he nears; the tick after he comes within a unit
// of it he digs it up (the treasure is gone and nothing is published), and
// the beam falls idle again. The dig throws the treasure's 12 bolts as three
// 5-bolt pieces that fly to him and are counted (he stops at tick 240 and
// stands while the last arrives).
TEST_F(QuelmDemoDetector, WalkingOverTheTreasureWithCircleHeldDigsItUp) {
    constexpr size_t kPress = 30;
    const std::vector<DetectorTraceTick> ticks = run(300, "30-239:press circle, 40-239:stick 0 -127");
    ASSERT_GT(ticks.size(), 290u);
    size_t dug = 0;
    for (size_t k = 1; k < ticks.size(); ++k) {
        const DetectorTraceTick& t = ticks[k];
        ASSERT_TRUE(t.shown) << t.tick.line;
        EXPECT_EQ(t.hand, D::kDetectorItem) << "in his hand: " << t.tick.line;
        EXPECT_EQ(t.mode, 1u) << t.tick.line;
        if (dug == 0 && t.treasures == 0) dug = k;
        if (dug == 0) {
            EXPECT_EQ(t.treasures, 1u) << t.tick.line;
        }
        // Its first tick in hand resets what the treasure published.
        if (dug == 0 && k >= 2) {
            ASSERT_TRUE(t.near) << "the treasure is published: " << t.tick.line;
            const std::array<float, 3>& was = ticks[k - 1].tick.pos;
            const float x = was[0] - D::kTreasureSpot[0], y = was[1] - D::kTreasureSpot[1];
            EXPECT_NEAR(*t.near, std::sqrt(x * x + y * y), 0.002f) << "from where he stood: " << t.tick.line;
        }
        if (dug != 0) continue;
        if (k <= kPress + 15 || !t.near) {
            EXPECT_EQ(t.colour, 0x80808080u) << "idle before circle is held long enough: " << t.tick.line;
        } else {
            const uint32_t want = detector_colour_at(*t.near);
            EXPECT_LE(std::abs(int(t.colour >> 8 & 0xFF) - int(want >> 8 & 0xFF)), 1) << t.tick.line;
            EXPECT_EQ(t.colour & 0xFF0000FFu, want & 0xFF0000FFu) << t.tick.line;
        }
    }
    ASSERT_GT(dug, kPress + 15) << "the treasure is dug up";
    ASSERT_TRUE(ticks[dug - 1].near);
    EXPECT_LT(ticks[dug - 1].colour, 0xFF2020FFu) << "red by then: " << ticks[dug - 1].tick.line;
    const auto gap = [&](size_t k) { return std::fabs(ticks[k].tick.pos[0] - D::kTreasureSpot[0]); };
    EXPECT_LT(gap(dug - 1), 1.0f) << "within a unit: " << ticks[dug - 1].tick.line;
    EXPECT_GE(gap(dug - 2), 1.0f) << "dug as soon as he came within it: " << ticks[dug - 2].tick.line;
    // Past the treasure lie only the placed 20- and 50-bolt pieces, so every
    // rise of 5 after the dig is a thrown piece reaching him.
    ASSERT_GE(ticks[dug - 1].bolts, 0) << ticks[dug - 1].tick.line;
    int thrown = 0;
    for (size_t k = dug; k < ticks.size(); ++k) thrown += ticks[k].bolts - ticks[k - 1].bolts == 5 ? 1 : 0;
    EXPECT_EQ(thrown, 3) << "three 5-bolt pieces: " << ticks.back().tick.line;
    EXPECT_EQ(ticks.back().bolts - ticks[dug - 1].bolts, 15 + 20 + 50) << ticks.back().tick.line;
    for (size_t k = dug; k < ticks.size(); ++k) {
        EXPECT_EQ(ticks[k].treasures, 0u) << ticks[k].tick.line;
        EXPECT_FALSE(ticks[k].near) << ticks[k].tick.line;
        if (k > dug) {
            EXPECT_EQ(ticks[k].colour, 0x80808080u) << "idle with nothing to find: " << ticks[k].tick.line;
        }
    }
}

}  // namespace
}  // namespace qz::engine
