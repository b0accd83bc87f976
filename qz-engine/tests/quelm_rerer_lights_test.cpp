// Level 12's light strips and curtain in the program: quelm on level 12 of
// the demo folder, which holds the strips hanging east of the hero and the
// curtain beside them, both in view of the camera. The level start finds
// both routines in the level's program. The strips ask for their eight
// strips' draw every tick; the curtain, in view, queues its frame hook (its
// bands' jitter) and its draw of five bands of six quads. Each is set
// against the same folder whose level-12 class table leaves the unit out
// (so it never runs, and nothing of it is drawn).
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/class_table_edit.hpp"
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

// The routines' addresses, as the level's class table names them.
constexpr uint32_t kStripsRoutineAt = 0x2EC720, kCurtainRoutineAt = 0x3081B0;
constexpr const char* kLightsStand = "0-0:stick 0 0";
constexpr uint64_t kLightsFrames = 60;
// The strips' eight quads and the curtain's five bands of six.
constexpr unsigned long long kStripsQuads = 8, kCurtainQuads = 30;

unsigned long long lights_quads_of(const PlayTraceTick& t) {
    unsigned long long quads = 0;
    if (const size_t at = t.line.find(" unit fx quads "); at != std::string::npos)
        std::sscanf(t.line.c_str() + at, " unit fx quads %llu", &quads);
    return quads;
}

platform::PngPicture lights_picture(const fs::path& file) {
    auto picture = platform::read_png(file);
    EXPECT_TRUE(picture.ok()) << file;
    return picture.ok() ? std::move(picture).value() : platform::PngPicture{};
}

// A part of the picture, in fractions of its width and height.
struct LightsRegion {
    float left, right, top, bottom;
};
// Pixels of `with` brighter and darker than `bare` (by more than 30 over the
// three channels) inside `r`.
struct LightsChange {
    size_t brighter = 0, darker = 0;
};
LightsChange lights_change(const platform::PngPicture& with, const platform::PngPicture& bare, const LightsRegion& r) {
    LightsChange c;
    for (size_t y = size_t(r.top * float(with.height)); y < size_t(r.bottom * float(with.height)); ++y)
        for (size_t x = size_t(r.left * float(with.width)); x < size_t(r.right * float(with.width)); ++x) {
            const size_t p = y * with.width + x;
            int sum = 0;
            for (uint32_t k = 0; k < 3; ++k)
                sum += int(with.pixels[p * with.channels + k]) - int(bare.pixels[p * bare.channels + k]);
            if (sum > 30) ++c.brighter;
            if (sum < -30) ++c.darker;
        }
    return c;
}

struct QuelmDemoRererLights : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-rerer-lights-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.rerer_lights = true}); }

    std::vector<PlayTraceTick> run(const fs::path& folder, const std::string& shot) {
        const auto& c = D::kRererLightsCam;
        const std::string cam = fmt::format("{},{},{},{},{},{}", c[0], c[1], c[2], c[3], c[4], c[5]);
        return traced_play({.data = folder,
                            .dir = dir,
                            .level = 12,
                            .hero_at = D::kHeroStart,
                            .script = kLightsStand,
                            .frames = kLightsFrames,
                            .more = {{"QZ_CAM", cam}, {"QZ_SCREENSHOT", (dir / shot).string()}}});
    }
};

// With both units every traced tick draws the strips' and the curtain's
// quads; leaving one out takes its quads away. The picture at frame 60
// against the same frame without the unit changes where it is drawn: the
// curtain's white bands in the middle of the view make it brighter, the
// strips' blue column on the right makes it darker. The full folder's trace
// is pinned and repeats.
TEST_F(QuelmDemoRererLights, ThePictureShowsTheStripsAndTheCurtain) {
    struct Case {
        const char* what;
        uint32_t class_id, routine;
        unsigned long long left;
        LightsRegion region;
        bool brighter;
    };
    const std::vector<PlayTraceTick> ticks = run(data, "both.png");
    ASSERT_GT(ticks.size(), kLightsFrames - 5);
    for (const PlayTraceTick& t : ticks) EXPECT_EQ(lights_quads_of(t), kStripsQuads + kCurtainQuads) << t.line;
    const platform::PngPicture both = lights_picture(dir / "both.png");
    ASSERT_GT(both.width, 0u);
    for (const Case& c : {Case{"without the strips", D::kRererStripsClass, kStripsRoutineAt, kCurtainQuads,
                               {0.66f, 0.76f, 0.1f, 0.6f}, false},
                          Case{"without the curtain", D::kRererCurtainClass, kCurtainRoutineAt, kStripsQuads,
                               {0.25f, 0.63f, 0.25f, 0.6f}, true}}) {
        SCOPED_TRACE(c.what);
        const fs::path without = dir / fmt::format("without-{}", c.class_id);
        write_demo_folder(without, {.rerer_lights = true});
        leave_out_level_class(without, 12, c.class_id, c.routine);
        const std::string shot = fmt::format("without-{}.png", c.class_id);
        const std::vector<PlayTraceTick> plain = run(without, shot);
        for (const PlayTraceTick& t : plain) EXPECT_EQ(lights_quads_of(t), c.left) << t.line;
        const platform::PngPicture bare = lights_picture(dir / shot);
        ASSERT_EQ(both.width, bare.width);
        ASSERT_EQ(both.height, bare.height);
        ASSERT_EQ(both.pixels.size(), bare.pixels.size());
        const LightsChange change = lights_change(both, bare, c.region);
        const size_t more = c.brighter ? change.brighter : change.darker, less = c.brighter ? change.darker : change.brighter;
        EXPECT_GT(more, 2000u) << change.brighter << " brighter, " << change.darker << " darker";
        EXPECT_LT(less, more / 10) << change.brighter << " brighter, " << change.darker << " darker";
    }
    expect_same_trace(ticks, run(data, "again.png"));
    expect_pinned_digests(ticks,
                          {{0, 0x6f110981992b8058}, {30, 0xf59901fdea59030a}, {kLightsFrames - 2, 0x5468783e8ad9ce6d}});
}

// The lights take the escape controller's place and level 12's program.
TEST_F(QuelmDemoRererLights, ItIsRefusedBesideAnotherOfItsPlaceOrLevel) {
    expect_refused_beside(dir, &DemoVariant::rerer_lights, {&DemoVariant::rerer_gunners, &DemoVariant::carrier});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .rerer_lights = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
