// Level 18's boss in the program: quelm on level 18 of the demo folder,
// which holds the patrol and the boss over its base point north-east of
// the hero's start, its two children beside it; with the ring bomb too, a
// ring bomb thrown as the boss throws one, landing ahead of the hero. The
// level start finds the boss's and the ring bomb's routines in the level's
// program.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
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

// A spot on the floor's northern edge more than 50 from the level's first
// cuboid (the boss's stage cuboids are all that one), so that a hero there
// or west of it leaves the boss waiting in its first state.
constexpr std::array<float, 3> kZbFarStart = {50.0f, 95.0f, D::kFloorHeight};
// The state the boss waits in once its set-up (state 0) has run.
constexpr unsigned kZbWaiting = 1;

struct QuelmDemoZidevaBoss : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zideva-boss-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.zideva2_patrol = true, .zideva2_boss = true}); }

    std::vector<PlayTraceTick> play(uint64_t frames, const char* script) {
        return traced_play({.data = data, .dir = dir, .level = 18, .hero_at = kZbFarStart, .script = script,
                            .frames = frames});
    }
};

// The boss's segment of a trace line.
struct BossTick {
    PlayTraceTick t;
    bool boss = false;
    unsigned state = 0;
    int health = 0;
    float z = 0;
};
std::vector<BossTick> boss_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<BossTick>(ticks, [](const std::string& line, BossTick& r) {
        r.boss = scan_after(line, " boss st ", "%u hp %d z %f", &r.state, &r.health, &r.z);
    });
}

// The ticks (from `from`) on which the height over the base is higher
// (`top`) or lower than on the ticks either side of it.
std::vector<size_t> zb_turns(const std::vector<BossTick>& r, size_t from, bool top) {
    std::vector<size_t> out;
    for (size_t k = std::max<size_t>(from, 1); k + 1 < r.size(); ++k) {
        const float z = r[k].z, a = r[k - 1].z, b = r[k + 1].z;
        if (top ? (z > a && z >= b) : (z < a && z <= b)) out.push_back(k);
    }
    return out;
}

// With the hero set down far from its stages' arena, the boss waits every
// tick in the state its set-up leaves it in and shows its full health while the
// hero walks away west; over
// its base point it bobs 3 degrees a tick. Its height follows the swing
// with a capped speed and acceleration, so its first swings are wider and
// settle: from the sixth turn on its height rises and falls about the
// base once every 120 ticks, half a swing 60 ticks long, as far above the
// base as below it, each swing as the one before and a little short of the
// bob's amplitude. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoZidevaBoss, TheBossBobsAboutItsBasePointOnceEvery120Ticks) {
    constexpr uint64_t kFrames = 640;
    constexpr const char* kScript = "10-40:stick 0 127";
    const std::vector<PlayTraceTick> ticks = play(kFrames, kScript);
    ASSERT_GE(ticks.size(), kFrames - 1);
    const std::vector<BossTick> r = boss_ticks(ticks);
    const float base = D::kZidevaBossBase[2];
    for (const BossTick& t : r) {
        ASSERT_TRUE(t.boss) << t.t.line;
        EXPECT_EQ(t.state, kZbWaiting) << t.t.line;
        EXPECT_EQ(t.health, D::kZidevaBossHealth) << t.t.line;
        EXPECT_LE(std::abs(t.z - base), D::kZidevaBossBob) << t.t.line;
    }
    EXPECT_LT(r.back().t.pos[0], kZbFarStart[0] - 1.0f) << r.back().t.line;
    constexpr size_t kPeriod = 120, kSettled = 390;
    const std::vector<size_t> first = zb_turns(r, 0, true);
    const std::vector<size_t> tops = zb_turns(r, kSettled, true), bottoms = zb_turns(r, kSettled, false);
    ASSERT_GE(tops.size(), 2u) << r.back().t.line;
    ASSERT_GE(bottoms.size(), 2u) << r.back().t.line;
    ASSERT_FALSE(first.empty());
    for (size_t k = 1; k < tops.size(); ++k) EXPECT_EQ(tops[k] - tops[k - 1], kPeriod) << r[tops[k]].t.line;
    for (size_t k = 1; k < bottoms.size(); ++k)
        EXPECT_EQ(bottoms[k] - bottoms[k - 1], kPeriod) << r[bottoms[k]].t.line;
    const size_t half = bottoms[0] > tops[0] ? bottoms[0] - tops[0] : tops[0] - bottoms[0];
    EXPECT_EQ(half, kPeriod / 2);
    const float above = r[tops[0]].z - base, below = base - r[bottoms[0]].z;
    const std::string seen = fmt::format("above {} below {} first {}", above, below, r[first[0]].z - base);
    EXPECT_GT(above, 0.6f * D::kZidevaBossBob) << seen;
    EXPECT_LT(above, D::kZidevaBossBob) << seen;
    EXPECT_NEAR(above, below, 0.02f) << seen;
    EXPECT_GT(r[first[0]].z - base, above + 0.1f) << seen;
    for (size_t k = kSettled; k + kPeriod < r.size(); ++k)
        EXPECT_NEAR(r[k + kPeriod].z, r[k].z, 0.0005f) << r[k].t.line << "\n" << r[k + kPeriod].t.line;
    expect_same_trace(ticks, play(kFrames, kScript));
    expect_pinned_digests(ticks, {{0, 0x7f06794c6afb4d1b}, {120, 0x6729d08e758d9575}, {360, 0x33c46c4a489756a4},
                                  {638, 0x02108dd223165134}});
}


