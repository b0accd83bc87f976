// The level-14 searchlight sentry in the program: quelm on level 14 of the
// demo folder, which holds a sentry hovering on its loop above the floor
// south of the hero's start, its spot sweeping a loop on the floor, and the
// controller of its group. The sentry asks for its spot and the controller
// for the group's cones every tick; a picture shows them lit.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/png_check.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

unsigned long long sentry_fx_quads_of(const PlayTraceTick& t) {
    unsigned long long quads = 0;
    if (const size_t at = t.line.find(" unit fx quads "); at != std::string::npos)
        std::sscanf(t.line.c_str() + at, " unit fx quads %llu", &quads);
    return quads;
}

// The top rows of a picture, `share` of its height (the rest holds the
// level's own units nearest the camera, which differ between its levels).
platform::PngPicture top_rows(const platform::PngPicture& p, double share) {
    platform::PngPicture out = p;
    out.height = uint32_t(p.height * share);
    out.pixels.resize(size_t(out.width) * out.height * p.channels);
    return out;
}

constexpr uint64_t kSentryFrames = 90;
// A camera south of the spot's loop, above the floor, looking down at it
// past the sentry.
constexpr const char* kSentryCam = "64,30,31,64,43,20";

struct QuelmVoruzizSentry : GivenItemTest {
    QuelmVoruzizSentry() : GivenItemTest("demo-voruziz-sentry-", {.voruziz_sentry = true}) {}

    // The hero at his start, the stick at rest, on `level` of `folder`.
    TracedRun run(const fs::path& folder, const std::string& level, uint64_t frames,
                  const std::map<std::string, std::string>& extra = {}) {
        TracedRun r = run_traced(folder, dir, frames, "0-0:stick 0 0", [&](std::map<std::string, std::string>& env) {
            env["QZ_LEVEL"] = level;
            const auto& h = D::kHeroStart;
            env["QZ_HERO_AT"] = fmt::format("{},{},{}", h[0], h[1], h[2]);
            for (const auto& [k, v] : extra) env[k] = v;
        });
        EXPECT_EQ(r.run.status, 0) << r.run.err;
        return r;
    }
};

// Once set up, with the camera on it, the sentry's spot and the
// controller's cone and sprite lists are queued every tick; the plain floor
// queues none. Two runs trace alike; the digests are pinned.
TEST_F(QuelmVoruzizSentry, ItsSpotAndConesAreQueuedEveryTick) {
    const std::vector<PlayTraceTick> ticks = run(data, "14", kSentryFrames, {{"QZ_CAM", kSentryCam}}).ticks;
    ASSERT_GE(ticks.size(), kSentryFrames - 1);
    size_t queued = 0;
    for (size_t k = 2; k < ticks.size(); ++k) queued += sentry_fx_quads_of(ticks[k]) > 0;
    EXPECT_EQ(queued, ticks.size() - 2) << ticks.back().line;
    const std::vector<PlayTraceTick> again = run(data, "14", kSentryFrames, {{"QZ_CAM", kSentryCam}}).ticks;
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x52676895dd887910}, {60, 0x778fea28eb40a6d8}, {kSentryFrames - 2, 0xde412dc19c72b257}});
    const fs::path plain = dir / "plain";
    write_demo_folder(plain, DemoVariant{});
    for (const PlayTraceTick& t : run(plain, "1", kSentryFrames, {{"QZ_CAM", kSentryCam}}).ticks) EXPECT_EQ(sentry_fx_quads_of(t), 0u) << t.line;
}

// A picture looking down at the spot's loop, against the same frame of the
// plain floor: above the units nearest the camera, the cone and the spot
// add light to a good part of it.
TEST_F(QuelmVoruzizSentry, TheCaptureShowsTheConeAndTheSpot) {
    const auto capture = [&](const fs::path& folder, const std::string& level, const std::string& name) {
        const fs::path shot = dir / name;
        run(folder, level, kSentryFrames, {{"QZ_CAM", kSentryCam}, {"QZ_SCREENSHOT", shot.string()}});
        auto picture = platform::read_png(shot);
        EXPECT_TRUE(picture.ok()) << name;
        return picture.ok() ? std::move(picture).value() : platform::PngPicture{};
    };
    const platform::PngPicture with = capture(data, "14", "sentry.png");
    const fs::path plain = dir / "plain";
    write_demo_folder(plain, DemoVariant{});
    const platform::PngPicture without = capture(plain, "1", "plain.png");
    ASSERT_EQ(with.width, without.width);
    ASSERT_EQ(with.height, without.height);
    ASSERT_GT(with.width, 0u);
    ASSERT_EQ(with.pixels.size(), without.pixels.size());
    const auto [changed, brighter] = light_change(top_rows(with, 0.6), top_rows(without, 0.6));
    EXPECT_GT(changed, 6000u) << "the cone and the spot";
    EXPECT_GT(brighter, changed / 2) << "they add light: " << brighter << " of " << changed;
}

