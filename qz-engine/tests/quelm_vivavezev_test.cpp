// The Vivavezev in the program: quelm on the demo folder whose Vivavezev
// names a model, the hero given it. With the swing point hanging ahead of
// him, a press of circle hooks it and swings him from it; without the
// point, the same press leaves him standing. With a pull point ahead of him
// instead, the hook pulls him to it. With the rope's texture in the level,
// the picture of the swing shows the rope.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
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

// The hero's swing and the state after it.
constexpr uint32_t kVivaSwingState = 44;
constexpr uint32_t kVivaAfterSwingState = 45;

struct VivaTraceTick {
    PlayTraceTick tick;
    uint32_t hand = 0;
};

std::vector<VivaTraceTick> viva_trace_ticks(const std::vector<PlayTraceTick>& traced) {
    std::vector<VivaTraceTick> ticks;
    for (const PlayTraceTick& t : traced) {
        VivaTraceTick v{t};
        v.hand = trace_hand_item(t.line);
        ticks.push_back(v);
    }
    return ticks;
}

struct QuelmDemoVivavezev : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-vivavezev-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    std::vector<VivaTraceTick> run(bool swing_point, uint64_t frames, const std::string& script) {
        return run_folder({.vivavezev_model = true, .swing_point = swing_point}, frames, script);
    }

    // With `extra`, those switches over the traced run's; the run's last
    // frame is captured to `dir / "last.png"`.
    std::vector<VivaTraceTick> run_folder(const DemoVariant& folder, uint64_t frames, const std::string& script,
                                          const std::map<std::string, std::string>& extra = {}) {
        write_demo_folder(data, folder);
        return viva_trace_ticks(run_given_item(data, dir, D::kVivavezevItem, frames, script,
                                               [&](std::map<std::string, std::string>& env) {
                                                   for (const auto& [name, value] : extra) env[name] = value;
                                               }));
    }
};

// The first tick in a swing state, or 0.
size_t first_swing(const std::vector<VivaTraceTick>& ticks) {
    for (size_t k = 1; k < ticks.size(); ++k)
        if (ticks[k].tick.state == kVivaSwingState) return k;
    return 0;
}

// The run's per-tick digests folded into one, so that a pin holds every
// tick.
uint64_t viva_digest_fold(const std::vector<VivaTraceTick>& ticks) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const VivaTraceTick& t : ticks) h = (h ^ t.tick.digest) * 0x100000001b3ull;
    return h;
}

// Circle pressed at tick 60 and held to 100 with the point in reach: the
// Vivavezev is in his hand throughout; soon after the press he swings from
// the point (the hook's swing state), leaves the ground, and after the
// release lets go into the fall that follows a swing.
TEST_F(QuelmDemoVivavezev, CircleNearTheSwingPointSwingsTheHero) {
    const std::vector<VivaTraceTick> ticks = run(true, 200, "60-100:press circle");
    ASSERT_GT(ticks.size(), 190u);
    for (size_t k = 1; k < ticks.size(); ++k)
        EXPECT_EQ(ticks[k].hand, D::kVivavezevItem) << "in his hand: " << ticks[k].tick.line;
    for (size_t k = 1; k < 60; ++k)
        EXPECT_NE(ticks[k].tick.state, kVivaSwingState) << "no swing before the press: " << ticks[k].tick.line;
    const size_t swing = first_swing(ticks);
    ASSERT_GT(swing, 59u);
    EXPECT_LT(swing, 66u) << "the hook catches soon after the press";
    size_t after = 0;
    for (size_t k = swing; k < ticks.size() && after == 0; ++k)
        if (ticks[k].tick.state == kVivaAfterSwingState) after = k;
    ASSERT_GT(after, 100u) << "he swings while circle is held";
    EXPECT_LT(after, 106u) << "and lets go soon after the release";
    float highest = ticks[swing].tick.pos[2];
    for (size_t k = swing; k < after; ++k) highest = std::max(highest, ticks[k].tick.pos[2]);
    EXPECT_GT(highest, D::kHeroStart[2] + 0.5f) << "off the ground while swinging";
    // Every tick's digest, the same in a second run, and pinned.
    const std::vector<VivaTraceTick> again = run(true, 200, "60-100:press circle");
    ASSERT_EQ(again.size(), ticks.size());
    for (size_t k = 0; k < ticks.size(); ++k)
        ASSERT_EQ(again[k].tick.digest, ticks[k].tick.digest) << "run two differs: " << again[k].tick.line;
    EXPECT_EQ(viva_digest_fold(ticks), 0x153c1c85d4c49ecbull)
        << fmt::format("every tick's digest: fold {:#018x}", viva_digest_fold(ticks));
}