// The boss's row on level 18 and its hits: QZ_DEBUG_HIT hits of strength
// one, every 15 ticks (the boss's hit cooldown), from tick kZbFirstHit.
constexpr uint64_t kZbBossRow = 38, kZbFirstHit = 20, kZbHitEvery = 15;
std::string zb_hits(size_t n) {
    std::string out;
    for (size_t k = 0; k < n; ++k)
        out += fmt::format("{}{}@{}", k == 0 ? "" : ",", kZbBossRow, kZbFirstHit + kZbHitEvery * k);
    return out;
}
// How many of the hits have landed by the trace line `k`.
size_t zb_hits_by(size_t k, size_t n) {
    return k < kZbFirstHit ? 0 : std::min<size_t>(n, (k - kZbFirstHit) / kZbHitEvery + 1);
}

// The hero starts by the first stage's arena, so the boss resumes that
// stage at once (health 350 cut to six sevenths: 300) and fights from its
// hub and attacks. Each hit takes one off until the first stage's floor of
// 250 holds it there; the next hit ends the stage: the boss waits for the
// carrier (state 3, none here) and further hits count no more. Two runs
// trace alike; the digests are pinned.
TEST_F(QuelmDemoZidevaBoss, HitsTakeTheFirstStageDownToItsFloorAndTheNextEndsIt) {
    constexpr size_t kHits = 53, kCounted = 50, kEnding = 51;
    constexpr uint64_t kFrames = kZbFirstHit + kZbHitEvery * kHits + 10;
    const auto run = [&] {
        return traced_play({.data = data, .dir = dir, .level = 18, .hero_at = D::kHeroStart, .frames = kFrames,
                            .more = {{"QZ_DEBUG_HIT", zb_hits(kHits)}}});
    };
    const std::vector<PlayTraceTick> ticks = run();
    ASSERT_GE(ticks.size(), kFrames - 1);
    const std::vector<BossTick> r = boss_ticks(ticks);
    const size_t ended = kZbFirstHit + kZbHitEvery * (kEnding - 1);
    ASSERT_LT(ended, r.size());
    ASSERT_TRUE(r[0].boss) << r[0].t.line;
    EXPECT_EQ(r[0].state, 12u) << r[0].t.line;
    EXPECT_EQ(r[0].health, D::kZidevaBossHealth) << r[0].t.line;
    for (size_t k = 1; k < r.size(); ++k) {
        ASSERT_TRUE(r[k].boss) << r[k].t.line;
        if (k < ended) {
            EXPECT_GE(r[k].state, 12u) << r[k].t.line;
            EXPECT_LE(r[k].state, 19u) << r[k].t.line;
            EXPECT_EQ(r[k].health, 300 - int(zb_hits_by(k, kCounted))) << r[k].t.line;
        } else {
            EXPECT_EQ(r[k].state, 3u) << r[k].t.line;
            EXPECT_EQ(r[k].health, 250) << r[k].t.line;
        }
    }
    EXPECT_EQ(r[ended - 1].health, 250) << r[ended - 1].t.line;
    expect_same_trace(ticks, run());
    expect_pinned_digests(ticks, {{0, 0x4f59e991b3b21886},
                                  {kZbFirstHit, 0x692f1744119ba3a8},
                                  {ended, 0xa9647b2df2857932},
                                  {ticks.size() - 1, 0x3616ebbe7277d358}});
}