// The same picture against level 14 without the sentry (the same floor,
// program and units), the whole of it: the cone and the spot add light to a
// good part of it, most of it round the spot's loop in the middle of the
// picture.
TEST_F(QuelmVoruzizSentry, AgainstLevelFourteenWithoutItTheConeAndTheSpotAddLight) {
    const auto capture = [&](const fs::path& folder, const std::string& name) {
        const fs::path shot = dir / name;
        run(folder, "14", kSentryFrames, {{"QZ_CAM", kSentryCam}, {"QZ_SCREENSHOT", shot.string()}});
        auto picture = platform::read_png(shot);
        EXPECT_TRUE(picture.ok()) << name;
        return picture.ok() ? std::move(picture).value() : platform::PngPicture{};
    };
    const platform::PngPicture with = capture(data, "sentry.png");
    const fs::path bare = dir / "bare";
    write_demo_folder(bare, {.voruziz_bare = true});
    const platform::PngPicture without = capture(bare, "bare.png");
    ASSERT_GT(with.width, 0u);
    ASSERT_EQ(with.pixels.size(), without.pixels.size());
    const auto [changed, brighter] = light_change(with, without);
    EXPECT_GT(changed, 6000u) << "the cone and the spot";
    EXPECT_GT(brighter, changed / 2) << "they add light: " << brighter << " of " << changed;
    // The middle of the picture (from a third to three quarters across,
    // rows 3/8 to 5/8).
    const auto middle = [](const platform::PngPicture& p) {
        platform::PngPicture out;
        out.width = p.width * 3 / 4 - p.width / 3;
        out.height = p.height / 4;
        out.channels = p.channels;
        for (uint32_t y = p.height * 3 / 8; y < p.height * 3 / 8 + out.height; ++y) {
            const auto row = p.pixels.begin() + std::ptrdiff_t((size_t(y) * p.width + p.width / 3) * p.channels);
            out.pixels.insert(out.pixels.end(), row, row + std::ptrdiff_t(size_t(out.width) * p.channels));
        }
        return out;
    };
    const auto [middle_changed, middle_brighter] = light_change(middle(with), middle(without));
    EXPECT_GT(middle_changed, changed / 2) << middle_changed << " of " << changed;
    EXPECT_GT(middle_brighter, middle_changed / 2) << middle_brighter << " of " << middle_changed;
}

// The sentry takes the escape controller's place and level 14 whole: with
// each variant that takes that place, or that writes a level-14 program, the
// folder is refused, and so is a second level or the liquid.
TEST(QuelmVoruzizSentryFolder, SharesItsPlaceAndItsLevelFourteenWithNone) {
    const fs::path dir = fresh_dir("demo-voruziz-sentry-refusals");
    expect_refused_beside(dir, &DemoVariant::voruziz_sentry,
                          {&DemoVariant::escape, &DemoVariant::voruziz_hazards, &DemoVariant::voruziz_rail_bots,
                           &DemoVariant::rarovi_guards});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .voruziz_sentry = true}), std::logic_error);
    EXPECT_THROW(write_demo_folder(dir / "liquid", {.sea = DemoSeaKind::kHalfBlendedLiquid, .voruziz_sentry = true}),
                 std::logic_error);
}

// The bare level 14 is refused beside the zapper's or the sentry's level
// 14, a second level and the liquid.
TEST(QuelmVoruzizBareFolder, IsRefusedBesideAnotherLevelFourteen) {
    const fs::path dir = fresh_dir("demo-voruziz-bare-refusals");
    EXPECT_THROW(write_demo_folder(dir / "zapper", {.voruziz_hazards = true, .voruziz_bare = true}), std::logic_error);
    EXPECT_THROW(write_demo_folder(dir / "sentry", {.voruziz_sentry = true, .voruziz_bare = true}), std::logic_error);
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .voruziz_bare = true}), std::logic_error);
    EXPECT_THROW(write_demo_folder(dir / "liquid", {.sea = DemoSeaKind::kHalfBlendedLiquid, .voruziz_bare = true}),
                 std::logic_error);
    write_demo_folder(dir / "alone", {.voruziz_bare = true});
    EXPECT_TRUE(fs::exists(dir / "alone" / "levels" / "14"));
}

}  // namespace
}  // namespace qz::engine
