// Level 15's shock pool and story trigger in the program: quelm on level 15
// of the demo folder, which holds a shock pool over the water pool east of
// the ledge, the floor switch that turns it off north of the pool, and the
// story trigger east of the switch. The level start finds the pool's and
// the trigger's routines in the level's program and the switch's in the
// level-5 program. The hero swimming in the pool's water is struck by its
// bolts and hurt; stepping onto the switch turns the pool off, and while
// it is off its countdown text shows; walking on into the trigger's cuboid
// then starts the trigger's scenes 3 and 4, and during scene 3 the trigger
// types its first caption. With the barrier field and the
// beam mover as well, a picture from the south shows the barrier's
// shimmer, the beam mover's ribbon and the pool's bolt.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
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
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

constexpr const char* kPoolSwimScript = "10-200:stick 0 -127";
constexpr const char* kPoolPadScript = "10-120:stick 0 -127";

struct QuelmDemoRaroviPool : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-rarovi-pool-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.rarovi_pool = true}); }

    // A traced run on level 15 from `start`, facing east, with the script.
    std::vector<PlayTraceTick> play(const std::array<float, 3>& start, uint64_t frames, const char* script) {
        return traced_play(
            {.data = data, .dir = dir, .level = 15, .hero_at = start, .script = script, .frames = frames});
    }
};

// The hero's health, the pool's, the trigger's and the scene's segments of
// a trace line.
struct PoolTick {
    PlayTraceTick t;
    int hp = 0;
    bool pool = false, story = false, scene = false;
    unsigned state = 0, countdown = 0, texts = 0, story_state = 0;
    long long scene_number = -1;
    bool caption = false;
    int caption_count = 0;
    std::string caption_shown;
};
std::vector<PoolTick> pool_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<PoolTick>(ticks, [](const std::string& line, PoolTick& r) {
        scan_after(line, "| hp ", "%d", &r.hp);
        r.pool = scan_after(line, " pool st ", "%u countdown %u texts %u", &r.state, &r.countdown, &r.texts);
        r.story = scan_after(line, " story st ", "%u", &r.story_state);
        r.scene = scan_after(line, " scene ", "%lld actors", &r.scene_number);
        r.caption = scan_after(line, " caption ", "%d", &r.caption_count);
        if (const size_t open = line.find(" caption "); r.caption && line.find('"', open) != std::string::npos) {
            const size_t from = line.find('"', open) + 1;
            r.caption_shown = line.substr(from, line.find('"', from) - from);
        }
    });
}

// In the water pool, below its surface.
bool pool_in_water(const PlayTraceTick& t) {
    return t.pos[0] > D::kPoolMin[0] && t.pos[0] < D::kPoolMax[0] && t.pos[1] > D::kPoolMin[1] &&
           t.pos[1] < D::kPoolMax[1] && t.pos[2] < D::kWaterHeight;
}

// The first tick (from `from` on) whose segments satisfy `is`.
template <typename Is>
std::optional<size_t> pool_first(const std::vector<PoolTick>& r, size_t from, Is&& is) {
    for (size_t k = from; k < r.size(); ++k)
        if (is(r[k])) return k;
    return std::nullopt;
}