// The ring bomb in the program: the same level 18 with the boss and a
// ring bomb it has thrown, beside the same level with the boss alone.
struct QuelmDemoZidevaRingBomb : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zideva-ring-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data", plain = dir / "plain";
    void SetUp() override {
        write_demo_folder(data, {.zideva2_patrol = true, .zideva2_boss = true, .zideva2_ring_bomb = true});
        write_demo_folder(plain, {.zideva2_patrol = true, .zideva2_boss = true});
    }

    platform::PngPicture picture(const fs::path& from, const std::string& name, uint64_t frames) {
        return traced_picture({.data = from, .dir = dir / name, .level = 18, .hero_at = D::kHeroStart,
                               .frames = frames},
                              D::kZidevaFinaleCamera);
    }
};

// How a band's pixels moved from `was` to `now`: how many differ by more
// than 24 in some channel, how many turned redder (red up by more than 24),
// as the orange wall does over the blue sky and the green ground, and how
// many brighter (the channels' sum up by more than 72), as it does over
// anything.
struct ZrShift {
    size_t pixels = 0, differing = 0, redder = 0, brighter = 0;
};
ZrShift zr_shift(const platform::PngPicture& now, const platform::PngPicture& was, const PictureBand& band) {
    ZrShift out;
    for_each_pixel_pair(now, was, band, [&](const std::array<int, 3>& n, const std::array<int, 3>& o) {
        const int r = n[0], g = n[1], b = n[2];
        ++out.pixels;
        out.differing += std::abs(r - o[0]) > 24 || std::abs(g - o[1]) > 24 || std::abs(b - o[2]) > 24 ? 1 : 0;
        out.redder += r - o[0] > 24 ? 1 : 0;
        out.brighter += (r + g + b) - (o[0] + o[1] + o[2]) > 72 ? 1 : 0;
    });
    return out;
}

std::string zr_seen(const char* what, const ZrShift& s) {
    return fmt::format("{}: {} of {} differ, {} redder, {} brighter", what, s.differing, s.pixels, s.redder,
                       s.brighter);
}

// Where the view shows the wall: above the hero's head, where the bomb
// lands ahead of him; far to the left, where only the wide ring reaches;
// below both, the ground before the camera and the hero's legs.
constexpr PictureBand kZrCentre{8, 12, 20, 4, 7, 20};
constexpr PictureBand kZrSide{1, 3, 20, 6, 9, 20};
constexpr PictureBand kZrGround{0, 20, 20, 16, 20, 20};

// Thrown ahead of the hero, the bomb falls, lands, waits and spreads its
// ring; each picture is set against the same tick without it. 30 ticks in,
// still falling, it has no wall: most of the view ahead is as it was (the
// small bomb glows behind the hero's head). 55 ticks in the view gains the
// ring's banded wall rising where the bomb landed (orange bands, adding up
// to white: redder than the sky behind), not yet out to the left; 25 ticks
// later the ring has spread, its wall out to the left too (brighter than
// the sky and the blocks it stands before). The ground before the camera,
// which the ring never reaches, stays as it was.
TEST_F(QuelmDemoZidevaRingBomb, TheWallRisesWhereTheBombLandsAndSpreads) {
    enum class Wall { kNone, kNear, kWide };
    struct Case {
        uint64_t frames;
        Wall wall;
    };
    constexpr Case kCases[] = {{30, Wall::kNone}, {55, Wall::kNear}, {80, Wall::kWide}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.frames);
        const platform::PngPicture with = picture(data, fmt::format("with{}", c.frames), c.frames);
        const platform::PngPicture without = picture(plain, fmt::format("without{}", c.frames), c.frames);
        const ZrShift centre = zr_shift(with, without, kZrCentre);
        const ZrShift side = zr_shift(with, without, kZrSide);
        const ZrShift ground = zr_shift(with, without, kZrGround);
        const std::string seen =
            zr_seen("centre", centre) + "; " + zr_seen("side", side) + "; " + zr_seen("ground", ground);
        ASSERT_GT(centre.pixels, 0u) << seen;
        if (c.wall == Wall::kNone) {
            EXPECT_LT(centre.differing, centre.pixels / 5) << seen;
        } else {
            EXPECT_GT(centre.differing, centre.pixels * 3 / 4) << seen;
            EXPECT_GT(centre.redder, centre.differing * 3 / 4) << seen;
        }
        if (c.wall == Wall::kWide) {
            EXPECT_GT(side.differing, side.pixels / 2) << seen;
            EXPECT_GT(side.brighter, side.differing * 3 / 4) << seen;
        } else {
            EXPECT_LT(side.differing, side.pixels / 20) << seen;
        }
        EXPECT_EQ(ground.differing, 0u) << seen;
    }
}

