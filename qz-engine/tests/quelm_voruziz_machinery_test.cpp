// The level-14 floor pad, group lift and ribbon kill zone in the program:
// quelm on the demo folder that holds the cart and the rail bot and, beside
// them, a pad east of the hero's start, a lift whose three steps lie sunk
// and hidden until the pad is pressed, and the ribbon zone with its kill
// cuboid. Walking onto the pad the hero turns it green for good and the
// lift raises its steps to their homes in 120 ticks, which the pictures
// before and after show; walking into the kill cuboid takes all his health.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/fx_capture_shot.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// East from the walk start for 60 ticks (onto the pad), then standing.
constexpr const char* kVmPadScript = "10-70:stick 0 -127";
constexpr const char* kVmRibbonsScript = "10-120:stick 0 -127";
// The pad's green, bytes R, G, B, A from the low one.
constexpr uint32_t kVmGreen = 0x80208020u;
constexpr float kVmSink = 20.0f;
// The camera south-west of the steps, looking at the middle one.
constexpr const char* kVmCam = "58,46,25,66,57,20.5";

struct QuelmVoruzizMachinery : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-voruziz-machinery-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.voruziz_cart = true, .voruziz_cart_machinery = true}); }

    TracedPlay play(const std::array<float, 3>& start, uint64_t frames, const char* script) const {
        return {.data = data, .dir = dir, .level = 1, .hero_at = start, .script = script, .frames = frames};
    }
};

// The pad's, the lift's and the hero's segments of a trace line.
struct VmTick {
    PlayTraceTick t;
    bool pad = false, lift = false, lifted = false;
    unsigned pad_state = 0, pad_colour = 0, lift_state = 0, hidden = 0;
    float height = 0;
    int hp = 0;
    unsigned flag_events = 0;
};
std::vector<VmTick> vm_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<VmTick>(ticks, [](const std::string& line, VmTick& r) {
        scan_after(line, "| hp ", "%d", &r.hp);
        r.pad = scan_after(line, " vpad st ", "%u col %x", &r.pad_state, &r.pad_colour);
        r.lift = scan_after(line, " vlift st ", "%u", &r.lift_state);
        r.lifted = scan_after(line, " vlift st ", "%*u z %f hidden %u", &r.height, &r.hidden);
        scan_after(line, " flow24 ", "%u", &r.flag_events);
    });
}

bool vm_on_pad(const PlayTraceTick& t) {
    return std::fabs(t.pos[0] - D::kVoruzizPadSpot[0]) <= 1.0f && std::fabs(t.pos[1] - D::kVoruzizPadSpot[1]) <= 1.0f;
}