// Off the ledge's top, east, the hero falls into the pool. The pool, armed
// on its first tick (state 1, its period running), leaves him whole while
// he walks and falls and while he sinks below the surface; once he swims
// (the tick after his first below it) it strikes him, and the strike in
// the water takes all his health (a hit from the pool's class on a
// swimming hero is lethal, whatever its damage): he lies in the water,
// struck (state 0x82), at 0 from the next tick on. Two runs trace alike; the digests are
// pinned.
TEST_F(QuelmDemoRaroviPool, InTheWaterTheHeroIsStruckAndHurt) {
    constexpr uint64_t kFrames = 141;
    const std::vector<PlayTraceTick> ticks = play(D::kLedgeTop, kFrames, kPoolSwimScript);
    ASSERT_GE(ticks.size(), kFrames - 1);
    const std::vector<PoolTick> r = pool_ticks(ticks);
    for (const PoolTick& t : r) ASSERT_TRUE(t.pool) << t.t.line;
    EXPECT_EQ(r[0].state, 1u) << "armed: " << r[0].t.line;
    EXPECT_EQ(r[0].countdown, 199u) << "its re-arm timer running: " << r[0].t.line;
    const int whole = r[0].hp;
    EXPECT_GT(whole, 0) << r[0].t.line;
    const auto wet = pool_first(r, 0, [](const PoolTick& t) { return pool_in_water(t.t); });
    const auto hurt = pool_first(r, 0, [whole](const PoolTick& t) { return t.hp < whole; });
    ASSERT_TRUE(wet && hurt) << r.back().t.line;
    EXPECT_EQ(*wet, 101u) << r[*wet].t.line;
    EXPECT_EQ(*hurt, 103u) << r[*hurt].t.line;
    for (size_t k = 0; k < *hurt; ++k) EXPECT_EQ(r[k].hp, whole) << r[k].t.line;
    for (size_t k = *wet; k <= *hurt; ++k) {
        EXPECT_TRUE(pool_in_water(r[k].t)) << "struck in the water: " << r[k].t.line;
        EXPECT_EQ(r[k].state, 1u) << "by the active pool: " << r[k].t.line;
    }
    for (size_t k = *hurt; k < r.size(); ++k) {
        EXPECT_EQ(r[k].hp, 0) << r[k].t.line;
        EXPECT_EQ(r[k].t.state, 0x82u) << "struck in the water: " << r[k].t.line;
        EXPECT_TRUE(pool_in_water(r[k].t)) << r[k].t.line;
    }

    expect_same_trace(ticks, play(D::kLedgeTop, kFrames, kPoolSwimScript));
    expect_pinned_digests(ticks, {{0, 0x0ba3a22db2d97f52}, {60, 0xba00cf6d7856adc0}, {100, 0x110ba6f2056929a1},
                                  {120, 0x35f9629c87767b27}, {kFrames - 2, 0x58b3e03837a9e515}});
}

// Walked east along the way north of the pool, the hero steps onto the
// floor switch: the pool, active until then (state 1, no countdown text),
// is switched off (3) with its countdown at 5 seconds of ticks, which runs
// down one a tick; from the next tick on the game state holds its
// countdown text, and when it has run out the pool is on again. Walking on, he enters the trigger's cuboid: the trigger,
// waiting (0) until then, asks for scene 3 (2), which plays while the hero
// is held; when it has ended the trigger asks for scene 4 (1), places the
// hero at its arrival cuboid (3), and scene 4 plays; when that has ended
// it is done (4). The hero never loses health. Two runs trace alike; the
// digests are pinned.
TEST_F(QuelmDemoRaroviPool, OnTheSwitchThePoolGoesOffAndTheStoryTriggerPlaysItsScenes) {
    constexpr uint64_t kFrames = 541;
    const std::vector<PlayTraceTick> ticks = play(D::kRaroviPoolPadWalkStart, kFrames, kPoolPadScript);
    ASSERT_GE(ticks.size(), kFrames - 1);
    const std::vector<PoolTick> r = pool_ticks(ticks);
    for (const PoolTick& t : r) {
        ASSERT_TRUE(t.pool && t.story) << t.t.line;
        EXPECT_EQ(t.hp, r[0].hp) << t.t.line;
    }
    const auto off = pool_first(r, 0, [](const PoolTick& t) { return t.state == 3; });
    ASSERT_TRUE(off) << r.back().t.line;
    EXPECT_EQ(*off, 88u);
    for (size_t k = 0; k < *off; ++k) {
        EXPECT_EQ(r[k].state, 1u) << r[k].t.line;
        EXPECT_EQ(r[k].texts, 0u) << r[k].t.line;
    }
    const PlayTraceTick& press = r[*off].t;
    EXPECT_LE(std::abs(press.pos[0] - D::kRaroviPoolPadSpot[0]), 1.0f) << "on the switch: " << press.line;
    EXPECT_GT(press.pos[2], D::kFloorHeight) << "on its top: " << press.line;
    const size_t back_on = *off + 300;
    ASSERT_LT(back_on, r.size());
    for (size_t k = *off; k < back_on; ++k) {
        EXPECT_EQ(r[k].state, 3u) << r[k].t.line;
        EXPECT_EQ(r[k].countdown, 300u - (k - *off)) << r[k].t.line;
        EXPECT_EQ(r[k].texts, k == *off ? 0u : 1u) << "its countdown text: " << r[k].t.line;
    }
    EXPECT_EQ(r[back_on].state, 1u) << "on again when the countdown has run out: " << r[back_on].t.line;

    struct Stage {
        unsigned story;
        long long scene;  // -1 none
        size_t from;
    };
    constexpr Stage kStages[] = {{0, -1, 0}, {2, -1, 131}, {2, 3, 132}, {1, -1, 420},
                                 {3, -1, 421}, {3, 4, 422}, {4, -1, 470}};
    for (size_t s = 0; s < std::size(kStages); ++s) {
        const size_t to = s + 1 < std::size(kStages) ? kStages[s + 1].from : r.size();
        for (size_t k = kStages[s].from; k < to; ++k) {
            EXPECT_EQ(r[k].story_state, kStages[s].story) << r[k].t.line;
            EXPECT_EQ(r[k].scene ? r[k].scene_number : -1, kStages[s].scene) << r[k].t.line;
        }
    }
    EXPECT_GE(r[130].t.pos[0], D::kRaroviStoryEntry[0] - 2.0f) << "in the entry cuboid: " << r[130].t.line;
    for (size_t k = 421; k < r.size(); ++k)
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(r[k].t.pos[i], D::kRaroviStoryArrival[i]) << "at the arrival: " << r[k].t.line;

    expect_same_trace(ticks, play(D::kRaroviPoolPadWalkStart, kFrames, kPoolPadScript));
    expect_pinned_digests(ticks, {{0, 0xc3bc34a94397d4b9}, {60, 0xac831f56162bd09f}, {120, 0x6f8987c60fc7dd43},
                                  {180, 0xceba4fdc7f1c7cd0}, {240, 0x749f6e1a1a0aaf32}, {300, 0x118d73044073884d},
                                  {360, 0x4ca7a01eeb039118}, {420, 0x0c915936fbcb890b}, {480, 0x282fdfe8d37d28e7},
                                  {kFrames - 2, 0xd5fee28ab6121dcb}});
}