// The update (counting from 1) on which a bomb thrown from height `z` with
// upward speed `vz` (gravity 1/360 a tick, taken off before each move)
// comes within 0.333 of the ground at `ground`: a plain model of its fall.
size_t zr_landing_tick(float z, float vz, float ground) {
    size_t k = 0;
    while (z - 0.333f >= ground && k < 1000) {
        ++k;
        vz -= 0.002777778f;
        z += vz;
    }
    return k;
}

// How many growth steps take a ring from half a unit past `max`.
size_t zr_growth_steps(float growth, float max) {
    size_t n = 0;
    for (float r = 0.5f; !(r > max) && n < 1000; ++n) r += growth;
    return n;
}

// The bomb runs as a moby from the start and ends once its ring has grown
// past its maximum: on the update after it lands its wait of one tick is
// over and its ring starts at half a unit; each update after that grows it,
// and on the update after the one that takes it past the maximum the bomb
// is gone, so the running mobys are one fewer from that update's trace
// line (the first frame is not traced: the trace's first line is the
// second update's) on, and only then. The boss, the hero far from its
// arena, waits on. Two runs trace
// alike; the digests are pinned.
TEST_F(QuelmDemoZidevaRingBomb, TheBombEndsOnceItsRingHasSpread) {
    constexpr uint64_t kFrames = 130;
    const auto run = [&] {
        return traced_play({.data = data, .dir = dir / "trace", .level = 18, .hero_at = kZbFarStart,
                            .frames = kFrames});
    };
    fs::create_directories(dir / "trace");
    const std::vector<PlayTraceTick> ticks = run();
    ASSERT_GE(ticks.size(), kFrames - 1);
    std::vector<unsigned> running;
    for (const PlayTraceTick& t : ticks) {
        unsigned n = 0;
        EXPECT_TRUE(scan_after(t.line, " mobys ", "%u", &n)) << t.line;
        EXPECT_NE(t.line.find(fmt::format(" boss st {} hp ", kZbWaiting)), std::string::npos) << t.line;
        running.push_back(n);
    }
    std::vector<size_t> changes;
    for (size_t k = 1; k < running.size(); ++k)
        if (running[k] != running[k - 1]) changes.push_back(k);
    ASSERT_EQ(changes.size(), 1u) << ticks.back().line;
    EXPECT_EQ(running[changes[0]], running[0] - 1) << ticks[changes[0]].line;
    const size_t landed = zr_landing_tick(D::kZidevaRingStart[2], D::kZidevaRingVelocity[2], D::kFloorHeight);
    const size_t spread = zr_growth_steps(D::kZidevaRingGrowth, D::kZidevaRingMaxRadius);
    const size_t gone = landed + 1 + spread + 1 - 2;
    EXPECT_EQ(changes[0], gone) << "landed " << landed << ": " << ticks[changes[0]].line;
    expect_same_trace(ticks, run());
    expect_pinned_digests(ticks, {{0, 0x16b900bec5a0ff38}, {60, 0x69fba45ea8f9ef7e}, {128, 0xd37cb03dd0ce1704}});
}

// The boss and the ring bomb come only with level 18's patrol, the ring
// bomb only with the boss.
TEST(QuelmDemoZidevaBossFolder, ComesOnlyWithThePatrolAndTheRingBombOnlyWithTheBoss) {
    const fs::path dir = fresh_dir("demo-zideva-boss-refusals");
    EXPECT_THROW(write_demo_folder(dir / "boss", {.zideva2_boss = true}), std::logic_error);
    EXPECT_THROW(write_demo_folder(dir / "ring", {.zideva2_patrol = true, .zideva2_ring_bomb = true}),
                 std::logic_error);
}

}  // namespace
}  // namespace qz::engine