// Waiting, the pad pulses grey and the steps lie 20 below their homes,
// hidden. The tick the hero first stands on it, it turns green (state 2)
// and stays so; the lift sees it then (it updates after the pad), and
// from the next tick its first step, shown, climbs on every tick (the ease
// 2m - m^2, so ever slower) up to its home, which it reaches on the 120th;
// then the lift is done (state 3). The lift's flag event reaches the
// level's flow requests once, the tick its rise starts. Two runs trace alike; the digests are pinned.
TEST_F(QuelmVoruzizMachinery, OnThePadItTurnsGreenAndTheLiftRaisesItsSteps) {
    constexpr uint64_t kFrames = 260;
    const TracedPlay p = play(D::kVoruzizPadWalkStart, kFrames, kVmPadScript);
    const std::vector<PlayTraceTick> ticks = traced_play(p);
    ASSERT_GE(ticks.size(), kFrames - 1);
    const std::vector<VmTick> r = vm_ticks(ticks);
    const float home = D::kVoruzizLiftSteps[0][2];
    size_t pressed = r.size();
    for (size_t k = 0; k < r.size(); ++k) {
        ASSERT_TRUE(r[k].pad && r[k].lifted) << r[k].t.line;
        if (r[k].pad_state == 2) {
            pressed = k;
            break;
        }
        EXPECT_EQ(r[k].pad_state, 1u) << r[k].t.line;
        const unsigned grey = r[k].pad_colour & 0xFFu;
        EXPECT_EQ(r[k].pad_colour, grey | grey << 8 | grey << 16 | 0x80u << 24) << "grey: " << r[k].t.line;
        EXPECT_EQ(r[k].lift_state, 1u) << r[k].t.line;
        EXPECT_EQ(r[k].height, home - kVmSink) << r[k].t.line;
        EXPECT_EQ(r[k].hidden, 1u) << r[k].t.line;
    }
    ASSERT_LT(pressed, r.size()) << "never pressed: " << r.back().t.line;
    EXPECT_TRUE(vm_on_pad(r[pressed].t)) << r[pressed].t.line;
    EXPECT_FALSE(vm_on_pad(r[0].t)) << r[0].t.line;
    EXPECT_EQ(r[pressed].pad_colour, kVmGreen) << r[pressed].t.line;
    // The tick the lift sees the pressed pad: it starts its countdown, its
    // steps still down; from the next one they climb, shown.
    size_t seen = pressed;
    while (seen < r.size() && r[seen].lift_state == 1) ++seen;
    ASSERT_LT(seen + 121, r.size());
    EXPECT_LE(seen - pressed, 1u) << r[seen].t.line;
    EXPECT_EQ(r[seen].lift_state, 2u) << r[seen].t.line;
    EXPECT_EQ(r[seen].height, home - kVmSink) << r[seen].t.line;
    // Its flag event word, queued once as the rise starts.
    for (size_t k = 0; k < r.size(); ++k) EXPECT_EQ(r[k].flag_events, k < seen ? 0u : 1u) << r[k].t.line;
    for (size_t k = pressed; k < r.size(); ++k) {
        EXPECT_EQ(r[k].pad_state, 2u) << r[k].t.line;
        EXPECT_EQ(r[k].pad_colour, kVmGreen) << r[k].t.line;
    }
    for (size_t k = seen + 1; k <= seen + 120; ++k) {
        EXPECT_EQ(r[k].hidden, 0u) << r[k].t.line;
        EXPECT_GT(r[k].height, r[k - 1].height) << "climbing: " << r[k].t.line;
        if (k > seen + 1) {
            EXPECT_LT(r[k].height - r[k - 1].height, r[k - 1].height - r[k - 2].height) << "slowing: " << r[k].t.line;
        }
    }
    EXPECT_LT(r[seen + 119].height, home) << r[seen + 119].t.line;
    for (size_t k = seen + 120; k < r.size(); ++k) {
        EXPECT_EQ(r[k].height, home) << "home 120 ticks on: " << r[k].t.line;
        EXPECT_EQ(r[k].lift_state, 3u) << r[k].t.line;
    }
    const std::vector<PlayTraceTick> again = traced_play(p);
    ASSERT_EQ(again.size(), ticks.size());
    for (size_t k = 0; k < ticks.size(); ++k) ASSERT_EQ(again[k].line, ticks[k].line);
    EXPECT_EQ(pressed, 66u);
    expect_pinned_digests(ticks, {{0, 0x052ce5a8326bbbddull}, {66, 0x0f27e70c5af567aaull}, {kFrames - 2, 0xff7d9dbb3e2165daull}});
}

