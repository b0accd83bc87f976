// Level 16's force field in the program: quelm on level 16 of the demo
// folder, which holds two emitters at one height, their switch and its beam
// west of the ledge. The level start finds the emitters', the switch's and
// the beam's routines in the level's program.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_picture.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoVazidaField : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-vazida-field-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.vazida_field = true}); }

    std::vector<PlayTraceTick> play(uint64_t frames, const char* script) {
        return traced_play({.data = data, .dir = dir, .level = 16, .hero_at = D::kVazidaFieldWalkStart,
                            .script = script, .frames = frames});
    }
};

// The field's segment of a trace line.
struct FieldTick {
    PlayTraceTick t;
    bool field = false;
    unsigned on = 0, state = 0, switched = 0;
    int partner = 0;
};
std::vector<FieldTick> field_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<FieldTick>(ticks, [](const std::string& line, FieldTick& r) {
        r.field = scan_after(line, " field on ", "%u partner %d switch st %u on %u", &r.on, &r.partner, &r.state,
                             &r.switched);
    });
}

// The emitters pair up at once (the second's partner link names the first)
// and the field is on (its leader keeps it drawn and sounding) while the
// switch spins armed (state 1). Struck once with the wrench, the switch
// turns on (state 2, its unit byte 1) and the field goes off the next tick;
// 120 ticks on the switch turns off and is armed again, and the field comes
// back on the tick after. (The swing's later hits, taken while the switch
// was on, are still its damage entry then, and turn it on again at once.)
// Never struck, the field stays on. Two runs trace alike; the
// digests are pinned.
TEST_F(QuelmDemoVazidaField, StruckOnceTheSwitchHoldsTheFieldOffForItsOnTime) {
    constexpr uint64_t kFrames = 210;
    struct Case {
        const char* script;
        bool strikes;
    };
    constexpr Case kCases[] = {{"10-40:stick 0 -127, 60:press square", true}, {"10-40:stick 0 -127", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.script);
        const std::vector<PlayTraceTick> ticks = play(kFrames, c.script);
        ASSERT_GE(ticks.size(), kFrames - 1);
        const std::vector<FieldTick> r = field_ticks(ticks);
        for (const FieldTick& t : r) {
            ASSERT_TRUE(t.field) << t.t.line;
            EXPECT_EQ(t.partner, r.front().partner) << t.t.line;
        }
        EXPECT_GT(r.front().partner, 0) << "paired: " << r.front().t.line;
        const auto hit = std::find_if(r.begin(), r.end(), [](const FieldTick& t) { return t.state == 2; });
        if (!c.strikes) {
            EXPECT_EQ(hit, r.end()) << hit->t.line;
            for (const FieldTick& t : r) {
                EXPECT_EQ(t.on, 1u) << t.t.line;
                EXPECT_EQ(t.switched, 0u) << t.t.line;
            }
            continue;
        }
        ASSERT_NE(hit, r.end()) << "never struck: " << r.back().t.line;
        const size_t h = size_t(hit - r.begin());
        ASSERT_LT(h + 125, r.size()) << r[h].t.line;
        for (size_t k = 0; k < h; ++k) {
            EXPECT_EQ(r[k].on, 1u) << r[k].t.line;
            EXPECT_EQ(r[k].state, 1u) << "armed: " << r[k].t.line;
        }
        const auto back = std::find_if(r.begin() + long(h), r.end(), [](const FieldTick& t) { return t.state == 1; });
        ASSERT_NE(back, r.end()) << "never off again: " << r.back().t.line;
        const size_t b = size_t(back - r.begin());
        EXPECT_NEAR(double(b - h), 120.0, 1.0) << "its on-time: " << r[b].t.line;
        for (size_t k = h; k < b; ++k) {
            EXPECT_EQ(r[k].switched, 1u) << r[k].t.line;
            if (k > h) {
                EXPECT_EQ(r[k].on, 0u) << "the field off: " << r[k].t.line;
            }
        }
        ASSERT_LT(b + 1, r.size());
        EXPECT_EQ(r[b].switched, 0u) << "armed again: " << r[b].t.line;
        EXPECT_EQ(r[b + 1].on, 1u) << "the field back on: " << r[b + 1].t.line;
        expect_same_trace(ticks, play(kFrames, c.script));
        expect_pinned_digests(ticks, {{0, 0x70ab98bf13805c8b}, {60, 0x211b449b0e815b53}, {120, 0x27d86be6357ae200},
                                      {208, 0x964a708d0180af76}});
    }
}

// Pixels of a picture between the emitters (the middle half across, from
// three eighths to four sevenths down: over the floor, above the hero) that
// show the field's beams: light cyan where the floor is green.
size_t beam_pixels(const platform::PngPicture& a) {
    return count_pixels(a, {.x0 = 1, .x1 = 3, .xd = 4, .y0 = 3 * 7, .y1 = 4 * 8, .yd = 8 * 7},
                        [](int r, int g, int b) { return b > 170 && g > 200 && r < 150; });
}

// The emitters' picture from the south after `frames` frames of `script`.
platform::PngPicture field_picture(const fs::path& data, const fs::path& dir, uint64_t frames, const char* script) {
    return traced_picture(
        {.data = data, .dir = dir, .level = 16, .hero_at = D::kVazidaFieldWalkStart, .script = script, .frames = frames},
        D::kVazidaFieldCamera);
}

// While the field is on its beams stand between the emitters, drawn with
// the frame's effects: before the wrench's strike and, never struck, later
// on too. Struck, the switch holds the field off and the beams are gone.
TEST_F(QuelmDemoVazidaField, ItsBeamsShowWhileItIsOnAndNotWhileTheSwitchHoldsItOff) {
    const size_t before = beam_pixels(field_picture(data, dir / "before", 50, "10-40:stick 0 -127, 60:press square"));
    const size_t on = beam_pixels(field_picture(data, dir / "on", 110, "10-40:stick 0 -127"));
    const size_t off = beam_pixels(field_picture(data, dir / "off", 110, "10-40:stick 0 -127, 60:press square"));
    const std::string seen = fmt::format("before the strike {} never struck {} held off {}", before, on, off);
    EXPECT_GT(before, 1500u) << seen;
    EXPECT_GT(on, 1500u) << seen;
    EXPECT_LT(off, 100u) << seen;
}

// The field takes the place (blocks, spawn ids) of the escape controller
// and the other units there, and level 16 whole, and its group 0 is the
// level's only one: with each of those it is refused, and so is a second
// level.
TEST(QuelmDemoVazidaFieldFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-vazida-field-refusals");
    expect_refused_beside(dir, &DemoVariant::vazida_field,
                          {&DemoVariant::escape, &DemoVariant::vazida_host, &DemoVariant::vazida_arena,
                           &DemoVariant::rarovi_pool, &DemoVariant::pulse_lights});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .vazida_field = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