// Scene 3 starts at tick 132 of the walk onto the switch and into the
// trigger's cuboid (above). The scene's record holds frame 0 on its first
// twelve ticks (six fade and five black steps and the first played one),
// then one more a tick: frame f at tick 143 + f. The trigger queues its
// captions hook every tick while the scene holds the flow, and the hook
// types the first caption while the frame lies strictly between 181 and
// 260: from frame 182 (tick 325) to frame 259 (tick 402), one character
// every four frames from frame 181, so 0 characters on its first three
// ticks, 1 on the next four, up to 19 on its last: the level's text
// kRaroviStoryFirstCaption, which the program takes from the level's texts
// at its start, typed as far as the count. No caption shows before or after the
// window, nor in scene 4 (its caption comes at frame 2300). Two runs trace
// alike.
TEST_F(QuelmDemoRaroviPool, DuringScene3TheTriggerTypesItsFirstCaption) {
    constexpr uint64_t kFrames = 541;
    constexpr size_t kFirst = 325, kLast = 402;
    const std::vector<PlayTraceTick> ticks = play(D::kRaroviPoolPadWalkStart, kFrames, kPoolPadScript);
    ASSERT_GE(ticks.size(), kFrames - 1);
    const std::vector<PoolTick> r = pool_ticks(ticks);
    const std::string text(D::kRaroviStoryFirstCaptionText);
    for (size_t k = 0; k < r.size(); ++k) {
        if (k < kFirst || k > kLast) {
            EXPECT_FALSE(r[k].caption) << r[k].t.line;
            continue;
        }
        ASSERT_TRUE(r[k].caption) << r[k].t.line;
        EXPECT_EQ(r[k].scene_number, 3) << r[k].t.line;
        const int want = int(k - kFirst + 1) >> 2;
        EXPECT_EQ(r[k].caption_count, want) << r[k].t.line;
        EXPECT_EQ(r[k].caption_shown, text.substr(0, size_t(want))) << r[k].t.line;
    }
    EXPECT_EQ(r[kLast].caption_count, 19) << r[kLast].t.line;
    expect_same_trace(ticks, play(D::kRaroviPoolPadWalkStart, kFrames, kPoolPadScript));
}

// A picture of `variant`'s level 15 from the fields' camera after `frames`
// ticks, the hero standing at `hero`, with its trace.
struct PoolPicture {
    std::vector<PoolTick> ticks;
    platform::PngPicture picture;
};
PoolPicture pool_picture(const fs::path& dir, const DemoVariant& variant, const std::array<float, 3>& hero,
                         uint64_t frames) {
    const fs::path data = dir / "data";
    write_demo_folder(data, variant);
    PoolPicture out;
    out.ticks = pool_ticks(traced_play({.data = data,
                                        .dir = dir,
                                        .level = 15,
                                        .hero_at = hero,
                                        .script = "0-0:stick 0 0",
                                        .frames = frames,
                                        .more = {{"QZ_CAM", camera_setting(D::kRaroviFieldsCamera)}}}));
    out.picture = picture_of(dir / "last.png");
    return out;
}