// The same press with no swing point in the level: the Vivavezev is in
// his hand, but nothing is hooked and he never swings.
TEST_F(QuelmDemoVivavezev, WithoutThePointThePressSwingsNothing) {
    const std::vector<VivaTraceTick> ticks = run(false, 140, "60-100:press circle");
    ASSERT_GT(ticks.size(), 130u);
    for (size_t k = 1; k < ticks.size(); ++k) {
        EXPECT_EQ(ticks[k].hand, D::kVivavezevItem) << "in his hand: " << ticks[k].tick.line;
        EXPECT_NE(ticks[k].tick.state, kVivaSwingState) << ticks[k].tick.line;
        EXPECT_NE(ticks[k].tick.state, kVivaAfterSwingState) << ticks[k].tick.line;
    }
}

// The hook thrown at a pull point, the pull that follows it, and the fall
// after it.
constexpr uint32_t kVivaHookState = 36;
constexpr uint32_t kVivaPullState = 37;
constexpr uint32_t kVivaFallState = 6;

// Circle pressed at tick 60 and held to 160 with the pull point ahead of
// him (and no swing point): the hook flies to the point while he stands
// (the hook state), then it pulls him toward the point off the ground, and
// short of it he drops and lands nearer it than a unit and a half. The
// digests are pinned.
TEST_F(QuelmDemoVivavezev, CircleWithThePullPointAheadPullsTheHeroToIt) {
    const std::vector<VivaTraceTick> ticks =
        run_folder({.vivavezev_model = true, .pull_point = true}, 200, "60-160:press circle");
    ASSERT_GT(ticks.size(), 190u);
    size_t hook = 0, pull = 0, fall = 0;
    for (size_t k = 1; k < ticks.size(); ++k) {
        EXPECT_EQ(ticks[k].hand, D::kVivavezevItem) << "in his hand: " << ticks[k].tick.line;
        const uint32_t state = ticks[k].tick.state;
        if (hook == 0 && state == kVivaHookState) hook = k;
        if (pull == 0 && state == kVivaPullState) pull = k;
        if (pull != 0 && fall == 0 && state != kVivaPullState) fall = k;
        EXPECT_NE(state, kVivaSwingState) << "no swing point, no swing: " << ticks[k].tick.line;
    }
    ASSERT_GT(hook, 59u);
    EXPECT_LT(hook, 66u) << "the hook flies soon after the press";
    ASSERT_GT(pull, hook) << "then it pulls";
    for (size_t k = hook; k < pull; ++k) {
        EXPECT_EQ(ticks[k].tick.state, kVivaHookState) << ticks[k].tick.line;
        EXPECT_EQ(ticks[k].tick.pos, ticks[hook - 1].tick.pos) << "he stands while it flies: " << ticks[k].tick.line;
    }
    ASSERT_GT(fall, pull + 10) << "the pull lasts";
    EXPECT_EQ(ticks[fall].tick.state, kVivaFallState) << ticks[fall].tick.line;
    // Every tick of the pull he comes nearer the point (on the ground plane).
    const auto flat = [](const VivaTraceTick& t) {
        const float x = D::kPullPointSpot[0] - t.tick.pos[0], y = D::kPullPointSpot[1] - t.tick.pos[1];
        return std::sqrt(x * x + y * y);
    };
    for (size_t k = pull + 2; k < fall; ++k)
        EXPECT_LT(flat(ticks[k]), flat(ticks[k - 1])) << "toward the point: " << ticks[k].tick.line;
    float highest = 0;
    for (size_t k = pull; k < fall; ++k) highest = std::max(highest, ticks[k].tick.pos[2]);
    EXPECT_GT(highest, D::kHeroStart[2] + 0.5f) << "off the ground";
    const VivaTraceTick& end = ticks.back();
    EXPECT_EQ(end.tick.pos[2], D::kFloorHeight) << "landed: " << end.tick.line;
    EXPECT_LT(flat(end), 1.5f) << "by the point: " << end.tick.line;
    EXPECT_GT(flat(ticks[hook]) - flat(end), 8.0f) << end.tick.line;
    EXPECT_EQ(viva_digest_fold(ticks), 0x7c9984f3560359c2ull)
        << fmt::format("every tick's digest: fold {:#018x}", viva_digest_fold(ticks));
}

// ---- The rope in the picture ------------------------------------------------------