// The picture the tick the pad turns green and the one 120 ticks later,
// from a fixed view of the steps: between them the steps have risen out of
// the floor, so the second differs from the first most where they stand.
TEST_F(QuelmVoruzizMachinery, ThePicturesBeforeAndAfterTheRiseDifferWhereTheStepsStand) {
    const auto trace = [&](uint64_t frames) {
        TracedPlay p = play(D::kVoruzizPadWalkStart, frames, kVmPadScript);
        p.more["QZ_CAM"] = kVmCam;
        return p;
    };
    const std::vector<VmTick> r = vm_ticks(traced_play(trace(160)));
    size_t pressed = 0;
    while (pressed < r.size() && r[pressed].pad_state != 2) ++pressed;
    ASSERT_LT(pressed, r.size());
    const auto picture = [&](uint64_t frames, const char* name) {
        const TracedPlayRun run = traced_play_whole(trace(frames));
        EXPECT_FALSE(run.ticks.empty());
        fs::copy_file(dir / "last.png", dir / name, fs::copy_options::overwrite_existing);
        auto png = platform::read_png(dir / name);
        EXPECT_TRUE(png.ok()) << name;
        return png.ok() ? std::move(png).value() : platform::PngPicture{};
    };
    const uint64_t at = r[pressed].t.tick;
    const platform::PngPicture before = picture(at + 1, "before.png");
    const platform::PngPicture after = picture(at + 121, "after.png");
    ASSERT_GT(before.width, 0u);
    // The steps stand in x W/4 .. 5W/8, y 3H/8 .. 5H/8 of this view; the
    // hero, who walked on, and the rest of the scene change far less.
    size_t there = 0, elsewhere = 0;
    const auto in_steps = [&](uint32_t x, uint32_t y) {
        return 4 * x >= before.width && 8 * x < 5 * before.width && 8 * y >= 3 * before.height &&
               8 * y < 5 * before.height;
    };
    for_each_changed_pixel(after, before, 24, [&](uint32_t x, uint32_t y, const uint8_t*, const uint8_t*, int) {
        (in_steps(x, y) ? there : elsewhere) += 1;
    });
    const double area = double(before.width) * double(before.height);
    const double share = area * 3.0 / 32.0;  // the steps' part of the picture
    EXPECT_GT(there, 5000u) << "the steps risen";
    EXPECT_GT(double(there) / share, 4.0 * double(elsewhere) / (area - share))
        << there << " changed where the steps stand against " << elsewhere << " elsewhere";
}

// Walking east into the ribbon zone's kill cuboid (x from 58), the hero
// keeps his health up to it; the tick he is inside it the zone strikes him
// with a lethal hit and his health is 0. Two runs trace alike; the digests
// are pinned.
TEST_F(QuelmVoruzizMachinery, InTheRibbonZoneTheHerosHealthDropsToZero) {
    // (Before the death's reload, which starts the level again.)
    constexpr uint64_t kFrames = 110;
    const TracedPlay p = play(D::kVoruzizRibbonsWalkStart, kFrames, kVmRibbonsScript);
    const std::vector<PlayTraceTick> ticks = traced_play(p);
    const std::vector<VmTick> r = vm_ticks(ticks);
    ASSERT_GE(r.size(), kFrames - 1);
    const int whole = r[0].hp;
    ASSERT_GT(whole, 0) << r[0].t.line;
    const float zone_west = D::kVoruzizRibbonsKillZone[0] - 2.0f;
    size_t inside = 0;
    while (inside < r.size() && r[inside].t.pos[0] < zone_west) ++inside;
    ASSERT_LT(inside, r.size()) << "never in the zone: " << r.back().t.line;
    size_t struck = 0;
    while (struck < r.size() && r[struck].hp > 0) ++struck;
    ASSERT_LT(struck, r.size()) << "never struck: " << r.back().t.line;
    for (size_t k = 0; k < struck; ++k) EXPECT_EQ(r[k].hp, whole) << r[k].t.line;
    EXPECT_GE(struck, inside) << r[struck].t.line;
    EXPECT_LE(struck, inside + 1) << r[struck].t.line;
    EXPECT_EQ(r[struck].hp, 0) << r[struck].t.line;
    EXPECT_EQ(struck, 66u);
    const std::vector<PlayTraceTick> again = traced_play(p);
    ASSERT_EQ(again.size(), ticks.size());
    for (size_t k = 0; k < ticks.size(); ++k) ASSERT_EQ(again[k].line, ticks[k].line);
    expect_pinned_digests(ticks, {{0, 0xc41414c39755158bull}, {66, 0xba6d9c1ba3a9650bull}});
}

// Without the cart the machinery has no level-14 program to run in: the
// folder is refused.
TEST(QuelmVoruzizMachineryFolder, NeedsTheCart) {
    const fs::path dir = fresh_dir("demo-voruziz-machinery-refusal");
    EXPECT_THROW(write_demo_folder(dir / "alone", {.voruziz_cart_machinery = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