// Pixel counts of a picture: white pixels in its upper right (the part
// above two fifths of the height, right of the middle: where the beam
// mover stands) and elsewhere; dark pixels (the barrier's motes); and
// yellow ones (the barrier's layers over the floor).
struct FieldsPixels {
    size_t corner_white = 0, white = 0, dark = 0, yellow = 0;
};
FieldsPixels fields_pixels(const platform::PngPicture& a) {
    FieldsPixels n;
    for (size_t y = 0; y < a.height; ++y)
        for (size_t x = 0; x < a.width; ++x) {
            const size_t p = (y * a.width + x) * a.channels;
            const int r = a.pixels[p], g = a.pixels[p + 1], b = a.pixels[p + 2];
            const bool corner = y < a.height * 2 / 5 && x > a.width / 2;
            if (r > 220 && g > 220 && b > 220) ++(corner ? n.corner_white : n.white);
            if (r < 90 && g < 90 && b < 90) ++n.dark;
            if (r > 120 && g > 150 && b < 80) ++n.yellow;
        }
    return n;
}

// From the south, 40 ticks in: with the barrier and the beam mover, the
// barrier's shimmer layers (yellow over the green floor and the pool) and
// its dark motes show, and the beam mover's ribbon shines white in the
// upper right, whether the hero stands on the ledge or far away at his
// start; the pool's bolt (white over the pool) shows only while he is in
// its presence cuboid. The pool alone shows its bolt, no shimmer, no motes
// and no ribbon.
TEST(QuelmDemoRaroviFields, ThePictureShowsTheShimmerTheRibbonAndTheBolt) {
    const fs::path dir = fresh_dir("demo-rarovi-fields");
    const PoolPicture all = pool_picture(dir / "all", {.rarovi_pool = true, .rarovi_fields = true}, D::kLedgeTop, 40);
    const PoolPicture away = pool_picture(dir / "away", {.rarovi_pool = true, .rarovi_fields = true}, D::kHeroStart, 40);
    const PoolPicture pool = pool_picture(dir / "pool", {.rarovi_pool = true}, D::kLedgeTop, 40);
    for (const PoolPicture* p : {&all, &away, &pool}) {
        ASSERT_GE(p->ticks.size(), 39u);
        EXPECT_EQ(p->ticks.back().state, 1u) << "active: " << p->ticks.back().t.line;
    }
    const FieldsPixels a = fields_pixels(all.picture), b = fields_pixels(away.picture), c = fields_pixels(pool.picture);
    const auto text = [](const FieldsPixels& n) {
        return fmt::format("corner white {} white {} dark {} yellow {}", n.corner_white, n.white, n.dark, n.yellow);
    };
    const std::string seen = "with the hero: " + text(a) + "; away: " + text(b) + "; the pool alone: " + text(c);
    for (const FieldsPixels* n : {&a, &b}) {
        EXPECT_GT(n->corner_white, 200u) << "the ribbon: " << seen;
        EXPECT_GT(n->dark, 200u) << "the motes: " << seen;
        EXPECT_GT(n->yellow, c.yellow + 10000) << "the layers: " << seen;
    }
    EXPECT_LT(c.corner_white, 10u) << seen;
    EXPECT_LT(c.dark, 10u) << seen;
    EXPECT_GT(a.white, 200u) << "the bolt through the shimmer: " << seen;
    EXPECT_GT(c.white, 1000u) << "the bolt: " << seen;
    EXPECT_LT(b.white, 30u) << "no bolt: " << seen;
}

// The barrier and the beam mover come only with the pool.
TEST(QuelmDemoRaroviFieldsFolder, NeedThePool) {
    EXPECT_THROW(write_demo_folder(fresh_dir("demo-rarovi-fields-alone"), {.rarovi_fields = true}), std::logic_error);
}

// The pool, its switch and the trigger take the place (blocks, spawn ids)
// of the escape controller and the other units there, and level 15 whole:
// with each of those they are refused, and so is a second level.
TEST(QuelmDemoRaroviPoolFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-rarovi-pool-refusals");
    expect_refused_beside(dir, &DemoVariant::rarovi_pool,
                          {&DemoVariant::escape, &DemoVariant::rarovi_guards, &DemoVariant::voruziz_sentry,
                           &DemoVariant::dedaza_logger});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .rarovi_pool = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