// A pixel of the rope's colour: the ribbon is drawn unlit and opaque, so
// its pixels keep the texture's colour.
bool rope_coloured(const platform::PngPicture& p, size_t x, size_t y) {
    const uint8_t* at = &p.pixels[(y * p.width + x) * p.channels];
    for (size_t k = 0; k < 3; ++k)
        if (std::abs(int(at[k]) - int(D::kRopeColour[k])) > 12) return false;
    return true;
}

// The game camera's picture of frame `frame` of the swing run (circle held
// from tick 60 to 100), with or without the rope's texture in the level.
struct RopeShot {
    std::vector<VivaTraceTick> ticks;
    platform::PngPicture picture;
};

// How the picture with the rope's texture differs from the one without: the
// pixels that differ, those of them not tinted by the rope, and the rows
// the tinted ones span. Where the glow round the sky's light is added over
// the rope its colour pales, but it stays tinted: green below red and
// blue, and below the picture's green there without the rope.
struct RopeDifference {
    size_t changed = 0, untinted = 0, top = 0, bottom = 0;
};
RopeDifference rope_difference(const platform::PngPicture& with, const platform::PngPicture& without) {
    RopeDifference d;
    d.top = with.height;
    for (size_t y = 0; y < with.height; ++y)
        for (size_t x = 0; x < with.width; ++x) {
            const size_t at = (y * with.width + x) * with.channels;
            const uint8_t *w = &with.pixels[at], *o = &without.pixels[at];
            if (std::equal(w, w + 3, o)) continue;
            ++d.changed;
            if (!(w[1] < o[1] && w[1] < std::min(w[0], w[2]))) {
                ++d.untinted;
                continue;
            }
            d.top = std::min(d.top, y);
            d.bottom = std::max(d.bottom, y);
        }
    return d;
}

// Frames of the swing run with the rope's texture and without it: before
// the press, in the swing, and after he let go. The texture changes nothing
// in the game (the ticks' digests). In the swing the rope shows as a long
// thin line of its colour (from his hand up to the point, a tenth of a unit
// wide), and the picture changes nowhere else; before and after it the
// pictures are the same.
TEST_F(QuelmDemoVivavezev, TheSwingShowsTheRope) {
    // The console's anti-alias blits are left out: they soften the rope's
    // edges into the pixels beside it, which this compares as drawn.
    const auto shoot = [&](uint64_t frame, bool texture) {
        RopeShot shot;
        shot.ticks = run_folder({.vivavezev_model = true, .swing_point = true, .vivavezev_rope_texture = texture},
                                frame, "60-100:press circle",
                                {{"QZ_PLAY_FLY", "0"}, {"QZ_GFX_ANTI_ALIASING", "off"}});
        auto png = platform::read_png(dir / "last.png");
        EXPECT_TRUE(png.ok()) << "frame " << frame;
        if (png.ok()) shot.picture = std::move(png).value();
        return shot;
    };
    struct Case {
        uint64_t frame;
        bool swinging;
    };
    static constexpr Case kCases[] = {{40, false}, {80, true}, {120, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(fmt::format("frame {}", c.frame));
        const RopeShot with = shoot(c.frame, true), without = shoot(c.frame, false);
        ASSERT_FALSE(with.picture.pixels.empty());
        ASSERT_EQ(with.picture.pixels.size(), without.picture.pixels.size());
        ASSERT_FALSE(with.ticks.empty());
        ASSERT_EQ(with.ticks.size(), without.ticks.size());
        for (size_t k = 0; k < with.ticks.size(); ++k)
            ASSERT_EQ(with.ticks[k].tick.digest, without.ticks[k].tick.digest) << with.ticks[k].tick.line;
        EXPECT_EQ(with.ticks.back().tick.state == kVivaSwingState, c.swinging) << with.ticks.back().tick.line;
        const RopeDifference d = rope_difference(with.picture, without.picture);
        if (!c.swinging) {
            EXPECT_EQ(d.changed, 0u) << "the rope is in";
            continue;
        }
        size_t exact = 0;
        for (size_t y = 0; y < with.picture.height; ++y)
            for (size_t x = 0; x < with.picture.width; ++x) exact += rope_coloured(with.picture, x, y);
        EXPECT_GE(exact, 60u) << "the rope's own colour";
        EXPECT_EQ(d.untinted, 0u) << "the texture changed the picture off the rope";
        ASSERT_GE(d.bottom - std::min(d.top, d.bottom), with.picture.height / 8)
            << "rows " << d.top << " to " << d.bottom;
        EXPECT_LE(d.changed, 10 * (d.bottom - d.top + 1)) << "a thin line";
    }
}

}  // namespace
}  // namespace qz::engine
