// The demo level played by the program itself, headless: quelm on the demo
// folder in frame-exact mode with a scripted pad and the play trace, one
// tick a frame. The trace shows the hero standing where the level places
// him, falling off the wall block onto the floor, walking under the stick, jumping and landing, falling off the ledge
// into the pool and swimming, dying in the pit and coming back; two runs
// give the same lines, and the per-tick digests of a 600-tick run are
// pinned. He wears his items on his joints, and given the Roridev he draws
// it into his hand in place of the wrench and fires it with its muzzle
// sparks. The follow camera stays behind him and turns under the right
// stick, and draws him in the middle of the picture. Captures from a fixed
// camera show the hero, the mobys, the terrain, the ties, the shrubs and
// the sky, and change where he walked.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/hud_level_files.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/menu_graph_writer.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// One trace line, taken apart.
using TraceTick = PlayTraceTick;
std::vector<TraceTick> trace_of(const std::string& out) { return play_trace_ticks(out); }

uint32_t kind_of(uint32_t state) {
    const game::HeroStateInfo* info = game::hero_state_info(state);
    return info ? info->kind : 255;
}

float horizontal_distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

bool in_box(const std::array<float, 3>& p, const std::array<float, 2>& lo, const std::array<float, 2>& hi) {
    return p[0] > lo[0] && p[0] < hi[0] && p[1] > lo[1] && p[1] < hi[1];
}

std::string at_text(const std::array<float, 3>& p) { return fmt::format("{},{},{}", p[0], p[1], p[2]); }

// A camera that looks at the sky alone: the cheapest picture, for the runs
// that only read the trace.
constexpr const char* kSkyCamera = "64,64,300,64,64.1,1000";

// The main captures' camera (see kMainView); the picture is 555 x 416.
constexpr std::array<float, 3> kEye = {60.0f, 28.0f, 29.0f}, kTarget = {60.0f, 52.0f, 20.0f};
constexpr uint32_t kWidth = 555, kHeight = 416;

// The walk over the bolts: forward (east) from tick 10.
constexpr uint64_t kBoltWalkFrames = 260;
constexpr const char* kBoltWalkScript = "10-200:stick 0 -127";

struct QuelmDemo : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    void SetUp() override { write_demo_folder(data); }

    // quelm on the demo level up to frame `frames` (frame-exact mode: one
    // tick a frame), whose picture goes to `picture` in the test's folder.
    ProgramRun play(uint64_t frames, std::map<std::string, std::string> env, const std::string& picture = "last.png") {
        env.emplace("QZ_SETTINGS_FILE", "0");
        env.emplace("QZ_LEVEL", "1");
        env.emplace("QZ_PLAY_TRACE", "1");
        env.emplace("QZ_CAM", kSkyCamera);
        // The picture comes from QZ_CAM's fixed camera unless a test asks
        // for the game camera, which follows the hero.
        env.emplace("QZ_PLAY_FLY", "1");
        env.emplace("QZ_ASPECT", "4:3");
        env.emplace("QZ_RESOLUTION", "416p");
        env.emplace("QZ_SCREENSHOT_FRAME", std::to_string(frames));
        env.emplace("QZ_SCREENSHOT", (dir / picture).string());
        // A frame takes some 30 ms on the software renderer; a loaded machine
        // may take several times that.
        return run_program(quelm_binary(), {"--data-dir", data.string()}, env, 60 + int(frames / 4));
    }

    std::vector<TraceTick> trace(uint64_t frames, std::map<std::string, std::string> env) {
        const ProgramRun run = play(frames, std::move(env));
        EXPECT_EQ(run.status, 0) << run.err << run.out.substr(run.out.size() - std::min<size_t>(run.out.size(), 2000));
        std::vector<TraceTick> ticks = trace_of(run.out);
        EXPECT_GE(ticks.size(), frames - 1) << run.out << run.err;
        return ticks;
    }
};

// The level places the hero on the floor at his start, and QZ_HERO_AT above
// it puts him onto the same floor: he stands there for every idle tick.
TEST_F(QuelmDemo, TheHeroStandsOnTheFloorAtHisStart) {
    const std::array<float, 3> above = {D::kHeroStart[0], D::kHeroStart[1], D::kHeroStart[2] + 3.0f};
    const std::optional<std::array<float, 3>> starts[] = {std::nullopt, above};
    for (const auto& start : starts) {
        std::map<std::string, std::string> env;
        if (start) env["QZ_HERO_AT"] = at_text(*start);
        const std::vector<TraceTick> ticks = trace(120, env);
        ASSERT_FALSE(ticks.empty());
        for (const TraceTick& t : ticks) {
            EXPECT_EQ(t.air, 0) << t.line;
            EXPECT_EQ(t.pos, D::kHeroStart) << t.line;
            EXPECT_EQ(kind_of(t.state), game::hero_kind::kIdle) << t.line;
        }
    }
}

// A hero placed in the air is put down onto the floor below him before the
// first tick, so the fall is shown from the wall block's top: walked east
// over its edge, he falls the 6 units to the floor for many ticks (the air
// counter rising, z going down), lands and stands there, idle, with the air
// counter 0 for every tick that follows; the landing's dip below the floor
// settles back onto it within a few ticks.
TEST_F(QuelmDemo, OffTheWallHeFallsOntoTheFloorAndStands) {
    const std::array<float, 3> top = {D::kWallMax[0] - 2.0f, D::kHeroStart[1], D::kWallHeight};
    const std::vector<TraceTick> ticks = trace(200, {{"QZ_HERO_AT", at_text(top)}, {"QZ_PLAY_SCRIPT", "10-60:stick 0 -127"}});
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front().pos, top) << ticks.front().line;
    const auto off = std::find_if(ticks.begin(), ticks.end(), [](const TraceTick& t) { return t.air != 0; });
    ASSERT_NE(off, ticks.end()) << "he never leaves the wall's top";
    ASSERT_NE(off, ticks.begin()) << off->line;
    const auto landed = std::find_if(off, ticks.end(), [](const TraceTick& t) { return t.air == 0; });
    ASSERT_NE(landed, ticks.end()) << "he never lands";
    EXPECT_GE(landed - off, 20) << "a fall of 6 units takes many ticks";
    bool fell = false;
    for (auto t = off; t != landed; ++t) {
        EXPECT_EQ(t->air, (t - 1)->air + 1) << t->line;
        EXPECT_LT(t->pos[2], (t - 1)->pos[2]) << t->line;
        EXPECT_GT(t->pos[2], D::kFloorHeight) << t->line;
        fell |= kind_of(t->state) == game::hero_kind::kFall;
    }
    EXPECT_TRUE(fell) << "no falling state";
    EXPECT_GT(landed->pos[0], D::kWallMax[0]) << landed->line;
    const auto settled = std::find_if(landed, ticks.end(), [](const TraceTick& t) { return t.pos[2] == D::kFloorHeight; });
    ASSERT_NE(settled, ticks.end()) << "he never stands at the floor's height";
    EXPECT_LE(settled - landed, 10) << settled->line;
    for (auto t = landed; t != ticks.end(); ++t) {
        EXPECT_EQ(t->air, 0) << t->line;
        EXPECT_NEAR(t->pos[2], D::kFloorHeight, 0.05f) << t->line;
        EXPECT_TRUE(t < settled || t->pos[2] == D::kFloorHeight) << t->line;
    }
    EXPECT_EQ(kind_of(ticks.back().state), game::hero_kind::kIdle) << ticks.back().line;
}

// Forward on the stick for 120 ticks: he walks on the floor, 3 units at
// least, and never leaves it.
TEST_F(QuelmDemo, UnderTheStickHeWalksOnTheFloor) {
    const std::vector<TraceTick> ticks = trace(140, {{"QZ_PLAY_SCRIPT", "10-129:stick 0 -127"}});
    ASSERT_GE(ticks.size(), 131u);
    EXPECT_GE(horizontal_distance(ticks[130].pos, D::kHeroStart), 3.0f) << ticks[130].line;
    bool walked = false;
    for (const TraceTick& t : ticks) {
        EXPECT_EQ(t.air, 0) << t.line;
        EXPECT_EQ(t.pos[2], D::kFloorHeight) << t.line;
        walked |= kind_of(t.state) == game::hero_kind::kWalk;
    }
    EXPECT_TRUE(walked) << "no walking state";
}

// The hand's part of a trace line: held item id and phase, combo step, hit
// flag and the wrench's tip.
struct HandTick {
    uint64_t tick = 0;
    uint32_t state = 0;
    unsigned item = 0, phase = 0;
    int combo = 0, hit = 0;
    std::array<float, 3> tip{};
};

std::optional<HandTick> hand_of(const TraceTick& t) {
    const size_t at = t.line.find("| hand ");
    if (at == std::string::npos) return std::nullopt;
    HandTick h{t.tick, t.state};
    if (std::sscanf(t.line.c_str() + at, "| hand %*u:%u %u combo %d hit %d fr %*f tip [%f, %f, %f]", &h.item, &h.phase,
                    &h.combo, &h.hit, &h.tip[0], &h.tip[1], &h.tip[2]) != 7)
        return std::nullopt;
    return h;
}

// The hand: the wrench is drawn into it at the start (item 8, in hand).
// Square at tick 120 swings it: the hero enters the combo state, the tip of
// the wrench sweeps (it moves from tick to tick, within a reach of the hero)
// and, next to the wall block, the swing strikes the wall (hit 1); a second
// press once the first swing passed its chain frame takes the combo to its
// second swing, which starts without a hit and strikes the wall again; the
// swings end with the hero back at rest.
TEST_F(QuelmDemo, SquareSwingsTheWrenchAgainstTheWall) {
    const std::vector<TraceTick> ticks =
        trace(260, {{"QZ_HERO_AT", at_text(D::kSwingSpot)}, {"QZ_PLAY_SCRIPT", "120:press square, 146:press square"}});
    ASSERT_GT(ticks.size(), 250u);
    std::vector<HandTick> hand;
    for (const TraceTick& t : ticks)
        if (auto h = hand_of(t)) hand.push_back(*h);
    ASSERT_EQ(hand.size(), ticks.size()) << ticks[0].line;
    const auto at = [&](uint64_t tick) -> const HandTick& { return hand.at(tick); };
    for (uint64_t k = 100; k < 120; ++k) {
        EXPECT_EQ(at(k).item, 8u) << k;
        EXPECT_EQ(at(k).phase, 2u) << "in hand, tick " << k;
        EXPECT_EQ(at(k).state, 0u) << k;
    }
    std::set<int> combos, hits;
    size_t swinging = 0, moved = 0, strikes = 0;
    float reach = 0;
    for (uint64_t k = 121; k < hand.size(); ++k) {
        const HandTick& h = at(k);
        if (kind_of(h.state) != game::hero_kind::kAttack) continue;
        ++swinging;
        combos.insert(h.combo);
        hits.insert(h.hit);
        const HandTick& before = at(k - 1);
        if (kind_of(before.state) == game::hero_kind::kAttack && h.tip != before.tip) ++moved;
        if (h.hit == 1 && before.hit == 0) ++strikes;
        const TraceTick& t = ticks[k];
        reach = std::max(reach, std::hypot(h.tip[0] - t.pos[0], h.tip[1] - t.pos[1]));
    }
    EXPECT_GT(swinging, 20u) << "square swings the wrench";
    EXPECT_GT(moved, swinging / 2) << "the tip sweeps through the swing";
    EXPECT_GT(reach, 0.3f);
    EXPECT_LT(reach, 2.5f) << "the tip stays within a reach of the hero";
    EXPECT_EQ(combos, (std::set<int>{0, 1})) << "two presses, two swings of the combo";
    EXPECT_EQ(hits, (std::set<int>{0, 1}));
    EXPECT_EQ(strikes, 2u) << "each swing strikes the wall once";
    EXPECT_EQ(at(hand.size() - 1).state, 0u) << "back at rest: " << ticks.back().line;
    EXPECT_EQ(at(hand.size() - 1).item, 8u);
}

// The items he wears, from the trace's "worn" field: how many are shown of
// how many, and where the wrench and the back pack hang.
struct WornTick {
    unsigned shown = 0, items = 0;
    std::array<float, 3> wrench{}, pack{};
};

std::optional<WornTick> worn_of(const TraceTick& t) {
    const size_t at = t.line.find("| worn ");
    if (at == std::string::npos) return std::nullopt;
    WornTick w;
    if (std::sscanf(t.line.c_str() + at, "| worn %u/%u wrench [%f, %f, %f] pack [%f, %f, %f]", &w.shown, &w.items,
                    &w.wrench[0], &w.wrench[1], &w.wrench[2], &w.pack[0], &w.pack[1], &w.pack[2]) != 8)
        return std::nullopt;
    return w;
}

float worn_distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The hero wears his items on his joints: the start names the five items
// of the level with the joint lists they hang on and the joints those end
// on. The wrench is shown in his hand, and from his first tick on the back
// pack and Zinko on his back: his pack channel puts the pack (item 2, the
// level's class 607) on him with Zinko riding on it; the vure redar and the
// Roridev's model, a hand item (neither in hand), stay hidden. Each tick's
// placement follows the hero's joints as the tick left him: while he walks
// the back pack hangs where his body joint was after the tick before (it
// is at the class's origin), and the wrench stays within a reach of him.
TEST_F(QuelmDemo, TheHeroWearsHisItemsOnHisJoints) {
    const ProgramRun run = play(150, {{"QZ_PLAY_SCRIPT", "30-149:stick 0 -127"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string report = fmt::format(
        "moby attach: on Brannik (gameplay instance 0): wrench (list 0 -> joint 0), vure redar (list 6 -> joint {}), "
        "back pack (list 5 -> joint {}), Zinko (list 5 -> joint {}), hand item (list 0 -> joint 0)\n",
        D::kWornItemJoints[3], D::kWornItemJoints[2], D::kWornItemJoints[2]);
    EXPECT_NE(run.out.find(report), std::string::npos) << run.out.substr(0, 4000);
    EXPECT_EQ(run.err.find("moby attach"), std::string::npos) << run.err;
    const std::vector<TraceTick> ticks = trace_of(run.out);
    ASSERT_GT(ticks.size(), 140u);
    float walked = 0;
    for (size_t k = 2; k < ticks.size(); ++k) {
        const std::optional<WornTick> w = worn_of(ticks[k]);
        ASSERT_TRUE(w) << ticks[k].line;
        EXPECT_EQ(w->items, 5u) << ticks[k].line;
        EXPECT_EQ(w->shown, 3u) << "the wrench, the back pack and Zinko: " << ticks[k].line;
        EXPECT_LT(worn_distance(w->pack, ticks[k - 1].pos), 2e-3f) << ticks[k].line;
        EXPECT_LT(worn_distance(w->wrench, ticks[k - 1].pos), 2.0f) << ticks[k].line;
        walked = std::max(walked, horizontal_distance(w->pack, D::kHeroStart));
    }
    EXPECT_GT(walked, 3.0f) << "the pack went with him";
}

// With the animation switched off (QZ_ANIM=0, blanks allowed) the mobys
// stay in their bind pose and the hero wears nothing: the start says so in
// one line, names no item, and no tick has an item on him. QZ_ANIM=00 is
// not the switch's 0: he wears his items as usual.
TEST_F(QuelmDemo, WithTheAnimationOffTheHeroWearsNoItems) {
    const std::string disabled =
        "moby attach: animation disabled (QZ_ANIM=0 / QZ_MOBY_CPU_LIGHT=1): no items on Brannik\n";
    for (const char* off : {"0", " 0 "}) {
        const ProgramRun run = play(20, {{"QZ_ANIM", off}});
        ASSERT_EQ(run.status, 0) << off << run.err;
        const size_t at = run.out.find("moby attach: ");
        ASSERT_NE(at, std::string::npos) << off << run.out.substr(0, 4000);
        EXPECT_EQ(run.out.substr(at, run.out.find('\n', at) + 1 - at), disabled) << off;
        EXPECT_EQ(run.out.find("moby attach: on Brannik"), std::string::npos) << off;
        EXPECT_EQ(run.err.find("moby attach"), std::string::npos) << off << run.err;
        const std::vector<TraceTick> ticks = trace_of(run.out);
        ASSERT_GE(ticks.size(), 19u) << off << run.out << run.err;
        for (const TraceTick& t : ticks)
            EXPECT_NE(t.line.find("| worn 0/0 wrench - pack - "), std::string::npos) << off << t.line;
    }
    const ProgramRun worn = play(20, {{"QZ_ANIM", "00"}});
    ASSERT_EQ(worn.status, 0) << worn.err;
    EXPECT_EQ(worn.out.find(disabled), std::string::npos) << worn.out.substr(0, 4000);
    EXPECT_NE(worn.out.find("moby attach: on Brannik "), std::string::npos) << worn.out.substr(0, 4000);
}

// The jump button: he leaves the floor, rises half a unit at least, comes
// down onto the floor again and stands.
TEST_F(QuelmDemo, TheJumpButtonLiftsHimAndHeLandsAgain) {
    const std::vector<TraceTick> ticks = trace(140, {{"QZ_PLAY_SCRIPT", "20-24:press x"}});
    ASSERT_FALSE(ticks.empty());
    const auto top = std::max_element(ticks.begin(), ticks.end(),
                                       [](const TraceTick& a, const TraceTick& b) { return a.pos[2] < b.pos[2]; });
    EXPECT_GE(top->pos[2], D::kFloorHeight + 0.5f) << top->line;
    EXPECT_EQ(kind_of(top->state), game::hero_kind::kJump) << top->line;
    EXPECT_GT(top->air, 0) << top->line;
    const auto landed = std::find_if(top, ticks.end(), [](const TraceTick& t) { return t.air == 0; });
    ASSERT_NE(landed, ticks.end()) << "he never lands";
    EXPECT_EQ(landed->pos[2], D::kFloorHeight) << landed->line;
    EXPECT_EQ(ticks.back().pos[2], D::kFloorHeight) << ticks.back().line;
    EXPECT_EQ(ticks.back().air, 0) << ticks.back().line;
    EXPECT_EQ(kind_of(ticks.back().state), game::hero_kind::kIdle) << ticks.back().line;
}

// From the ledge's top, east: over its edge he falls, and in the pool beyond
// he swims.
TEST_F(QuelmDemo, OffTheLedgeHeFallsAndInThePoolHeSwims) {
    const std::vector<TraceTick> ticks =
        trace(240, {{"QZ_HERO_AT", at_text(D::kLedgeTop)}, {"QZ_PLAY_SCRIPT", "10-200:stick 0 -127"}});
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front().pos[2], D::kLedgeHeight) << ticks.front().line;
    const auto fall = std::find_if(ticks.begin(), ticks.end(), [](const TraceTick& t) {
        return kind_of(t.state) == game::hero_kind::kFall && t.pos[0] > D::kLedgeMax[0];
    });
    ASSERT_NE(fall, ticks.end()) << "no fall past the ledge's edge";
    EXPECT_LT(fall->pos[2], D::kLedgeHeight) << fall->line;
    const auto swim = std::find_if(fall, ticks.end(), [](const TraceTick& t) {
        const uint32_t k = kind_of(t.state);
        return k == game::hero_kind::kUnderwater || k == game::hero_kind::kSurfaceSwim;
    });
    ASSERT_NE(swim, ticks.end()) << "no swimming state after the fall";
    EXPECT_TRUE(in_box(swim->pos, D::kPoolMin, D::kPoolMax)) << swim->line;
    EXPECT_LT(swim->pos[2], D::kWaterHeight) << swim->line;
}

// The same way into the pool with a shoulder button held from just before
// he reaches the water. Owning the Doviv-Oviv (QZ_GIVE_HYDROPACK=1), R1 or
// R2 makes the dive the thrust (0x35) for as long as it is held, and the
// stroke (0x33) follows its release; without it the same run only strokes.
// The thrust's digests are pinned; two runs give the same ones.
TEST_F(QuelmDemo, OwningTheDovivOvivAShoulderButtonThrustsHimThroughThePool) {
    struct Case {
        const char* what;
        const char* pack;
        const char* button;
        bool thrusts;
    };
    const Case cases[] = {
        {"owned, R1", "1", "r1", true},
        {"owned, R2", "1", "r2", true},
        {"not owned, R1", "", "r1", false},
    };
    const size_t released = 201;  // the first tick without the button
    std::map<std::string, std::string> pinned;
    std::vector<TraceTick> a;
    for (const Case& c : cases) {
        std::map<std::string, std::string> env = {
            {"QZ_HERO_AT", at_text(D::kLedgeTop)},
            {"QZ_PLAY_SCRIPT", fmt::format("10-200:stick 0 -127,95-200:press {}", c.button)}};
        if (*c.pack != 0) env["QZ_GIVE_HYDROPACK"] = c.pack;
        const std::vector<TraceTick> ticks = trace(240, env);
        ASSERT_GT(ticks.size(), released + 10) << c.what;
        const auto dive = std::find_if(ticks.begin(), ticks.end(),
                                       [](const TraceTick& t) { return kind_of(t.state) == game::hero_kind::kUnderwater; });
        ASSERT_NE(dive, ticks.end()) << c.what << ": he never dives";
        const size_t first = size_t(dive - ticks.begin()) + 1;  // the dive's entry tick comes first
        ASSERT_LT(first + 20, released) << c.what << " " << dive->line;
        EXPECT_TRUE(in_box(ticks[first].pos, D::kPoolMin, D::kPoolMax)) << c.what << " " << ticks[first].line;
        for (size_t k = first; k < released; ++k)
            EXPECT_EQ(ticks[k].state, c.thrusts ? 0x35u : 0x33u) << c.what << " " << ticks[k].line;
        if (c.thrusts) {
            EXPECT_EQ(ticks[released].state, 0x33u) << c.what << ": the stroke after the release " << ticks[released].line;
        }
        for (const TraceTick& t : ticks) EXPECT_TRUE(c.thrusts || t.state != 0x35u) << c.what << " " << t.line;
        if (a.empty()) {
            pinned = env;
            a = ticks;
        }
    }
    const std::vector<TraceTick> b = trace(240, pinned);
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k].digest, b[k].digest) << a[k].line;
    expect_pinned_digests(
        a, {{0, 0x352b600cd46fa862}, {150, 0xcbc834d1617f1420}, {released, 0xd2c32cbfb49cabd8}, {239, 0x3834192328b08c9a}});
}

// Into the pit: below the death height he dies once, the level reloads once
// and he is back at his start.
TEST_F(QuelmDemo, ThePitGivesOneDeathAndOneReload) {
    const std::array<float, 3> edge = {D::kPitMin[0] - 2.0f, D::kPitCentre[1], D::kFloorHeight};
    const ProgramRun run = play(420, {{"QZ_HERO_AT", at_text(edge)}, {"QZ_PLAY_SCRIPT", "10-70:stick 0 -127"}});
    ASSERT_EQ(run.status, 0) << run.err;
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = run.out.find(what); at != std::string::npos; at = run.out.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Brannik died in state"), 1u) << run.out;
    EXPECT_EQ(count("gameplay: death reload done: "), 1u) << run.out;
    const std::vector<TraceTick> ticks = trace_of(run.out);
    const auto below = std::find_if(ticks.begin(), ticks.end(), [](const TraceTick& t) {
        return t.pos[2] < D::kDeathHeight && in_box(t.pos, D::kPitMin, D::kPitMax);
    });
    ASSERT_NE(below, ticks.end()) << "he never falls below the death height in the pit";
    // The reload starts the tick counter again (and with it the script, whose
    // steps replay): the first tick after it finds him at his start, idle.
    const auto reloaded = std::adjacent_find(below, ticks.end(), [](const TraceTick& a, const TraceTick& b) {
        return b.tick < a.tick;
    });
    ASSERT_NE(reloaded, ticks.end()) << "the tick counter never starts again";
    const TraceTick& first = *std::next(reloaded);
    EXPECT_LE(first.tick, 1u) << first.line;
    EXPECT_EQ(first.pos, D::kHeroStart) << first.line;
    EXPECT_EQ(kind_of(first.state), game::hero_kind::kIdle) << first.line;
}

// The whole number right after `key` in a trace line, -1 when the line has
// no such field.
int32_t trace_number(const TraceTick& t, std::string_view key) {
    const size_t at = t.line.find(key);
    int32_t n = -1;
    if (at != std::string::npos) std::sscanf(t.line.c_str() + at + key.size(), "%d", &n);
    return n;
}

// The bolt count of a trace line.
int32_t bolts_of(const TraceTick& t) {
    return trace_number(t, " bolts ");
}

// Walking east from his start he comes within reach of the four bolts one
// after the other: each flies to him and the bolt count rises by its worth,
// 1, 5, 20 and 50, in that order, and by nothing else.
TEST_F(QuelmDemo, WalkingEastHePicksUpTheFourBolts) {
    const std::vector<TraceTick> ticks = trace(kBoltWalkFrames, {{"QZ_PLAY_SCRIPT", kBoltWalkScript}});
    ASSERT_GE(ticks.size(), kBoltWalkFrames - 1);
    // The count the start state brings along, before any bolt is reached.
    const int32_t start = bolts_of(ticks.front());
    EXPECT_EQ(bolts_of(ticks[10]), start) << "none before he walks";
    std::vector<int32_t> rises;
    int32_t last = start;
    for (const TraceTick& t : ticks) {
        const int32_t n = bolts_of(t);
        ASSERT_GE(n, 0) << t.line;
        if (n != last) rises.push_back(n - last);
        last = n;
    }
    EXPECT_EQ(rises, (std::vector<int32_t>(D::kBoltValues.begin(), D::kBoltValues.end()))) << ticks.back().line;
    EXPECT_GT(ticks.back().pos[0], D::kBoltPlaces.back()[0] - 3.0f) << ticks.back().line;
    EXPECT_EQ(ticks.back().pos[2], D::kFloorHeight) << "still on the floor: " << ticks.back().line;
}

// A purse given near the top of its range fills up on the walk over the four
// bolts and stays full: the run goes on to its end with the count at the top.
TEST_F(QuelmDemo, AFullPurseStaysFullOnTheBoltWalk) {
    const std::vector<TraceTick> ticks =
        trace(kBoltWalkFrames, {{"QZ_PLAY_SCRIPT", kBoltWalkScript}, {"QZ_GIVE_BOLTS", "2147483600"}});
    ASSERT_GE(ticks.size(), kBoltWalkFrames - 1);
    std::vector<int32_t> counts;
    for (const TraceTick& t : ticks)
        if (counts.empty() || bolts_of(t) != counts.back()) counts.push_back(bolts_of(t));
    EXPECT_EQ(counts, (std::vector<int32_t>{2147483600, 2147483601, 2147483606, 2147483626, INT32_MAX}))
        << ticks.back().line;
}

// The standing crates of a trace line.
int32_t crates_of(const TraceTick& t) {
    return trace_number(t, " crates ");
}

// The standing crates besides the one the crate tests break: the explosive
// crate, away from their way.
constexpr int32_t kOtherCrates = 1;

// Walked east from kCrateWalkStart the hero comes up to the crate (its
// class's collision mesh, mode bits 0x5000: it takes hits) and square swings
// the wrench into it: the swing strikes (hit 1) and on the next tick the crate
// breaks (it no longer stands). Its bolts fly out; those landing within reach
// fly to him at once, and walking on he collects the rest: the bolt count
// rises by the crate's ten give or take the spread of a drop (8 to 12, in
// three pieces: 7, 11 or 15), none of it before the break.
TEST_F(QuelmDemo, TheWrenchBreaksTheCrateAndItsBoltsAreCredited) {
    const std::vector<TraceTick> ticks =
        trace(400, {{"QZ_HERO_AT", at_text(D::kCrateWalkStart)},
                    {"QZ_PLAY_SCRIPT", "10-26:stick 0 -127, 70:press square, 200-250:stick 0 -127"}});
    ASSERT_GT(ticks.size(), 390u);
    const int32_t start = bolts_of(ticks.front());
    ASSERT_GE(start, 0) << ticks.front().line;
    for (uint64_t k = 0; k < 70; ++k) {
        EXPECT_EQ(crates_of(ticks[k]), kOtherCrates + 1) << "the crate stands before the swing: " << ticks[k].line;
        EXPECT_EQ(bolts_of(ticks[k]), start) << ticks[k].line;
    }
    EXPECT_GT(ticks[40].pos[0], D::kCrateWalkStart[0]) << "he walked up to it: " << ticks[40].line;
    const auto broken = std::find_if(ticks.begin() + 70, ticks.end(), [](const TraceTick& t) { return crates_of(t) == kOtherCrates; });
    ASSERT_NE(broken, ticks.end()) << "the crate never breaks: " << ticks.back().line;
    EXPECT_LT(broken - ticks.begin(), 130) << broken->line;
    const auto struck = hand_of(*(broken - 1));
    ASSERT_TRUE(struck.has_value());
    EXPECT_EQ(struck->hit, 1) << "the swing struck it the tick before: " << (broken - 1)->line;
    for (auto t = broken; t != ticks.end(); ++t) EXPECT_EQ(crates_of(*t), kOtherCrates) << t->line;
    EXPECT_EQ(bolts_of(*broken), start) << "the bolts fly to him before they count: " << broken->line;
    // The drop is of 8 to 12 bolts; with fewer than 100 free moby slots it
    // comes as three pieces, whose nearest totals are 7, 11 and 15.
    const int32_t gained = bolts_of(ticks.back()) - start;
    EXPECT_TRUE(gained == 7 || gained == 11 || gained == 15) << gained << ": " << ticks.back().line;
}

// Walked east from kCrateWalkStart and held there, the hero is stopped by
// the crate (its collision mesh in the moby collision his own queries see):
// he never comes nearer its west side (half a unit short of its middle)
// than his radius, stands still against it once he reaches it, on the
// floor, and it still stands.
TEST_F(QuelmDemo, TheCrateStopsHimWalkingIntoIt) {
    const std::vector<TraceTick> ticks =
        trace(160, {{"QZ_HERO_AT", at_text(D::kCrateWalkStart)}, {"QZ_PLAY_SCRIPT", "10-159:stick 0 -127"}});
    ASSERT_GT(ticks.size(), 150u);
    const float face = D::kCrateSpot[0] - 0.5f;
    for (const TraceTick& t : ticks) {
        EXPECT_LT(t.pos[0], face - 0.4f) << "short of the crate: " << t.line;
        EXPECT_EQ(t.pos[2], D::kFloorHeight) << t.line;
        EXPECT_EQ(crates_of(t), kOtherCrates + 1) << t.line;
    }
    EXPECT_GT(ticks[60].pos[0], D::kCrateWalkStart[0] + 1.5f) << "he walked up to it: " << ticks[60].line;
    for (size_t k = 100; k < ticks.size(); ++k) EXPECT_EQ(ticks[k].pos, ticks[99].pos) << "held: " << ticks[k].line;
}

// The standing breakables of a trace line.
int32_t breakables_of(const TraceTick& t) {
    return trace_number(t, " brk ");
}

// The swing of tick 70 takes what the hero walked up to, as `count_of` shows
// it on the trace lines: it stands (1) before the swing, is gone (0) before
// tick 130, for good, and the swing's live hit came first.
void expect_the_swing_takes_it(const std::vector<TraceTick>& ticks, int32_t (*count_of)(const TraceTick&)) {
    for (uint64_t k = 0; k < 70; ++k)
        EXPECT_EQ(count_of(ticks[k]), 1) << "it stands before the swing: " << ticks[k].line;
    const auto gone =
        std::find_if(ticks.begin() + 70, ticks.end(), [&](const TraceTick& t) { return count_of(t) == 0; });
    ASSERT_NE(gone, ticks.end()) << "it is never gone: " << ticks.back().line;
    EXPECT_LT(gone - ticks.begin(), 130) << gone->line;
    bool struck = false;
    for (auto t = ticks.begin() + 70; t != gone; ++t) {
        const auto hand = hand_of(*t);
        struck = struck || (hand && hand->hit == 1);
    }
    EXPECT_TRUE(struck) << "the swing struck it first: " << (gone - 1)->line;
    for (auto t = gone; t != ticks.end(); ++t) EXPECT_EQ(count_of(*t), 0) << t->line;
}

// Walked east from kBreakableWalkStart the hero comes up to the breakable
// (entry 0 of the breakables table, solid like the crate) and square swings
// the wrench into it: the swing strikes and the breakable breaks on a later
// tick, for good.
TEST_F(QuelmDemo, TheWrenchBreaksTheBreakable) {
    const std::vector<TraceTick> ticks =
        trace(200, {{"QZ_HERO_AT", at_text(D::kBreakableWalkStart)},
                    {"QZ_PLAY_SCRIPT", "10-26:stick 0 -127, 70:press square"}});
    ASSERT_GT(ticks.size(), 190u);
    expect_the_swing_takes_it(ticks, breakables_of);
}

// The gold bolts collected, from a trace line.
int32_t gold_of(const TraceTick& t) {
    return trace_number(t, " gold ");
}

// The gold bolt floats over the floor until the hero walks within its
// reach: the count of gold bolts collected rises by one, once, and stays.
TEST_F(QuelmDemo, WalkingUpToTheGoldBoltCollectsItOnce) {
    const std::vector<TraceTick> ticks =
        trace(200, {{"QZ_HERO_AT", at_text(D::kGoldBoltWalkStart)}, {"QZ_PLAY_SCRIPT", "10-120:stick 0 -127"}});
    ASSERT_GT(ticks.size(), 190u);
    const int32_t start = gold_of(ticks.front());
    ASSERT_GE(start, 0) << ticks.front().line;
    EXPECT_EQ(gold_of(ticks[10]), start) << "not before he walks: " << ticks[10].line;
    std::vector<int32_t> rises;
    int32_t last = start;
    for (const TraceTick& t : ticks) {
        const int32_t n = gold_of(t);
        if (n != last) rises.push_back(n - last);
        last = n;
    }
    EXPECT_EQ(rises, (std::vector<int32_t>{1})) << ticks.back().line;
}

// The lift's height of a trace line (NaN without a lift).
float lift_of(const TraceTick& t) {
    const size_t at = t.line.find(" lift ");
    float z = std::numeric_limits<float>::quiet_NaN();
    if (at != std::string::npos) std::sscanf(t.line.c_str() + at, " lift %f", &z);
    return z;
}

// The lift rests at its lower side, rises kLiftTravel units in a second
// (and one step more: the step of the tick its rest ends), rests at the top
// and comes back down to its spot exactly, by itself, again and again.
TEST_F(QuelmDemo, TheLiftRestsAndTravelsUpAndDown) {
    const std::vector<TraceTick> ticks = trace(500, {});
    ASSERT_GT(ticks.size(), 490u);
    const float low = D::kLiftSpot[2], high = D::kLiftSpot[2] + D::kLiftTravel * (1.0f + 1.0f / 60.0f);
    EXPECT_EQ(lift_of(ticks.front()), low) << ticks.front().line;
    std::vector<float> rests;  // the heights it holds for 30 ticks or more, in order
    size_t held = 0;
    for (size_t k = 1; k < ticks.size(); ++k) {
        const float z = lift_of(ticks[k]);
        ASSERT_GE(z, low - 0.001f) << ticks[k].line;
        ASSERT_LE(z, high + 0.001f) << ticks[k].line;
        held = z == lift_of(ticks[k - 1]) ? held + 1 : 0;
        if (held == 30 && (rests.empty() || std::abs(rests.back() - z) > 0.5f)) rests.push_back(z);
    }
    ASSERT_GE(rests.size(), 3u) << ticks.back().line;
    EXPECT_NEAR(rests[0], low, 0.001f);
    EXPECT_NEAR(rests[1], high, 0.001f);
    EXPECT_NEAR(rests[2], low, 0.001f) << "back at its spot exactly";
}

// The door leaf's place of a trace line.
std::optional<std::array<float, 2>> door_of(const TraceTick& t) {
    const size_t at = t.line.find(" door [");
    std::array<float, 2> p{};
    if (at == std::string::npos || std::sscanf(t.line.c_str() + at, " door [%f, %f]", &p[0], &p[1]) != 2)
        return std::nullopt;
    return p;
}

// Walking east from kDoorWalkStart the hero comes within the door's reach:
// the leaf slides 2 units along +x, only then, and not sideways.
TEST_F(QuelmDemo, TheDoorSlidesOpenAsTheHeroComesNear) {
    const std::vector<TraceTick> ticks =
        trace(200, {{"QZ_HERO_AT", at_text(D::kDoorWalkStart)}, {"QZ_PLAY_SCRIPT", "10-70:stick 0 -127"}});
    ASSERT_GT(ticks.size(), 190u);
    const auto home = std::array<float, 2>{D::kDoorSpot[0], D::kDoorSpot[1]};
    EXPECT_EQ(door_of(ticks.front()), home) << ticks.front().line;
    EXPECT_EQ(door_of(ticks[10]), home) << "shut while he is away: " << ticks[10].line;
    float widest = 0.0f;
    for (const TraceTick& t : ticks) {
        const auto p = door_of(t);
        ASSERT_TRUE(p.has_value()) << t.line;
        EXPECT_EQ((*p)[1], D::kDoorSpot[1]) << t.line;
        const float open = (*p)[0] - D::kDoorSpot[0];
        if (open > 0.0f && widest == 0.0f) {
            EXPECT_LT(horizontal_distance(t.pos, D::kDoorSpot), D::kDoorRadius + 0.5f) << "opens when he is near: "
                                                                                     << t.line;
        }
        widest = std::max(widest, open);
    }
    EXPECT_NEAR(widest, 2.0f, 1e-4f) << ticks.back().line;
}

// The live particles of a trace line.
int64_t parts_of(const TraceTick& t) {
    const size_t at = t.line.find(" parts ");
    long long n = -1;
    if (at != std::string::npos) std::sscanf(t.line.c_str() + at, " parts %lld", &n);
    return n;
}

// Waiting to be collected, the gold bolt now and then throws out a sparkle
// of four moving glows that fade over a second: the pool's live count rises
// by the sparkle and falls again as the glows go.
TEST_F(QuelmDemo, TheWaitingGoldBoltSparklesAndItsGlowsFade) {
    const std::vector<TraceTick> ticks = trace(300, {{"QZ_HERO_AT", at_text(D::kHeroStart)}});
    ASSERT_GT(ticks.size(), 290u);
    int64_t most = 0, rises = 0, falls = 0;
    for (size_t k = 1; k < ticks.size(); ++k) {
        const int64_t n = parts_of(ticks[k]), before = parts_of(ticks[k - 1]);
        ASSERT_GE(n, 0) << ticks[k].line;
        most = std::max(most, n);
        rises += n >= before + 4;
        falls += n < before;
    }
    EXPECT_GE(most, 4) << ticks.back().line;
    EXPECT_GE(rises, 1) << "a sparkle of four glows";
    EXPECT_GE(falls, 1) << "the glows fade and go";
    EXPECT_LT(most, 200) << "no particle outlives its life";
}

// The health pickup's orb is eight glows of the particle system (type 62,
// kind 1: the pickup moves them, the system neither ages nor frees them):
// the pool holds them from the first tick, and the statistics line counts
// them by type.
TEST_F(QuelmDemo, TheHealthPickupsOrbIsEightLiveGlows) {
    const ProgramRun run = play(61, {{"QZ_HERO_AT", at_text(D::kHeroStart)}, {"QZ_PART_STATS", "1"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<TraceTick> ticks = trace_of(run.out);
    ASSERT_GE(ticks.size(), 60u);
    for (size_t k = 0; k < 60; ++k) EXPECT_GE(parts_of(ticks[k]), 8) << ticks[k].line;
    const size_t at = run.out.find("particles: tick 60 alive ");
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
    EXPECT_NE(line.find(" 62:8"), std::string::npos) << line;
    EXPECT_NE(line.find("unported types killed []"), std::string::npos) << line;
}

// The crate the wrench breaks gives off its puffs of smoke: real particles
// that rise and fade over some forty ticks (none of them is killed as a type
// without an update), so the pool still holds them twenty ticks after the
// break; the statistics line counts no type-13 particle among the unported.
TEST_F(QuelmDemo, TheBrokenCrateSmokes) {
    const ProgramRun run = play(240, {{"QZ_HERO_AT", at_text(D::kCrateWalkStart)},
                                      {"QZ_PLAY_SCRIPT", "10-26:stick 0 -127, 70:press square"},
                                      {"QZ_PART_STATS", "1"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<TraceTick> ticks = trace_of(run.out);
    ASSERT_GT(ticks.size(), 230u);
    const auto broken = std::find_if(ticks.begin() + 70, ticks.end(), [](const TraceTick& t) { return crates_of(t) == kOtherCrates; });
    ASSERT_LT(broken - ticks.begin(), 130) << "the crate never breaks: " << ticks.back().line;
    const int64_t before = parts_of(*(broken - 1));
    // The puffs rise from the pieces as they come down, whose flight the
    // break's draws set: within forty ticks the pool holds six more.
    ASSERT_GT(ticks.end() - broken, 40);
    int64_t most = 0;
    for (auto t = broken; t != broken + 40; ++t) most = std::max(most, parts_of(*t));
    EXPECT_GE(most, before + 6) << (broken + 40)->line;
    const size_t last = run.out.rfind("particles: tick 240 alive ");
    ASSERT_NE(last, std::string::npos) << run.out;
    const std::string line = run.out.substr(last, run.out.find('\n', last) - last);
    const size_t from = line.find("unported types killed [");
    ASSERT_NE(from, std::string::npos) << line;
    const std::string unported = " " + line.substr(from + 23, line.find(']', from) - from - 23);
    EXPECT_EQ(unported.find(" 13:"), std::string::npos) << line;
}

// The HUD of a trace line: its draw items and the values the health and
// bolt meters show (none without a HUD).
struct HudTick {
    uint64_t items = 0;
    int32_t health = 0, bolts = 0;
};
std::optional<HudTick> hud_of(const TraceTick& t) {
    const size_t at = t.line.find("| hud items ");
    if (at == std::string::npos) return std::nullopt;
    HudTick h;
    unsigned long long items = 0;
    if (std::sscanf(t.line.c_str() + at, "| hud items %llu health %d bolt %d", &items, &h.health, &h.bolts) != 3)
        return std::nullopt;
    h.items = items;
    return h;
}

// The HUD follows the walk over the bolts: at every pick-up the bolt meter
// opens (the HUD draws more items) and shows the new count from the next
// frame on; standing still before the walk the HUD draws nothing, and its
// health meter shows the hero's health once open.
TEST_F(QuelmDemo, TheHudsBoltMeterShowsTheBoltsHePicksUp) {
    const std::vector<TraceTick> ticks = trace(kBoltWalkFrames, {{"QZ_PLAY_SCRIPT", kBoltWalkScript}});
    ASSERT_GE(ticks.size(), kBoltWalkFrames - 1);
    std::vector<int32_t> shown;  // the bolt meter's values, as they change
    uint64_t most_items = 0;
    for (size_t k = 0; k < ticks.size(); ++k) {
        const std::optional<HudTick> hud = hud_of(ticks[k]);
        // The first line comes before the first frame's HUD build.
        if (k == 0 && !hud) continue;
        ASSERT_TRUE(hud) << "the demo level has a HUD: " << ticks[k].line;
        most_items = std::max(most_items, hud->items);
        if (shown.empty() || hud->bolts != shown.back()) shown.push_back(hud->bolts);
        // The trace line comes before the frame's HUD build: the meter
        // shows the count of the tick before.
        if (k > 0 && bolts_of(ticks[k - 1]) != bolts_of(ticks[k]) && k + 1 < ticks.size()) {
            const std::optional<HudTick> next = hud_of(ticks[k + 1]);
            ASSERT_TRUE(next);
            EXPECT_EQ(next->bolts, bolts_of(ticks[k])) << ticks[k + 1].line;
            EXPECT_GT(next->items, 0u) << "the bolt meter is drawn: " << ticks[k + 1].line;
        }
    }
    const int32_t start = bolts_of(ticks.front());
    std::vector<int32_t> counts;
    int32_t sum = start;
    for (const int32_t v : D::kBoltValues) counts.push_back(sum += v);
    ASSERT_FALSE(shown.empty());
    std::vector<int32_t> picked(shown.begin() + 1, shown.end());
    EXPECT_EQ(picked, counts) << ticks.back().line;
    EXPECT_GT(most_items, 0u);
    EXPECT_EQ(hud_of(ticks[5])->items, 0u) << "nothing to show before the walk: " << ticks[5].line;
}

// The HUD is drawn over the frame: the start prints the level's HUD line,
// the frame of the walk's last tick shows the bolt meter, and with QZ_HUD=0
// the same frame has no HUD pixel and the start prints no HUD line.
TEST_F(QuelmDemo, TheHudIsDrawnOverTheFrameAndQzHudZeroDrawsNone) {
    const ProgramRun on = play(kBoltWalkFrames, {{"QZ_PLAY_SCRIPT", kBoltWalkScript}}, "hud.png");
    const ProgramRun off = play(kBoltWalkFrames, {{"QZ_PLAY_SCRIPT", kBoltWalkScript}, {"QZ_HUD", "0"}}, "no-hud.png");
    ASSERT_EQ(on.status, 0) << on.err;
    ASSERT_EQ(off.status, 0) << off.err;
    // The level's HUD at its start: the header's nine sequences and frames,
    // the core's FX textures, the overlay's three glyph tables, the level's
    // one message and the atlas they are packed into.
    const std::string summary = fmt::format(
        "\nhud: 9 icons, {} frames, 6 fx textures, glyph tables {:#x}/{:#x}/{:#x}, 1 messages (language 0), "
        "atlas 1024x1152\n",
        kHudLevelFrames, kHudGlyphTables, kHudGlyphTables + 0x400, kHudGlyphTables + 0x800);
    EXPECT_NE(on.out.find(summary), std::string::npos) << on.out.substr(0, 3000);
    EXPECT_EQ(off.out.find("hud: "), std::string::npos) << "QZ_HUD=0 prints no HUD line";
    const std::vector<TraceTick> ticks = trace_of(on.out);
    ASSERT_FALSE(ticks.empty());
    const std::optional<HudTick> last = hud_of(ticks.back());
    ASSERT_TRUE(last) << ticks.back().line;
    ASSERT_GT(last->items, 0u) << "the bolt meter is open at the capture: " << ticks.back().line;
    auto with = platform::read_png(dir / "hud.png");
    auto without = platform::read_png(dir / "no-hud.png");
    ASSERT_TRUE(with.ok()) << with.error().alternate();
    ASSERT_TRUE(without.ok()) << without.error().alternate();
    ASSERT_EQ(with->width, without->width);
    ASSERT_EQ(with->pixels.size(), without->pixels.size());
    size_t changed = 0;
    for (size_t i = 0; i + 2 < with->pixels.size(); i += 3)
        changed += with->pixels[i] != without->pixels[i] || with->pixels[i + 1] != without->pixels[i + 1] ||
                   with->pixels[i + 2] != without->pixels[i + 2];
    EXPECT_GT(changed, 200u) << "the meter's quads are drawn over the frame";
    EXPECT_LT(changed, with->pixels.size() / 3 / 4) << "and only they";
}

// Without its HUD header, or with a header that names a bank whose file is
// absent, the level plays on without a HUD: one line on standard error
// names the file (and the bank), and one says the level has no HUD data.
TEST_F(QuelmDemo, WithoutItsHudHeaderOrABankTheLevelPlaysWithoutAHud) {
    struct Case {
        const char* what;
        void (*edit)(const fs::path& data);
        const char* starts;  // the first line's start
        const char* names;   // a file the first line names
    };
    const Case cases[] = {
        {"no header", [](const fs::path& d) { fs::remove(d / "levels/01/hud_header.bin"); }, "hud: ",
         "levels/01/hud_header.bin"},
        {"bank 1 named, its file absent",
         [](const fs::path& d) {
             const fs::path header = d / "levels/01/hud_header.bin";
             std::fstream file(header, std::ios::in | std::ios::out | std::ios::binary);
             ASSERT_TRUE(file) << header;
             // The header's size word of bank 1 (little-endian 64).
             const char size[4] = {64, 0, 0, 0};
             file.seekp(88);
             file.write(size, 4);
             ASSERT_TRUE(file) << header;
         },
         "hud: hud bank 1: ", "levels/01/hud_bank_1.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_demo_folder(data);
        c.edit(data);
        const ProgramRun run = play(20, {});
        ASSERT_EQ(run.status, 0) << run.err;
        const size_t line = run.err.find("hud: ");
        ASSERT_NE(line, std::string::npos) << run.err;
        EXPECT_EQ(run.err.substr(line, std::strlen(c.starts)), c.starts) << run.err;
        const size_t end = run.err.find('\n', line);
        EXPECT_NE(run.err.substr(line, end - line).find(c.names), std::string::npos) << run.err;
        // Then the HUD renderer's line at the level start, and no other.
        const size_t second = run.err.find("hud: ", line + 1);
        ASSERT_NE(second, std::string::npos) << run.err;
        EXPECT_EQ(run.err.substr(second, 32), "hud: no HUD data for this level\n") << run.err;
        EXPECT_EQ(run.err.find("hud: ", second + 1), std::string::npos) << "two lines: " << run.err;
        EXPECT_EQ(run.out.find("hud: "), std::string::npos) << "no summary line";
        const std::vector<TraceTick> ticks = trace_of(run.out);
        ASSERT_GE(ticks.size(), 18u) << run.out;
        for (const TraceTick& t : ticks) EXPECT_NE(t.line.find("| hud - |"), std::string::npos) << t.line;
    }
}

// The ten objects placed south of the start are updated after the load pass
// too, while the view is within their reach. The thruster effect object
// (class 167), set up by the load pass, lives only while the hero wears the
// thruster pack: without it the first tick removes it. The bolt placed among
// them (class 13) hovers off its place like the bolts on his way; the health
// pickup (class 806) rests armed, and the plant (class 724) keeps its place.
TEST_F(QuelmDemo, ThePlacedObjectsRunAfterTheLoadPass) {
    const ProgramRun run = play(4, {{"QZ_MOBY_DUMP_AT", "0"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t dump = run.out.find("dump: tick ");
    ASSERT_NE(dump, std::string::npos) << run.out;
    // The placed objects and the parked ship the level start registers.
    EXPECT_NE(run.out.find("moby load pass: 31 mobys run"), std::string::npos) << run.out;
    struct Case {
        const char* what;
        const char* line;
        bool present;
    };
    const Case cases[] = {
        {"the thruster object is removed", "moby    6 class   167", false},
        {"the bolt no longer rests where it was placed",
         "moby    3 class    13 state 0x03 mode 0x0100 coll false pos (60.00, 44.00, 20.00)", false},
        {"the bolt hovers", "moby    3 class    13 state 0x03 mode 0x0100", true},
        {"the health pickup rests armed",
         "moby    5 class   806 state 0x01 mode 0x0041 coll false pos (66.00, 44.00, 20.00)", true},
        {"the plant keeps its place",
         "moby    4 class   724 state 0x00 mode 0x0000 coll false pos (63.00, 44.00, 20.00)", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run.out.find(c.line, dump) != std::string::npos, c.present) << c.what << "\n" << run.out.substr(dump);
    // The trace counts the mobys: one fewer from the first tick on. With the
    // hero (and so the view) placed more than 64 units from the thruster
    // object, it is not updated and stays.
    const std::array<float, 3> far = {130.0f, 86.0f, 30.0f};
    ASSERT_GT(std::hypot(far[0] - D::kMobyPlaces[5][0], far[1] - D::kMobyPlaces[5][1]), 64.0f + 8.0f);
    const std::pair<const char*, std::string> counts[] = {{" mobys 34 ", ""}, {" mobys 35 ", at_text(far)}};
    for (const auto& [count, at] : counts) {
        const ProgramRun r = at.empty() ? run : play(4, {{"QZ_HERO_AT", at}});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<TraceTick> ticks = trace_of(r.out);
        ASSERT_GE(ticks.size(), 3u) << r.out;
        for (const TraceTick& t : ticks) EXPECT_NE(t.line.find(count), std::string::npos) << at << ": " << t.line;
    }
}

// The same script twice gives the same trace, line for line; the digests of
// the game's records after every 60th tick and the last are pinned.
TEST_F(QuelmDemo, TwoRunsGiveTheSameTraceAndThePinnedDigests) {
    const std::map<std::string, std::string> env = {
        {"QZ_PLAY_SCRIPT", "30-149:stick 0 -127, 160-164:press x, 220-339:stick 127 0, 360-364:press x, "
                           "400-520:stick -90 90"}};
    const std::vector<TraceTick> first = trace(601, env), second = trace(601, env);
    ASSERT_GE(first.size(), 600u);
    ASSERT_NO_FATAL_FAILURE(expect_same_trace(first, second));
    expect_pinned_ticks(first, {{0, 0xf4017fca7ffa232eu},
                                {60, 0x67839ecbd4d05c9au},
                                {120, 0x7353d4984720d6fbu},
                                {180, 0x765d0ec5d95e96e8u},
                                {240, 0xcedb2c495abc59c3u},
                                {300, 0xec687d90f89f8361u},
                                {360, 0x94f247bb1ac71d45u},
                                {420, 0x3bcf4eec7f4ef1a6u},
                                {480, 0xcfe339da760589aeu},
                                {540, 0x1914168775abec74u},
                                {599, 0xba8dc7e3061708d1u}});
}

// The follow camera: from the start it stands behind the hero (he faces
// +x), a few units back and above his feet; the right stick held right
// from tick 30 to 90 swings it round him one way, every tick, at the same
// distance, and once the stick is let go it stays where it was turned. The
// hero stands still throughout.
TEST_F(QuelmDemo, TheFollowCameraStaysBehindTheHeroAndTurnsUnderTheRightStick) {
    const std::vector<TraceTick> ticks = trace(160, {{"QZ_PLAY_SCRIPT", "30-90:rstick 1 0"}});
    ASSERT_GE(ticks.size(), 159u);
    auto heading = [](const TraceTick& t) { return std::atan2(t.cam[1] - t.pos[1], t.cam[0] - t.pos[0]); };
    for (const TraceTick& t : ticks) {
        EXPECT_EQ(t.pos, D::kHeroStart) << t.line;
        const float d = horizontal_distance(t.cam, t.pos);
        EXPECT_GT(d, 3.0f) << t.line;
        EXPECT_LT(d, 6.0f) << t.line;
        EXPECT_GT(t.cam[2], t.pos[2] + 1.0f) << t.line;
        EXPECT_LT(t.cam[2], t.pos[2] + 4.0f) << t.line;
    }
    // Behind him before the stick: on the -x side, on his line.
    for (size_t i = 0; i < 30; ++i) {
        EXPECT_LT(ticks[i].cam[0] - ticks[i].pos[0], -3.0f) << ticks[i].line;
        EXPECT_LT(std::fabs(ticks[i].cam[1] - ticks[i].pos[1]), 0.01f) << ticks[i].line;
    }
    // While held it turns one way; the turn, unwrapped, passes 20 degrees.
    float turned = 0.0f, sign = 0.0f;
    for (size_t i = 31; i <= 92; ++i) {
        float step = heading(ticks[i]) - heading(ticks[i - 1]);
        if (step > 3.14159265f) step -= 6.28318531f;
        if (step < -3.14159265f) step += 6.28318531f;
        if (sign == 0.0f && std::fabs(step) > 1e-4f) sign = step > 0 ? 1.0f : -1.0f;
        EXPECT_GE(step * sign, -1e-4f) << ticks[i].line;
        turned += step;
    }
    EXPECT_GT(std::fabs(turned), 0.35f) << "turned " << turned << " radians";
    // Let go, it stays where it was turned.
    EXPECT_LT(std::fabs(heading(ticks.back()) - heading(ticks[120])), 0.02f) << ticks.back().line;
    EXPECT_GT(std::fabs(heading(ticks.back()) - heading(ticks[0])), 0.3f) << ticks.back().line;
}

// One script from the plain start: the right stick held from tick 30 to 90
// turns the camera round the hero while it stays behind and above him; then
// square at tick 120 swings the wrench he holds (item 8, in hand): the
// combo's first swing runs, its tip sweeping within his reach, and the
// hero comes back to rest holding it.
TEST_F(QuelmDemo, TheStickTurnsTheCameraThenSquareSwingsTheWrenchFromThePlainStart) {
    const std::vector<TraceTick> ticks = trace(200, {{"QZ_PLAY_SCRIPT", "30-90:rstick 1 0,120:press square"}});
    ASSERT_GE(ticks.size(), 199u);
    std::vector<HandTick> hand;
    for (const TraceTick& t : ticks)
        if (auto h = hand_of(t)) hand.push_back(*h);
    ASSERT_EQ(hand.size(), ticks.size()) << ticks[0].line;
    auto heading = [](const TraceTick& t) { return std::atan2(t.cam[1] - t.pos[1], t.cam[0] - t.pos[0]); };
    for (size_t i = 0; i < 120; ++i) {
        const TraceTick& t = ticks[i];
        EXPECT_EQ(t.pos, D::kHeroStart) << t.line;
        const float d = horizontal_distance(t.cam, t.pos);
        EXPECT_GT(d, 3.0f) << t.line;
        EXPECT_LT(d, 6.0f) << t.line;
        EXPECT_GT(t.cam[2], t.pos[2] + 1.0f) << t.line;
        if (i < 30) {
            EXPECT_LT(t.cam[0] - t.pos[0], -3.0f) << "behind him before the stick: " << t.line;
        }
    }
    EXPECT_GT(std::fabs(heading(ticks[92]) - heading(ticks[29])), 0.3f) << ticks[92].line;
    for (uint64_t k = 100; k < 120; ++k) {
        EXPECT_EQ(hand[k].item, 8u) << ticks[k].line;
        EXPECT_EQ(hand[k].phase, 2u) << ticks[k].line;
        EXPECT_EQ(hand[k].state, 0u) << ticks[k].line;
    }
    std::set<int> combos, hits;
    size_t swinging = 0, moved = 0;
    float reach = 0;
    for (uint64_t k = 121; k < hand.size(); ++k) {
        const HandTick& h = hand[k];
        if (kind_of(h.state) != game::hero_kind::kAttack) continue;
        ++swinging;
        combos.insert(h.combo);
        hits.insert(h.hit);
        if (kind_of(hand[k - 1].state) == game::hero_kind::kAttack && h.tip != hand[k - 1].tip) ++moved;
        reach = std::max(reach, std::hypot(h.tip[0] - ticks[k].pos[0], h.tip[1] - ticks[k].pos[1]));
    }
    EXPECT_GT(swinging, 10u) << "square swings the wrench";
    EXPECT_GT(moved, swinging / 2) << "the tip sweeps through the swing";
    EXPECT_GT(reach, 0.3f);
    EXPECT_LT(reach, 2.5f);
    EXPECT_EQ(combos, (std::set<int>{0})) << "one press, the combo's first swing";
    EXPECT_EQ(hits, (std::set<int>{0})) << "out in the open the swing strikes nothing";
    EXPECT_EQ(hand.back().state, 0u) << "back at rest: " << ticks.back().line;
    EXPECT_EQ(hand.back().item, 8u);
}

// The first-person look: L1 held puts the hero in his look stance, and on
// its seventh tick the camera blends into his eyes (above his feet, on his
// own vertical); let go, it blends back behind him.
TEST_F(QuelmDemo, HoldingL1LooksThroughTheHerosEyes) {
    const std::vector<TraceTick> ticks = trace(300, {{"QZ_PLAY_SCRIPT", "30-150:press l1"}});
    ASSERT_GE(ticks.size(), 299u);
    for (size_t i = 0; i < 30; ++i) EXPECT_GT(horizontal_distance(ticks[i].cam, ticks[i].pos), 3.0f) << ticks[i].line;
    // The blend into the look runs 20 ticks from the seventh tick of the stance.
    for (size_t i = 70; i <= 150; ++i) {
        EXPECT_LT(horizontal_distance(ticks[i].cam, ticks[i].pos), 0.05f) << ticks[i].line;
        EXPECT_GT(ticks[i].cam[2], ticks[i].pos[2] + 0.5f) << ticks[i].line;
        EXPECT_LT(ticks[i].cam[2], ticks[i].pos[2] + 2.0f) << ticks[i].line;
    }
    // Back behind him once the blend back (0.018 a tick) has run.
    for (size_t i = 270; i < 300; ++i) EXPECT_GT(horizontal_distance(ticks[i].cam, ticks[i].pos), 3.0f) << ticks[i].line;
}

// The level's fixed camera: put down north of its cuboid, the hero walks
// south into it (the stick to the right of the camera behind him) and
// stops; the view blends to the record's point and holds there while he
// stands inside. Walked out again (to the right of the fixed camera, which
// faces west: north), the view leaves the point and comes back behind him.
TEST_F(QuelmDemo, TheFixedCameraHoldsTheViewWhileHeStandsInItsCuboid) {
    const std::array<float, 3>& box = D::kFixedCameraCuboidCentre;
    const std::array<float, 3> put = {box[0], box[1] + 4.0f, D::kFloorHeight};
    const std::vector<TraceTick> ticks =
        trace(400, {{"QZ_HERO_AT", at_text(put)}, {"QZ_PLAY_SCRIPT", "10-50:stick 127 0, 200-260:stick 127 0"}});
    ASSERT_GE(ticks.size(), 399u);
    auto inside = [&](const std::array<float, 3>& p) {
        return std::fabs(p[0] - box[0]) <= 2.0f && std::fabs(p[1] - box[1]) <= 2.0f && std::fabs(p[2] - box[2]) <= 2.0f;
    };
    auto from_spot = [](const std::array<float, 3>& c) {
        const auto& e = D::kFixedCameraSpot;
        return std::hypot(c[0] - e[0], c[1] - e[1], c[2] - e[2]);
    };
    // Behind him at first (he faces +x), nowhere near the record's point.
    for (size_t t = 0; t < 10; ++t) {
        EXPECT_FALSE(inside(ticks[t].pos)) << ticks[t].line;
        EXPECT_LT(ticks[t].cam[0], ticks[t].pos[0] - 3.0f) << ticks[t].line;
        EXPECT_GT(from_spot(ticks[t].cam), 5.0f) << ticks[t].line;
    }
    size_t entered = 0;
    for (size_t t = 10; t < 200 && !entered; ++t)
        if (inside(ticks[t].pos)) entered = t;
    ASSERT_NE(entered, 0u) << "he never walked into the cuboid";
    // Once the blend has run, the view sits at the point while he stays.
    for (size_t t = entered + 70; t < 200; ++t) {
        ASSERT_TRUE(inside(ticks[t].pos)) << ticks[t].line;
        EXPECT_LT(from_spot(ticks[t].cam), 0.002f) << ticks[t].line;
    }
    size_t left = 0;
    for (size_t t = 200; t < ticks.size() && !left; ++t)
        if (!inside(ticks[t].pos)) left = t;
    ASSERT_NE(left, 0u) << "he never left the cuboid";
    // Out of it, the view leaves the point and stays behind him (he faces
    // north now: the camera is on his south side).
    for (size_t t = left + 100; t < ticks.size(); ++t) {
        EXPECT_GT(from_spot(ticks[t].cam), 2.0f) << ticks[t].line;
        EXPECT_LT(horizontal_distance(ticks[t].cam, ticks[t].pos), 6.0f) << ticks[t].line;
        EXPECT_LT(ticks[t].cam[1], ticks[t].pos[1] - 2.0f) << ticks[t].line;
    }
}

// ---- Captures -------------------------------------------------------------------------

using Point = std::array<float, 3>;
using Colour = std::array<uint8_t, 3>;

struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 past the end
    bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// A camera's pinhole: the game projection's half-angle tangents (0.63 across,
// 0.48825 up) over the captured picture.
struct View {
    Point eye, target;
    std::string cam() const {
        return fmt::format("{},{},{},{},{},{}", eye[0], eye[1], eye[2], target[0], target[1], target[2]);
    }
    std::optional<std::array<float, 2>> pixel(const Point& p) const {
        const Point f0 = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
        const float fl = std::sqrt(f0[0] * f0[0] + f0[1] * f0[1] + f0[2] * f0[2]);
        const Point f = {f0[0] / fl, f0[1] / fl, f0[2] / fl};
        const float rl = std::hypot(f[0], f[1]);
        const Point r = {f[1] / rl, -f[0] / rl, 0};
        const Point u = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
        const Point d = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
        auto dot = [](const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        const float z = dot(d, f);
        if (z <= 0.1f) return std::nullopt;
        const float nx = dot(d, r) / (z * 0.63f), ny = dot(d, u) / (z * 0.48825f);
        return std::array<float, 2>{(nx + 1) / 2 * float(kWidth), (1 - ny) / 2 * float(kHeight)};
    }
    // The pixels of a box of half-widths `half` round (x, y) from z lo to z
    // hi, widened by `margin`.
    PixelBox box(const Point& at, float half, float lo, float hi, int margin = 3) const {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (int k = 0; k < 8; ++k) {
            const Point c = {at[0] + (k & 1 ? half : -half), at[1] + (k & 2 ? half : -half), k & 4 ? hi : lo};
            const auto q = pixel(c);
            if (!q) continue;
            x0 = std::min(x0, (*q)[0]), x1 = std::max(x1, (*q)[0]), y0 = std::min(y0, (*q)[1]), y1 = std::max(y1, (*q)[1]);
        }
        return {std::max(0, int(x0) - margin), std::max(0, int(y0) - margin), std::min(int(kWidth), int(x1) + 1 + margin),
                std::min(int(kHeight), int(y1) + 1 + margin)};
    }
};

// The captures' camera: south of the start, above the floor, looking north
// over the start towards the pit and the ties.
const View kMainView = {kEye, kTarget};
// West of the wall, looking north along the shrubs.
const View kShrubView = {{36.0f, 30.0f, 26.0f}, {36.0f, 60.0f, 20.0f}};

Colour pixel_at(const platform::PngPicture& p, int x, int y) {
    const uint8_t* at = &p.pixels[(size_t(y) * p.width + size_t(x)) * p.channels];
    return {at[0], at[1], at[2]};
}

// A pixel of a texture's colour as the lit picture shows it: each channel,
// over the brightest channel, within a quarter of the colour's own.
bool of_colour(const Colour& p, const Colour& c) {
    const float pm = std::max({p[0], p[1], p[2]}), cm = std::max({c[0], c[1], c[2]});
    if (pm < 40) return false;
    for (size_t k = 0; k < 3; ++k)
        if (std::fabs(float(p[k]) / pm - float(c[k]) / cm) > 0.25f) return false;
    return true;
}

size_t count_in(const platform::PngPicture& p, const PixelBox& b, const Colour& c) {
    size_t n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) n += of_colour(pixel_at(p, x, y), c);
    return n;
}

PixelBox hero_box(const View& v, const Point& at) { return v.box(at, 0.5f, at[2], at[2] + 1.7f); }
// The pool's water as a view draws it: the strips' band and the two ripple
// patches' squares (the ripples move their grid a little up and down).
std::vector<PixelBox> demo_water_boxes(const View& view) {
    const float x0 = D::kPoolMin[0], x1 = x0 + D::kWaterStripWidth * float(D::kWaterStrips);
    const Point middle = {(x0 + x1) / 2, (D::kPoolMin[1] + D::kPoolMax[1]) / 2, D::kWaterHeight};
    std::vector<PixelBox> boxes = {view.box(middle, (x1 - x0) / 2, D::kWaterHeight, D::kWaterHeight)};
    for (const auto& c : D::kRipplePatchCentres)
        boxes.push_back(view.box({c[0], c[1], D::kWaterHeight}, D::kRipplePatchHalf, D::kWaterHeight - 1.0f,
                                 D::kWaterHeight + 1.0f));
    return boxes;
}

// The floor round his feet where his volume shadow falls.
PixelBox hero_shadow_box(const View& v, const Point& at) {
    return v.box({at[0], at[1], 0}, 2.5f, at[2] - 0.3f, at[2] + 0.6f, 4);
}

struct QuelmDemoCapture : QuelmDemo {
    // The pixels these captures pin are the world as drawn, before the
    // console's anti-alias blits soften it line into line.
    ProgramRun play(uint64_t frames, std::map<std::string, std::string> env, const std::string& picture = "last.png") {
        env.emplace("QZ_GFX_ANTI_ALIASING", "off");
        return QuelmDemo::play(frames, std::move(env), picture);
    }
    // The picture of frame `frame` from `view` (and the trace up to it).
    // With `said`, what the program printed.
    platform::PngPicture capture(const std::string& name, uint64_t frame, const View& view,
                                 std::map<std::string, std::string> env, std::vector<TraceTick>* ticks = nullptr,
                                 std::string* said = nullptr) {
        env["QZ_CAM"] = view.cam();
        const ProgramRun run = play(frame, env, name);
        EXPECT_EQ(run.status, 0) << run.err;
        if (ticks) *ticks = trace_of(run.out);
        if (said) *said = run.out + run.err;
        auto png = platform::read_png(dir / name);
        EXPECT_TRUE(png.ok()) << name;
        if (!png.ok()) return {};
        EXPECT_EQ(png->width, kWidth);
        EXPECT_EQ(png->height, kHeight);
        return std::move(png).value();
    }
};

// Frames 60 and 200 under a script that walks him east from tick 70: each
// shows his meshes' colours where he stands, they differ only where he was
// and is, and both show the floor's terrain and the sky.
TEST_F(QuelmDemoCapture, TheCapturesShowTheHeroAndChangeWhereHeWalked) {
    // The world alone: the HUD's bolt meter, which opens on the walk, is
    // shown by its own test.
    const std::map<std::string, std::string> env = {{"QZ_PLAY_SCRIPT", "70-189:stick 0 -127"}, {"QZ_HUD", "0"}};
    std::vector<TraceTick> early_ticks, late_ticks;
    const platform::PngPicture early = capture("60.png", 60, kMainView, env, &early_ticks);
    const platform::PngPicture late = capture("200.png", 200, kMainView, env, &late_ticks);
    ASSERT_FALSE(early.pixels.empty());
    ASSERT_FALSE(late.pixels.empty());
    ASSERT_FALSE(early_ticks.empty());
    ASSERT_FALSE(late_ticks.empty());
    const Point was = early_ticks.back().pos, is = late_ticks.back().pos;
    ASSERT_GE(horizontal_distance(was, is), 3.0f) << late_ticks.back().line;
    const PixelBox before = hero_box(kMainView, was), after = hero_box(kMainView, is);
    ASSERT_FALSE(before.holds(after.x0, after.y0) || after.holds(before.x0, before.y0)) << "the boxes overlap";
    // His legs and his arms where he stands, and not where he left.
    for (size_t part : {size_t{0}, size_t{3}}) {
        const Colour c = D::kHeroColours[part];
        EXPECT_GE(count_in(early, before, c), 8u) << "part " << part;
        EXPECT_GE(count_in(late, after, c), 8u) << "part " << part;
        EXPECT_EQ(count_in(late, before, c), 0u) << "part " << part;
        EXPECT_EQ(count_in(early, after, c), 0u) << "part " << part;
    }
    // What changed lies where he was or is, on the mobys (which animate),
    // on the bolts (which turn, and which he picks up on his way) or on the
    // gold bolt.
    // His shadow on the floor moved with him.
    std::vector<PixelBox> allowed = {before, after, hero_shadow_box(kMainView, was), hero_shadow_box(kMainView, is)};
    for (const Point& m : D::kMobyPlaces) allowed.push_back(kMainView.box(m, 1.5f, m[2], m[2] + 2.5f));
    // A bolt he picks up leaves two puffs that drift from it, in a direction
    // the seed draws, at up to a sixth of a unit a tick for 25 ticks: up to
    // some 4.5 units from it, above the floor or below it (where the floor
    // hides them).
    const float puff_reach = 4.5f;
    for (const Point& b : D::kBoltPlaces)
        allowed.push_back(kMainView.box(b, 1.5f + puff_reach, D::kFloorHeight, b[2] + 2.0f + puff_reach));
    // The emitter's sparks rise some 2 units over its post and fade.
    allowed.push_back(kMainView.box(D::kEmitterSpot, 1.5f, D::kFloorHeight, D::kEmitterSpot[2] + 3.0f));
    // The gold bolt bobs and spins where it floats; its pulsing glows (drawn
    // particles, a few units across, nudged towards the hero) and its
    // sparkles change the picture round it.
    allowed.push_back(kMainView.box(D::kGoldBoltSpot, 3.0f, D::kFloorHeight, D::kGoldBoltSpot[2] + 4.5f));
    // The lift rises and comes down at its spot; it, the door and the
    // breakable animate like the other mobys.
    allowed.push_back(kMainView.box(D::kLiftSpot, 1.5f, D::kFloorHeight, D::kLiftSpot[2] + D::kLiftTravel + 2.5f));
    allowed.push_back(kMainView.box(D::kDoorSpot, 1.5f, D::kFloorHeight, D::kDoorSpot[2] + 2.5f));
    allowed.push_back(kMainView.box(D::kBreakableSpot, 1.5f, D::kFloorHeight, D::kBreakableSpot[2] + 2.5f));
    // The pool's water at the picture's right edge moves.
    for (const PixelBox& b : demo_water_boxes(kMainView)) allowed.push_back(b);
    // The pulsing point light brightens and dims the floor round it.
    allowed.push_back(kMainView.box(D::kPointLightSpot, D::kPointLightRadiusHigh, D::kFloorHeight,
                                    D::kPointLightSpot[2]));
    // The burning wreck flies in along its line, trailing smoke.
    for (float x = D::kWallMax[0]; x < D::kWreckSpot[0]; x += 2.0f)
        allowed.push_back(kMainView.box({x, D::kWreckSpot[1], D::kWreckSpot[2]}, 2.0f, D::kWreckSpot[2] - 1.5f,
                                        D::kWreckSpot[2] + 1.5f));
    size_t changed = 0, elsewhere = 0;
    for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            if (pixel_at(early, x, y) == pixel_at(late, x, y)) continue;
            ++changed;
            elsewhere += std::none_of(allowed.begin(), allowed.end(), [&](const PixelBox& b) { return b.holds(x, y); });
        }
    EXPECT_GE(changed, 100u);
    EXPECT_EQ(elsewhere, 0u);
    // The floor between the start and the ledge shows the floor's texture
    // (green: the palette's low entries), the top rows the sky's shells
    // rather than the level's clear colour.
    const PixelBox floor = kMainView.box({62, 54, D::kFloorHeight}, 1.0f, D::kFloorHeight, D::kFloorHeight, 0);
    for (const platform::PngPicture* p : {&early, &late}) {
        size_t green = 0, sky = 0, background = 0;
        for (int y = floor.y0; y < floor.y1; ++y)
            for (int x = floor.x0; x < floor.x1; ++x) {
                const Colour c = pixel_at(*p, x, y);
                green += c[1] > c[0] + 60 && c[1] > c[2] + 60;
            }
        EXPECT_EQ(green, size_t(floor.x1 - floor.x0) * size_t(floor.y1 - floor.y0));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < int(kWidth); ++x) {
                const Colour c = pixel_at(*p, x, y);
                sky += c[2] > c[0] + 60;
                background += c == Colour{0x30, 0x50, 0x70};
            }
        EXPECT_GE(sky, kWidth) << "the sky's shells";
        EXPECT_EQ(background, 0u) << "the clear colour shows through";
    }
}

// Each placed moby shows its texture's colour where it stands, except, in
// play, the health pickup (class 806): it hides its own model, its orb being
// particles; and the thruster effect object (class 167), never drawn itself.
void expect_mobys(const platform::PngPicture& picture, bool in_play) {
    ASSERT_FALSE(picture.pixels.empty());
    for (size_t k = 0; k < D::kMobyCount; ++k) {
        const Point& m = D::kMobyPlaces[k];
        const size_t shown = count_in(picture, kMainView.box(m, 1.0f, m[2], m[2] + 2.0f), D::kMobyColours[k]);
        if (in_play && D::kMobyClasses[k] == 806)
            EXPECT_EQ(shown, 0u) << "the health pickup's own model is not drawn";
        else if (in_play && D::kMobyClasses[k] == 167)
            EXPECT_EQ(shown, 0u) << "nor the thruster effect object's";
        else
            EXPECT_GE(shown, 20u) << "moby " << k << " of class " << D::kMobyClasses[k];
    }
}

// The level settings park the ship south of the mobys: the start names it,
// and without the spawn rules (no ship) the picture loses pixels only on
// the ship and the mobys (whose start states change with the rules).
TEST_F(QuelmDemoCapture, TheShipIsParkedAtItsSpot) {
    const ProgramRun run = play(10, {{"QZ_CAM", kMainView.cam()}}, "ship.png");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(fmt::format("moby spawn: ship 0 (class 531, from the spaceships file) created at ({:.2f}, "
                                       "{:.2f}, {:.2f}), yaw 0.0000 (level settings +0x2c), sequence 1 by hard cut\n",
                                       D::kShipSpot[0], D::kShipSpot[1], D::kShipSpot[2])),
              std::string::npos)
        << run.out;
    auto with = platform::read_png(dir / "ship.png");
    ASSERT_TRUE(with.ok());
    const platform::PngPicture without = capture("no-ship.png", 10, kMainView, {{"QZ_SPAWN_RULES", "0"}});
    ASSERT_FALSE(without.pixels.empty());
    const Point spot = {D::kShipSpot[0], D::kShipSpot[1], D::kShipSpot[2]};
    const PixelBox ship = kMainView.box(spot, 1.0f, spot[2], spot[2] + 0.5f);
    std::vector<PixelBox> allowed = {ship};
    for (const Point& m : D::kMobyPlaces) allowed.push_back(kMainView.box(m, 1.5f, m[2], m[2] + 2.5f));
    size_t on_ship = 0, elsewhere = 0;
    for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            if (pixel_at(*with, x, y) == pixel_at(without, x, y)) continue;
            on_ship += ship.holds(x, y);
            elsewhere += std::none_of(allowed.begin(), allowed.end(), [&](const PixelBox& b) { return b.holds(x, y); });
        }
    EXPECT_GE(on_ship, 100u);
    EXPECT_EQ(elsewhere, 0u);
}

// Without play mode the moby renderer draws the placed instances.
TEST_F(QuelmDemoCapture, TheCapturesShowThePlacedMobys) {
    expect_mobys(capture("placed.png", 10, kMainView, {{"QZ_PLAY", "0"}}), false);
}

// In play mode they are drawn from the game's moby records.
TEST_F(QuelmDemoCapture, TheCapturesShowTheMobysInPlay) {
    expect_mobys(capture("mobys.png", 60, kMainView, {}), true);
}

// At frame 60 the four bolts rest over the floor at their places (class
// 13's texture, lit on a tilted axis); by frame 90 each has turned: the
// pictures differ round every bolt.
TEST_F(QuelmDemoCapture, TheBoltsRestAtTheirPlacesAndTurn) {
    const platform::PngPicture at60 = capture("bolts60.png", 60, kMainView, {});
    const platform::PngPicture at90 = capture("bolts90.png", 90, kMainView, {});
    ASSERT_FALSE(at60.pixels.empty());
    ASSERT_FALSE(at90.pixels.empty());
    const Colour colour = D::kMobyColours[2];
    for (size_t k = 0; k < D::kBoltCount; ++k) {
        const Point& b = D::kBoltPlaces[k];
        const PixelBox around = kMainView.box(b, 0.8f, D::kFloorHeight, D::kFloorHeight + 1.5f);
        // Turned on its tilted axis a bolt shows the floor's green light more
        // than its texture: count what is not floor (whose green is full).
        size_t drawn = 0;
        for (int y = around.y0; y < around.y1; ++y)
            for (int x = around.x0; x < around.x1; ++x) drawn += pixel_at(at60, x, y)[1] < 0xe0;
        EXPECT_GE(drawn, 20u) << "bolt " << k << " of class " << D::kBoltClasses[k];
        EXPECT_GE(count_in(at60, around, colour) + count_in(at90, around, colour), 1u) << "bolt " << k;
        size_t changed = 0;
        for (int y = around.y0; y < around.y1; ++y)
            for (int x = around.x0; x < around.x1; ++x) changed += pixel_at(at60, x, y) != pixel_at(at90, x, y);
        EXPECT_GE(changed, 3u) << "bolt " << k << " did not turn";
    }
}

// Without the ties (QZ_NO_TIES) the picture loses pixels only where the ties
// stand, and without the shrubs only where the shrubs stand.
TEST_F(QuelmDemoCapture, TheCapturesShowTheTiesAndTheShrubs) {
    struct Case {
        const char* what;
        const char* switch_name;
        View view;
        std::vector<PixelBox> places;
    };
    std::vector<PixelBox> ties, shrubs;
    for (const Point& t : D::kTiePlaces) ties.push_back(kMainView.box({t[0], t[1], 0}, 3.2f, t[2] - 3.2f, t[2] + 3.2f));
    // A shrub's mesh climbs 10 units and leans 5 along x and -y; its
    // billboard is 4 units wide and 6 high.
    for (const Point& s : D::kShrubPlaces) shrubs.push_back(kShrubView.box(s, 5.5f, s[2], s[2] + 10.5f));
    const Case cases[] = {{"ties", "QZ_NO_TIES", kMainView, ties}, {"shrubs", "QZ_NO_SHRUBS", kShrubView, shrubs}};
    for (const Case& c : cases) {
        const platform::PngPicture with = capture(std::string(c.what) + ".png", 10, c.view, {});
        const platform::PngPicture without =
            capture(std::string("no-") + c.what + ".png", 10, c.view, {{c.switch_name, "1"}});
        ASSERT_FALSE(with.pixels.empty()) << c.what;
        ASSERT_EQ(with.pixels.size(), without.pixels.size()) << c.what;
        size_t changed = 0, elsewhere = 0;
        for (int y = 0; y < int(kHeight); ++y)
            for (int x = 0; x < int(kWidth); ++x) {
                if (pixel_at(with, x, y) == pixel_at(without, x, y)) continue;
                ++changed;
                elsewhere += std::none_of(c.places.begin(), c.places.end(), [&](const PixelBox& b) { return b.holds(x, y); });
            }
        EXPECT_GE(changed, 200u) << c.what;
        EXPECT_EQ(elsewhere, 0u) << c.what;
    }
}

// What the player sees: without a fixed camera the game camera draws the
// picture from behind the hero, so he stands in its middle, at frame 20
// and again after the right stick turned the camera round him, while the
// world behind him changed.
TEST_F(QuelmDemoCapture, TheGameCameraShowsTheHeroInTheMiddleOfThePicture) {
    const std::map<std::string, std::string> env = {{"QZ_PLAY_FLY", "0"}, {"QZ_PLAY_SCRIPT", "30-90:rstick 1 0"}};
    auto shot = [&](const std::string& name, uint64_t frame) {
        const ProgramRun run = play(frame, env, name);
        EXPECT_EQ(run.status, 0) << run.err;
        auto png = platform::read_png(dir / name);
        EXPECT_TRUE(png.ok()) << name;
        return png.ok() ? std::move(png).value() : platform::PngPicture{};
    };
    const platform::PngPicture before = shot("follow-20.png", 20), after = shot("follow-120.png", 120);
    ASSERT_FALSE(before.pixels.empty());
    ASSERT_FALSE(after.pixels.empty());
    // The middle quarter of the picture's width, below the horizon: his
    // legs, body and arms fill much of it.
    const PixelBox middle = {3 * int(kWidth) / 8, int(kHeight) / 2, 5 * int(kWidth) / 8, 9 * int(kHeight) / 10};
    for (const platform::PngPicture* p : {&before, &after})
        for (size_t part : {size_t{0}, size_t{1}, size_t{3}})
            EXPECT_GE(count_in(*p, middle, D::kHeroColours[part]), 500u) << "part " << part;
    size_t changed = 0;
    for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) changed += pixel_at(before, x, y) != pixel_at(after, x, y);
    EXPECT_GE(changed, size_t(kWidth) * size_t(kHeight) / 10) << "the view turned";
}

// ---- Volume shadows ---------------------------------------------------------------

// The hero's class has a shadow block (DemoLevel::kHeroShadowRadius): with
// shadows on he darkens the floor round his feet, and the picture differs
// from the one with QZ_SHADOWS=0 nowhere else; with QZ_SHADOW_DEBUG=1 (and
// 4x multisampling) the count target replaces the picture, red inside his
// volume.
TEST_F(QuelmDemoCapture, TheHeroCastsAVolumeShadowOnTheFloor) {
    const std::map<std::string, std::string> env = {{"QZ_HUD", "0"}, {"QZ_CAM", kMainView.cam()}};
    std::map<std::string, std::string> traced_env = env;
    traced_env["QZ_SHADOW_TRACE"] = "1";
    const ProgramRun on = play(60, traced_env, "shadow.png");
    ASSERT_EQ(on.status, 0) << on.err;
    EXPECT_NE(on.out.find("shadows: on (default)\n"), std::string::npos) << on.out.substr(0, 3000);
    EXPECT_NE(on.out.find("shadows: 1 classes with a shadow block\n"), std::string::npos) << on.out.substr(0, 3000);
    // One trace line per frame for the hero, the one caster, at full size
    // along the hero's direction.
    const std::regex traced(R"(shadows: frame \d+ moby \d+ class \d+ size 0x1000 )"
                            R"(slab \[-?\d+\.\d{3}, -?\d+\.\d{3}\] dir 1 \d+ triangles)");
    size_t traced_lines = 0;
    for (auto it = std::sregex_iterator(on.out.begin(), on.out.end(), traced); it != std::sregex_iterator(); ++it)
        ++traced_lines;
    EXPECT_GE(traced_lines, 50u) << on.out.substr(0, 3000);
    std::map<std::string, std::string> off_env = env;
    off_env["QZ_SHADOWS"] = "0";
    const ProgramRun off = play(60, off_env, "no-shadow.png");
    ASSERT_EQ(off.status, 0) << off.err;
    EXPECT_NE(off.out.find("shadows: off (QZ_SHADOWS)\n"), std::string::npos);
    auto with = platform::read_png(dir / "shadow.png");
    auto without = platform::read_png(dir / "no-shadow.png");
    ASSERT_TRUE(with.ok() && without.ok());
    ASSERT_EQ(with->pixels.size(), without->pixels.size());
    const std::vector<TraceTick> ticks = trace_of(on.out);
    ASSERT_FALSE(ticks.empty());
    const Point at = ticks.back().pos;
    const PixelBox feet = hero_shadow_box(kMainView, at);
    // The resolve halves what the count marks: every channel of a shadowed
    // pixel is half the unshadowed one, rounded to the nearest (halves up).
    size_t changed = 0, darker = 0, elsewhere = 0, not_halved = 0;
    std::array<uint64_t, 3> shadowed_sum{}, lit_sum{};
    for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            const Colour a = pixel_at(*with, x, y), b = pixel_at(*without, x, y);
            if (a == b) continue;
            ++changed;
            darker += int(a[0]) + a[1] + a[2] < int(b[0]) + b[1] + b[2];
            elsewhere += !feet.holds(x, y);
            for (size_t k = 0; k < 3; ++k) {
                const int twice = 2 * int(a[k]) - int(b[k]);
                not_halved += twice != 0 && twice != 1;
                shadowed_sum[k] += a[k];
                lit_sum[k] += b[k];
            }
        }
    // Pinned on the software renderer: the shadow's pixels at frame 60.
    EXPECT_EQ(changed, 155u) << "his shadow on the floor";
    EXPECT_EQ(elsewhere, 0u) << "nowhere but round his feet";
    EXPECT_EQ(darker, changed) << "a shadow only darkens";
    EXPECT_EQ(not_halved, 0u) << "each channel halved";
    EXPECT_EQ(shadowed_sum, (std::array<uint64_t, 3>{4398, 17060, 9780}));
    EXPECT_EQ(lit_sum, (std::array<uint64_t, 3>{8714, 33982, 19547}));

    std::map<std::string, std::string> debug_env = env;
    debug_env["QZ_SHADOW_DEBUG"] = "1";
    debug_env["QZ_MSAA"] = "4";
    const ProgramRun debug = play(60, debug_env, "shadow-debug.png");
    ASSERT_EQ(debug.status, 0) << debug.err;
    EXPECT_NE(debug.out.find("shadows: on (default), QZ_SHADOW_DEBUG: count target shown\n"), std::string::npos);
    auto shown = platform::read_png(dir / "shadow-debug.png");
    ASSERT_TRUE(shown.ok());
    size_t inside = 0, outside = 0, inside_elsewhere = 0;
    for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            const Colour c = pixel_at(*shown, x, y);
            if (c[0] > 200 && c[2] < 40) {
                ++inside;
                inside_elsewhere += !feet.holds(x, y);
            }
            outside += c[0] < 20 && c[1] < 20 && c[2] > 40 && c[2] < 90;
        }
    EXPECT_GE(inside, 40u);
    EXPECT_EQ(inside_elsewhere, 0u);
    EXPECT_GE(outside, size_t(kWidth) * size_t(kHeight) / 2) << "the count target replaces the picture";
}

// ---- The HUD's frame build and the debug HUD ----------------------------------

// Pixels that differ between two pictures of one size, in the rows from
// `top` to `bottom` (fractions of the height) and the columns left of
// `right` (a fraction of the width).
size_t hud_frame_changed_pixels(const platform::PngPicture& a, const platform::PngPicture& b, double top,
                                double bottom, double right) {
    size_t changed = 0;
    const size_t y0 = size_t(top * a.height), y1 = size_t(bottom * a.height), x1 = size_t(right * a.width);
    for (size_t y = y0; y < y1; ++y)
        for (size_t x = 0; x < x1; ++x) {
            const size_t i = (y * a.width + x) * 3;
            changed += a.pixels[i] != b.pixels[i] || a.pixels[i + 1] != b.pixels[i + 1] || a.pixels[i + 2] != b.pixels[i + 2];
        }
    return changed;
}

// The HUD frame build runs the HUD's ticks in the program: with QZ_HUD_DEMO=1
// the start line names the demo, the bolt meter shows the demo's bolts from
// HUD tick 60 on and the health meter its health from tick 180, and the
// frames show the meters where the plain run shows none: at frame 120 the
// bolt meter at the top right, at frame 240 the health meter at the top.
TEST_F(QuelmDemo, TheHudFrameBuildShowsTheDemosValuesFromItsTicks) {
    const ProgramRun demo = play(240, {{"QZ_HUD_DEMO", "1"}}, "hud-demo.png");
    const ProgramRun plain = play(240, {}, "hud-plain.png");
    ASSERT_EQ(demo.status, 0) << demo.err;
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(demo.out.find("; QZ_HUD_DEMO: bolts 1234 at tick 60, HP 3 at tick 180"), std::string::npos)
        << demo.out.substr(0, 3000);
    const std::vector<TraceTick> ticks = trace_of(demo.out);
    ASSERT_GE(ticks.size(), 230u);
    int64_t first_bolts = -1, first_health = -1;
    for (size_t k = 0; k < ticks.size(); ++k) {
        const std::optional<HudTick> hud = hud_of(ticks[k]);
        if (!hud) continue;
        if (first_bolts < 0 && hud->bolts == D::kHudDemoBolts) first_bolts = int64_t(k);
        if (first_health < 0 && hud->health == D::kHudDemoHealth) first_health = int64_t(k);
    }
    ASSERT_GE(first_bolts, 0) << "the bolt meter never shows the demo's bolts";
    EXPECT_GT(first_bolts, 55) << "not before HUD tick 60";
    ASSERT_GE(first_health, 0) << "the health meter never shows the demo's health";
    EXPECT_GT(first_health, 175) << "not before HUD tick 180";
    for (const TraceTick& t : trace_of(plain.out))
        if (const auto hud = hud_of(t)) {
            EXPECT_NE(hud->bolts, D::kHudDemoBolts) << t.line;
        }
    auto with = platform::read_png(dir / "hud-demo.png");
    auto without = platform::read_png(dir / "hud-plain.png");
    ASSERT_TRUE(with.ok() && without.ok());
    ASSERT_EQ(with->pixels.size(), without->pixels.size());
    EXPECT_GT(hud_frame_changed_pixels(*with, *without, 0, 1, 1), 200u) << "the demo's meters are drawn";
    EXPECT_EQ(hud_frame_changed_pixels(*with, *without, 0.25, 1, 1), 0u) << "the meters stay at the top";

    const ProgramRun early = play(120, {{"QZ_HUD_DEMO", "1"}}, "hud-demo-120.png");
    const ProgramRun early_plain = play(120, {}, "hud-plain-120.png");
    ASSERT_EQ(early.status, 0) << early.err;
    ASSERT_EQ(early_plain.status, 0) << early_plain.err;
    auto bolts = platform::read_png(dir / "hud-demo-120.png");
    auto none = platform::read_png(dir / "hud-plain-120.png");
    ASSERT_TRUE(bolts.ok() && none.ok());
    ASSERT_EQ(bolts->pixels.size(), none->pixels.size());
    EXPECT_GT(hud_frame_changed_pixels(*bolts, *none, 0, 0.25, 1), 200u) << "the bolt meter from HUD tick 60";
    EXPECT_LT(hud_frame_changed_pixels(*bolts, *none, 0, 1, 0.7), 20u) << "at the top right";
    EXPECT_EQ(hud_frame_changed_pixels(*bolts, *none, 0.25, 1, 1), 0u) << "nothing under the meter";
}

// QZ_DEBUG_HUD=show draws the debug overlay's PLAYER page over the game at
// the top left; =1 starts it hidden (F3 shows it), so its frame is the
// plain one.
TEST_F(QuelmDemo, TheDebugHudShowsItsPlayerPageAndStartsHiddenWithOne) {
    const ProgramRun shown = play(60, {{"QZ_DEBUG_HUD", "show"}}, "debug-show.png");
    const ProgramRun hidden = play(60, {{"QZ_DEBUG_HUD", "1"}}, "debug-hidden.png");
    const ProgramRun none = play(60, {}, "debug-none.png");
    for (const ProgramRun* r : {&shown, &hidden, &none}) ASSERT_EQ(r->status, 0) << r->err;
    auto show = platform::read_png(dir / "debug-show.png");
    auto hide = platform::read_png(dir / "debug-hidden.png");
    auto plain = platform::read_png(dir / "debug-none.png");
    ASSERT_TRUE(show.ok() && hide.ok() && plain.ok());
    ASSERT_EQ(show->pixels.size(), plain->pixels.size());
    // The title and ten lines from y 24 to 144 of 416, x up to about 400 of 512.
    const double top = double(D::kDebugHudTopLeft[1]) / 416.0, bottom = 150.0 / 416.0;
    EXPECT_GT(hud_frame_changed_pixels(*show, *plain, top, bottom, 0.8), 1000u) << "the page's text";
    EXPECT_LT(hud_frame_changed_pixels(*show, *plain, 0.5, 0.9, 1.0), 50u) << "nothing below the lines";
    EXPECT_EQ(hud_frame_changed_pixels(*hide, *plain, 0, 1, 1), 0u) << "hidden until F3";
}

// QZ_DEBUG_HUD=mobys and =sound start on their own pages: each draws its
// title and lines at the top left over the game, and the three pages'
// titles differ where the page's name stands.
TEST_F(QuelmDemo, TheDebugHudsMobysAndSoundPagesDrawTheirOwnLines) {
    const std::pair<const char*, const char*> pages[] = {
        {"show", "debug-player.png"}, {"mobys", "debug-mobys.png"}, {"sound", "debug-sound.png"}};
    for (const auto& [value, picture] : pages) {
        const ProgramRun run = play(60, {{"QZ_DEBUG_HUD", value}}, picture);
        ASSERT_EQ(run.status, 0) << value << run.err;
    }
    const ProgramRun none = play(60, {}, "debug-none.png");
    ASSERT_EQ(none.status, 0) << none.err;
    auto plain = platform::read_png(dir / "debug-none.png");
    ASSERT_TRUE(plain.ok());
    std::vector<platform::PngPicture> shown;
    for (const auto& [value, picture] : pages) {
        auto p = platform::read_png(dir / picture);
        ASSERT_TRUE(p.ok()) << value;
        ASSERT_EQ(p->pixels.size(), plain->pixels.size());
        shown.push_back(*p);
    }
    // The title's row, y 24 to 36 of 416, and the first line under it.
    const double title_top = double(D::kDebugHudTopLeft[1] - 2) / 416.0, title_bottom = 38.0 / 416.0;
    const double body_bottom = 52.0 / 416.0;
    for (size_t k = 0; k < shown.size(); ++k) {
        EXPECT_GT(hud_frame_changed_pixels(shown[k], *plain, title_top, title_bottom, 0.8), 200u)
            << pages[k].first << ": the title";
        EXPECT_GT(hud_frame_changed_pixels(shown[k], *plain, title_bottom, body_bottom, 0.8), 50u)
            << pages[k].first << ": the page's first line";
        for (size_t j = 0; j < k; ++j)
            EXPECT_GT(hud_frame_changed_pixels(shown[k], shown[j], title_top, title_bottom, 0.8), 20u)
                << pages[k].first << " and " << pages[j].first << ": the page names differ";
    }
}

// The level's particles are drawn: the health pickup's orb of eight glows
// (texture 0, deep blue, on the console's additive and mix lists) shows as
// blue pixels round the pickup, where neither the floor nor the pickup's
// own texture is blue, and the particle statistics count the glows the
// camera's cull found visible in that frame.
TEST_F(QuelmDemoCapture, TheHealthOrbsGlowsAreDrawn) {
    std::vector<TraceTick> ticks;
    const platform::PngPicture shot =
        capture("orb.png", 61, kMainView, {{"QZ_HERO_AT", at_text(D::kHeroStart)}, {"QZ_PART_STATS", "1"}}, &ticks);
    ASSERT_FALSE(shot.pixels.empty());
    const Point orb = D::kMobyPlaces[4];
    ASSERT_EQ(D::kMobyClasses[4], 806u) << "the health pickup";
    const PixelBox around = kMainView.box(orb, 1.5f, orb[2] - 0.5f, orb[2] + 3.0f);
    // The glows are additive (0x48): over the floor, whose green is full,
    // they raise the blue and leave the green full. Neither the sky (blue
    // over a lesser green) nor the cyan moby (green below full) looks so.
    size_t blue = 0, blue_elsewhere = 0;
    for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            const Colour c = pixel_at(shot, x, y);
            if (!(c[1] == 255 && c[2] >= 160)) continue;
            (around.holds(x, y) ? blue : blue_elsewhere) += 1;
        }
    EXPECT_GE(blue, 100u) << "the orb's glows";
    EXPECT_LT(blue_elsewhere, blue / 4) << "the glows are the orb's";
}

// Close up from north-east of his start, with the wrench given a model: at
// ticks 0 and 30 the wrench shows its colour in his hand, and the two
// pictures are as recorded. What changed between them lies on him and the
// wrench he holds, which is no longer where it was, and on the mobys beyond
// him (their turning joints).
TEST_F(QuelmDemoCapture, TheWrenchInHisHandAndTheMobysMoveBetweenTicksZeroAndThirty) {
    write_demo_folder(data, DemoVariant{.wrench_model = true});
    const View close = {{59.0f, 51.0f, 22.2f}, {55.5f, 46.5f, 20.7f}};
    // The first frame is drawn once the pipelines are ready, at the second:
    // a tick every second frame puts tick 0 there and tick 30 at frame 62.
    const std::map<std::string, std::string> env = {{"QZ_HUD", "0"}, {"QZ_DUMP_TICKS", "0,1"}};
    std::vector<TraceTick> first_ticks, later_ticks;
    const platform::PngPicture first = capture("tick0.png", 2, close, env, &first_ticks);
    const platform::PngPicture later = capture("tick30.png", 62, close, env, &later_ticks);
    ASSERT_FALSE(first.pixels.empty());
    ASSERT_FALSE(later.pixels.empty());
    ASSERT_FALSE(first_ticks.empty());
    ASSERT_FALSE(later_ticks.empty());
    EXPECT_EQ(first_ticks.back().tick, 0u);
    EXPECT_EQ(later_ticks.back().tick, 30u);
    const auto first_digest = png_pixel_digest(dir / "tick0.png");
    const auto later_digest = png_pixel_digest(dir / "tick30.png");
    ASSERT_TRUE(first_digest && later_digest);
    // The pictures as recorded: a change in how the items or the mobys are
    // placed, posed or drawn moves them.
    EXPECT_EQ(*first_digest, 0x2a70f255ab5a9861u) << fmt::format("digest {:#018x}", *first_digest);
    EXPECT_EQ(*later_digest, 0x6179a244e10150dcu) << fmt::format("digest {:#018x}", *later_digest);
    const PixelBox hero = close.box(D::kHeroStart, 0.9f, D::kHeroStart[2], D::kHeroStart[2] + 1.9f);
    for (const platform::PngPicture* p : {&first, &later}) {
        size_t wrench = 0, wrench_elsewhere = 0;
        for (int y = 0; y < int(kHeight); ++y)
            for (int x = 0; x < int(kWidth); ++x)
                if (of_colour(pixel_at(*p, x, y), D::kWrenchColour)) (hero.holds(x, y) ? wrench : wrench_elsewhere) += 1;
        EXPECT_GE(wrench, 30u) << "the wrench in his hand";
        EXPECT_EQ(wrench_elsewhere, 0u);
    }
    // His volume shadow on the floor, not drawn yet at tick 0, counts as his.
    const PixelBox shadow = hero_shadow_box(close, D::kHeroStart);
    std::vector<PixelBox> mobys;
    for (const Point& m : D::kMobyPlaces) mobys.push_back(close.box(m, 1.5f, m[2], m[2] + 2.5f));
    size_t on_hero = 0, on_mobys = 0, elsewhere = 0, wrench_moved = 0;
    for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            if (pixel_at(first, x, y) == pixel_at(later, x, y)) continue;
            wrench_moved += of_colour(pixel_at(first, x, y), D::kWrenchColour) !=
                            of_colour(pixel_at(later, x, y), D::kWrenchColour);
            if (hero.holds(x, y) || shadow.holds(x, y))
                ++on_hero;
            else if (std::any_of(mobys.begin(), mobys.end(), [&](const PixelBox& b) { return b.holds(x, y); }))
                ++on_mobys;
            else
                ++elsewhere;
        }
    EXPECT_GE(on_hero, 30u);
    EXPECT_GE(wrench_moved, 30u) << "the wrench is not where it was";
    EXPECT_GE(on_mobys, 30u);
    EXPECT_EQ(elsewhere, 0u);
}

// The statistics line after the first 60 ticks counts visible particles:
// the orb's eight glows at least, seen from the main view.
TEST_F(QuelmDemo, TheParticleCullCountsTheOrbsGlowsAsDrawn) {
    const ProgramRun run = play(61, {{"QZ_HERO_AT", at_text(D::kHeroStart)}, {"QZ_PART_STATS", "1"},
                                     {"QZ_CAM", kMainView.cam()}});
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t at = run.out.find("particles: tick 60 alive ");
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
    unsigned long long drawn = 0, culled = 0;
    const size_t d = line.find(" drawn ");
    ASSERT_NE(d, std::string::npos) << line;
    ASSERT_EQ(std::sscanf(line.c_str() + d, " drawn %llu culled %llu", &drawn, &culled), 2) << line;
    EXPECT_GE(drawn, 8u) << line;
}

// The hero's effect requests of a trace line (those of its tick).
int64_t hero_fx_requests_of(const TraceTick& t) {
    const size_t at = t.line.find(" fx ");
    long long n = -1;
    if (at != std::string::npos) std::sscanf(t.line.c_str() + at, " fx %lld", &n);
    return n;
}

// Into the pool: what the hero's effect code asks for as he enters and swims
// (bubbles, ripple rings, splash waves, wake drops) becomes particles of
// those types in the same tick, and the particle statistics list them.
TEST_F(QuelmDemo, InThePoolHisEffectRequestsBecomeParticles) {
    const ProgramRun run = play(240, {{"QZ_HERO_AT", at_text(D::kLedgeTop)},
                                      {"QZ_PLAY_SCRIPT", "10-200:stick 0 -127"},
                                      {"QZ_PART_STATS", "1"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<TraceTick> ticks = trace_of(run.out);
    ASSERT_GT(ticks.size(), 230u);
    int64_t requests = 0, ticks_with_requests = 0, grew = 0;
    for (size_t k = 1; k < ticks.size(); ++k) {
        const int64_t n = hero_fx_requests_of(ticks[k]);
        ASSERT_GE(n, 0) << ticks[k].line;
        if (n == 0) continue;
        EXPECT_TRUE(in_box(ticks[k].pos, D::kPoolMin, D::kPoolMax)) << "his water effects: " << ticks[k].line;
        requests += n;
        ++ticks_with_requests;
        if (parts_of(ticks[k]) > parts_of(ticks[k - 1])) ++grew;
    }
    EXPECT_GT(requests, 10) << ticks.back().line;
    EXPECT_GT(grew, ticks_with_requests / 2) << "the live count rises in the ticks of his requests";
    // The statistics lines after he is in the water list his types, and no
    // type of his is killed as unported.
    bool listed = false;
    for (size_t at = run.out.find("particles: tick "); at != std::string::npos;
         at = run.out.find("particles: tick ", at + 1)) {
        const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
        const size_t by = line.find("by type [");
        const size_t unported = line.find("unported types killed [");
        ASSERT_NE(by, std::string::npos) << line;
        ASSERT_NE(unported, std::string::npos) << line;
        const std::string types = " " + line.substr(by + 9, line.find(']', by) - by - 9);
        const std::string killed = " " + line.substr(unported + 23, line.find(']', unported) - unported - 23);
        for (const char* type : {" 34:", " 35:", " 45:", " 46:"}) {
            if (types.find(type) != std::string::npos) listed = true;
            EXPECT_EQ(killed.find(type), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(listed) << run.out;
}

// The count of type `type` in a statistics line's "by type [...]" (0 when
// the type is not listed), or -1 without the list.
int64_t stats_type_count(const std::string& line, const std::string& list, int type) {
    const std::string head = list + " [";
    const size_t at = line.find(head);
    if (at == std::string::npos) return -1;
    const size_t from = at + head.size();
    std::istringstream items(line.substr(from, line.find(']', from) - from));
    std::string item;
    while (items >> item) {
        int t = 0;
        long long n = 0;
        if (std::sscanf(item.c_str(), "%d:%lld", &t, &n) == 2 && t == type) return n;
    }
    return 0;
}

// The fire cells and their scroll of a trace line (none: no such field).
std::optional<std::pair<uint64_t, float>> fire_of(const TraceTick& t) {
    const size_t at = t.line.find(" fire ");
    if (at == std::string::npos) return std::nullopt;
    unsigned long long cells = 0;
    float scroll = 0;
    if (std::sscanf(t.line.c_str() + at, " fire %llu scroll %f", &cells, &scroll) != 2) return std::nullopt;
    return std::pair<uint64_t, float>{cells, scroll};
}

// In the folder with the fire field, the field places its flame and ember
// cells in the game state's fire cells on the first tick and the manager
// scrolls their shared texture by 0.0025 a tick; with a camera that takes
// the field in, every statistics line counts its rising flames (type 23).
// The plain folder has no fire cells and no such flames.
TEST_F(QuelmDemo, TheFireFieldBurnsWithItsManager) {
    constexpr const char* kFieldCamera = "62,40,26,62,54,20";
    const auto run_of = [&](bool field) {
        write_demo_folder(data, {.fire_field = field});
        const ProgramRun run = play(121, {{"QZ_CAM", kFieldCamera}, {"QZ_PART_STATS", "1"}});
        EXPECT_EQ(run.status, 0) << run.err;
        return run;
    };
    const ProgramRun burning = run_of(true);
    const std::vector<TraceTick> ticks = trace_of(burning.out);
    ASSERT_GT(ticks.size(), 110u) << burning.err;
    for (size_t k = 0; k < ticks.size(); ++k) {
        const auto fire = fire_of(ticks[k]);
        ASSERT_TRUE(fire) << ticks[k].line;
        EXPECT_EQ(fire->first, uint64_t(D::kFireFieldFlames + D::kFireFieldEmbers)) << ticks[k].line;
        if (k > 0) {
            EXPECT_NEAR(fire->second - fire_of(ticks[k - 1])->second, -0.0025f, 2e-4f) << ticks[k].line;
        }
    }
    const auto lines_of = [](const std::string& out) {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("particles: tick ")) lines.push_back(line);
        return lines;
    };
    const std::vector<std::string> stats = lines_of(burning.out);
    ASSERT_EQ(stats.size(), 2u) << burning.out;
    for (const std::string& line : stats) EXPECT_GE(stats_type_count(line, "by type", 23), 20) << line;

    const ProgramRun plain = run_of(false);
    for (const TraceTick& t : trace_of(plain.out)) {
        const auto fire = fire_of(t);
        ASSERT_TRUE(fire) << t.line;
        EXPECT_EQ(fire->first, 0u) << t.line;
    }
    const std::vector<std::string> none = lines_of(plain.out);
    ASSERT_EQ(none.size(), 2u) << plain.out;
    for (const std::string& line : none) EXPECT_EQ(stats_type_count(line, "by type", 23), 0) << line;
}

// The level's particle emitter east of the pit throws its sparks while the
// view takes it in (a camera a few units south of it, looking at it): the
// level start names it among the
// level's emitters (the last placed instance), and every statistics line
// after the first burst counts its type-6 sparks,
// a few at a time (one comes every kEmitterPeriod ticks and none outlives
// its fade, while the quickest come down to the floor after some 24 ticks),
// and kills none of them as a type without an update.
TEST_F(QuelmDemo, TheLevelEmitterThrowsSparksThatFade) {
    const ProgramRun run = play(181, {{"QZ_HERO_AT", at_text(D::kHeroStart)}, {"QZ_PART_STATS", "1"},
                                      {"QZ_CAM", fmt::format("{},{},{},{},{},{}", D::kEmitterSpot[0],
                                                             D::kEmitterSpot[1] - 5.0f, D::kEmitterSpot[2] + 2.0f,
                                                             D::kEmitterSpot[0], D::kEmitterSpot[1],
                                                             D::kEmitterSpot[2] + 1.0f)}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(" 1 class-27 emitters (instances [27])\n"), std::string::npos) << run.out;
    std::vector<int64_t> sparks;
    for (size_t at = run.out.find("particles: tick "); at != std::string::npos;
         at = run.out.find("particles: tick ", at + 1)) {
        const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
        sparks.push_back(stats_type_count(line, "by type", 6));
        EXPECT_EQ(stats_type_count(line, "unported types killed", 6), 0) << line;
    }
    ASSERT_EQ(sparks.size(), 3u) << run.out;
    for (const int64_t n : sparks) {
        EXPECT_GE(n, 2) << run.out;
        EXPECT_LE(n, int64_t(D::kEmitterSparkTicks / D::kEmitterPeriod + 1)) << run.out;
    }
}

// The emitter steps while its sphere (radius 20) has its nearest point up
// to 240 units ahead of the eye: from a camera 200 units south of it,
// looking at it, its sparks are counted; from 300 units, none.
TEST_F(QuelmDemo, TheLevelEmitterStepsWhileItsSphereIsWithin240UnitsAhead) {
    struct Case {
        float distance;
        bool steps;
    };
    for (const Case c : {Case{200.0f, true}, Case{300.0f, false}}) {
        const auto& at = D::kEmitterSpot;
        const ProgramRun run = play(121, {{"QZ_HERO_AT", at_text(D::kHeroStart)}, {"QZ_PART_STATS", "1"},
                                          {"QZ_CAM", fmt::format("{},{},{},{},{},{}", at[0], at[1] - c.distance,
                                                                 at[2] + 1.0f, at[0], at[1], at[2] + 1.0f)}});
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<int64_t> sparks;
        for (size_t k = run.out.find("particles: tick "); k != std::string::npos;
             k = run.out.find("particles: tick ", k + 1))
            sparks.push_back(stats_type_count(run.out.substr(k, run.out.find('\n', k) - k), "by type", 6));
        ASSERT_EQ(sparks.size(), 2u) << run.out;
        for (const int64_t n : sparks) {
            if (c.steps)
                EXPECT_GE(n, 2) << c.distance << "\n" << run.out;
            else
                EXPECT_EQ(n, 0) << c.distance << "\n" << run.out;
        }
    }
}

// The statistics lines' "collision branch skipped" count (-1 when a line
// lacks it).
int64_t stats_collision_skips(const std::string& line) {
    const std::string key = "collision branch skipped ";
    const size_t at = line.find(key);
    long long n = -1;
    if (at == std::string::npos || std::sscanf(line.c_str() + at + key.size(), "%lld", &n) != 1) return -1;
    return n;
}

// With the collision flag in the emitter's definition every update of one of
// its sparks counts a collision test the sparks skip: the statistics lines'
// count rises from line to line by the sparks' updates of those 60 ticks
// (two to five sparks live at a time), and none dies as a type without an
// update; with the definition's own flags it stays 0.
TEST_F(QuelmDemo, TheEmittersCollisionFlagCountsTheSkippedTests) {
    struct Case {
        DemoEmitterFlags flags;
        bool counts;
    };
    for (const Case c : {Case{DemoEmitterFlags::kOwn, false}, Case{DemoEmitterFlags::kWithCollision, true}}) {
        data = dir / (c.counts ? "collision" : "own");
        write_demo_folder(data, {.emitter = c.flags});
        const ProgramRun run = play(181, {{"QZ_HERO_AT", at_text(D::kHeroStart)}, {"QZ_PART_STATS", "1"},
                                          {"QZ_CAM", fmt::format("{},{},{},{},{},{}", D::kEmitterSpot[0],
                                                                 D::kEmitterSpot[1] - 5.0f, D::kEmitterSpot[2] + 2.0f,
                                                                 D::kEmitterSpot[0], D::kEmitterSpot[1],
                                                                 D::kEmitterSpot[2] + 1.0f)}});
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<int64_t> skips;
        for (size_t at = run.out.find("particles: tick "); at != std::string::npos;
             at = run.out.find("particles: tick ", at + 1)) {
            const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
            skips.push_back(stats_collision_skips(line));
            EXPECT_NE(line.find("unported types killed []"), std::string::npos) << line;
        }
        ASSERT_EQ(skips.size(), 3u) << run.out;
        for (size_t k = 0; k < skips.size(); ++k) {
            if (!c.counts) {
                EXPECT_EQ(skips[k], 0) << run.out;
                continue;
            }
            const int64_t before = k == 0 ? 0 : skips[k - 1];
            EXPECT_GE(skips[k] - before, k == 0 ? 1 : 2 * 60) << run.out;
            EXPECT_LE(skips[k] - before, int64_t(D::kEmitterSparkTicks / D::kEmitterPeriod + 1) * 60) << run.out;
        }
    }
}

// Frames 120 and 124 from a camera a few units south of the level emitter,
// looking down at it: its sparks have moved, so the pictures differ, and only
// where sparks can be (above the post, within the reach of a spark's
// sideways drift, below the height its rise can bring it to); the post and
// the floor round it are the same pixels.
TEST_F(QuelmDemoCapture, TheLevelEmittersSparksAreDrawnAboveItsPost) {
    const auto& at = D::kEmitterSpot;
    // Looking down at it, so that only the floor lies behind.
    const View view = {{at[0], at[1] - 4.0f, at[2] + 4.0f}, {at[0], at[1], at[2] + 0.5f}};
    const std::map<std::string, std::string> env = {{"QZ_HUD", "0"}, {"QZ_HERO_AT", at_text(D::kHeroStart)}};
    // The pulsing point light beside the post brightens and dims the floor
    // round both: the pictures come from the level without it.
    data = dir / "no-light";
    write_demo_folder(data, false);
    const platform::PngPicture a = capture("sparks120.png", 120, view, env);
    const platform::PngPicture b = capture("sparks124.png", 124, view, env);
    ASSERT_FALSE(a.pixels.empty());
    ASSERT_FALSE(b.pixels.empty());
    // A spark starts at most a quarter unit aside, drifts 0.03 a tick for
    // at most kEmitterSparkTicks ticks and rises 0.2 a tick less 0.01 a
    // tick per tick (2 units at most); its glow is some half a unit wide.
    const float reach = 0.25f + 0.03f * float(D::kEmitterSparkTicks) + 0.5f;
    const PixelBox sparks = view.box(at, reach, at[2], at[2] + 2.0f + 0.5f);
    size_t changed = 0, outside = 0;
    for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            const bool differs = pixel_at(a, x, y) != pixel_at(b, x, y);
            changed += differs;
            outside += differs && !sparks.holds(x, y);
        }
    EXPECT_GT(changed, 50u);
    EXPECT_EQ(outside, 0u) << changed << " changed";
}

// ---- The pool's water -----------------------------------------------------------------

std::vector<std::string> demo_water_lines(const std::string& out, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(prefix)) lines.push_back(line);
    return lines;
}

// The level start sums up the pool's water in its one line: the ripple
// patches first (the manager is placed before the strip class's moby), the
// three strips of class 1712, and layers for the 3 strips and the 21
// bodies (48 draws). Three bodies have a place: the two over the pool and
// body 19, whose header lies where the start state's item definitions are.
// With the hero on the ledge's top the view is near enough to wake the
// manager, whose zone keeps the pool's two patches active, at every 60th
// frame. With QZ_WATER=0 nothing of it is said.
TEST_F(QuelmDemo, TheLevelStartSumsUpThePoolsWater) {
    const ProgramRun run = play(125, {{"QZ_WATER_STATS", "1"}, {"QZ_HERO_AT", at_text(D::kLedgeTop)}});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto order = demo_water_lines(run.out, "water: draw order ");
    ASSERT_EQ(order.size(), 1u) << run.out << run.err;
    EXPECT_TRUE(order[0].starts_with(fmt::format("water: draw order [65535, {0}]; strips [({0}, {1})]; ripple patches 3 of "
                                                 "21 (module true, 751 zones Some([[",
                                                 D::kWaterStripClass, D::kWaterStrips)))
        << order[0];
    EXPECT_TRUE(order[0].ends_with(
        fmt::format("]], [1, -1, -1, -1, -1, -1, -1]), managers [{}]); 48 draws", D::kRippleZonesClass)))
        << order[0];
    const auto ticks = demo_water_lines(run.out, "water: tick ");
    ASSERT_EQ(ticks.size(), 2u) << run.out;
    EXPECT_TRUE(ticks[0].starts_with("water: tick 60 active patches 2 clock ")) << ticks[0];
    EXPECT_TRUE(ticks[1].starts_with("water: tick 120 active patches 2 clock ")) << ticks[1];
    EXPECT_EQ(run.err.find("water: "), std::string::npos) << run.err;

    const ProgramRun off = play(20, {{"QZ_WATER_STATS", "1"}, {"QZ_WATER", "0"}});
    ASSERT_EQ(off.status, 0) << off.err;
    EXPECT_TRUE(demo_water_lines(off.out, "water: ").empty()) << off.out;
}

// A convex quadrilateral of the picture, corners in order round it; a pixel
// is inside when its centre lies at least `inset` pixels inside every edge.
struct DemoPixelQuad {
    std::array<std::array<float, 2>, 4> corners;
    float inset = 0;
    bool holds(int x, int y) const {
        const float px = float(x) + 0.5f, py = float(y) + 0.5f;
        float turn = 0;  // the quad's winding, from its first corner
        for (size_t k = 0; k < 4; ++k) {
            const auto& a = corners[k];
            const auto& b = corners[(k + 1) % 4];
            const float ex = b[0] - a[0], ey = b[1] - a[1];
            const float side = (ex * (py - a[1]) - ey * (px - a[0])) / std::hypot(ex, ey);
            if (k == 0) turn = side >= 0 ? 1.0f : -1.0f;
            if (side * turn < inset) return false;
        }
        return true;
    }
};

// The strips' band over the pool, from x0 to x1 across it and over its
// whole length, at the water's height, as the view draws it.
std::optional<DemoPixelQuad> demo_water_band(const View& view, float x0, float x1, float inset) {
    DemoPixelQuad q;
    q.inset = inset;
    const std::array<std::array<float, 2>, 4> round = {
        {{x0, D::kPoolMin[1]}, {x1, D::kPoolMin[1]}, {x1, D::kPoolMax[1]}, {x0, D::kPoolMax[1]}}};
    for (size_t k = 0; k < 4; ++k) {
        const auto p = view.pixel({round[k][0], round[k][1], D::kWaterHeight});
        if (!p) return std::nullopt;
        q.corners[k] = *p;
    }
    return q;
}

// Frame 120 looking down at the pool, with the water and with QZ_WATER=0
// (the hero stands on the ledge's top):
// the pictures differ only inside the water's extent (the strips over the
// pool, the two ripple patches beside one another over it), and there over
// most of the strips' band; outside it, the floor, the ledge and the sky
// are the same pixels.
TEST_F(QuelmDemoCapture, ThePoolsWaterIsDrawnOverItAndNothingWithoutWater) {
    const View view = {{86.0f, 46.0f, 40.0f}, {86.0f, 66.0f, D::kWaterHeight}};
    // The hero on the ledge's top: the view near enough to wake the manager.
    const std::map<std::string, std::string> env = {{"QZ_HUD", "0"}, {"QZ_HERO_AT", at_text(D::kLedgeTop)}};
    const platform::PngPicture on = capture("water.png", 120, view, env);
    std::map<std::string, std::string> off_env = env;
    off_env["QZ_WATER"] = "0";
    const platform::PngPicture off = capture("no-water.png", 120, view, off_env);
    ASSERT_FALSE(on.pixels.empty());
    ASSERT_FALSE(off.pixels.empty());
    // The strips' band, and the patches' squares (the ripples move their
    // grid a little up and down). Seen from above the pool's south side the
    // band is a trapezoid, narrower at its far edge: the pixels counted in
    // it are those of that trapezoid, 4 pixels inside its edges.
    const float strips_x0 = D::kPoolMin[0], strips_x1 = strips_x0 + D::kWaterStripWidth * float(D::kWaterStrips);
    const auto strips = demo_water_band(view, strips_x0, strips_x1, 4.0f);
    ASSERT_TRUE(strips) << "the band in front of the camera";
    const std::vector<PixelBox> water = demo_water_boxes(view);
    size_t changed = 0, outside = 0, in_strips = 0, strip_pixels = 0;
    for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            const bool differs = pixel_at(on, x, y) != pixel_at(off, x, y);
            changed += differs;
            if (differs && std::none_of(water.begin(), water.end(), [&](const PixelBox& b) { return b.holds(x, y); }))
                ++outside;
            if (strips->holds(x, y)) {
                ++strip_pixels;
                in_strips += differs;
            }
        }
    EXPECT_EQ(outside, 0u) << changed << " changed";
    ASSERT_GT(strip_pixels, 1000u);
    EXPECT_GT(in_strips, strip_pixels * 9 / 10) << in_strips << " of " << strip_pixels;
    // Beyond the water's extent the picture holds the floor and the sky.
    EXPECT_LT(changed, size_t(kWidth) * size_t(kHeight) * 3 / 4);
}

// ---- The sea ----------------------------------------------------------------------------

// A level rectangle (x0 .. x1, y0 .. y1) at `height` as a view draws it,
// `margin` pixels inside each edge (outside them for a negative margin).
bool demo_rectangle_holds(const View& view, std::array<float, 2> lo, std::array<float, 2> hi, float height,
                          float margin, int x, int y) {
    const float x0 = lo[0], y0 = lo[1], x1 = hi[0], y1 = hi[1];
    const std::array<std::array<float, 2>, 4> round = {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
    std::array<std::array<float, 2>, 4> c{};
    for (size_t k = 0; k < 4; ++k) {
        const auto p = view.pixel({round[k][0], round[k][1], height});
        if (!p) return false;
        c[k] = *p;
    }
    float area = 0;
    for (size_t k = 0; k < 4; ++k) area += c[k][0] * c[(k + 1) % 4][1] - c[(k + 1) % 4][0] * c[k][1];
    const float turn = area >= 0 ? 1.0f : -1.0f;
    const float px = float(x) + 0.5f, py = float(y) + 0.5f;
    for (size_t k = 0; k < 4; ++k) {
        const auto& a = c[k];
        const auto& b = c[(k + 1) % 4];
        const float ex = b[0] - a[0], ey = b[1] - a[1];
        if ((ex * (py - a[1]) - ey * (px - a[0])) / std::hypot(ex, ey) * turn < margin) return false;
    }
    return true;
}

// The sea's grid as a view draws it: its corners at the surface's height.
bool demo_sea_holds(const View& view, float height, float margin, int x, int y) {
    const float x0 = D::kSeaGridOrigin[0], y0 = D::kSeaGridOrigin[1];
    const float x1 = x0 + D::kSeaCellSize * float(D::kSeaGridCells), y1 = y0 + D::kSeaCellSize * float(D::kSeaGridCells);
    return demo_rectangle_holds(view, {x0, y0}, {x1, y1}, height, margin, x, y);
}

// Frames 60 and 64 looking up from the south at the sea over the level,
// with the sea and with QZ_SEA=0: the pictures differ only where the grid
// lies in the view (between its extents at the lowest and the highest
// surface), and there almost everywhere: its half-transparent squares make
// the sky behind darker (the blue ones) or lighter (the white ones); four
// frames on the next picture of its animated texture has moved the
// squares, so the pictures with the sea differ there too.
TEST_F(QuelmDemoCapture, TheSeaIsDrawnHighOverTheLevelAndNothingWithQzSeaZero) {
    const View view = {{64.0f, 24.0f, 30.0f}, {64.0f, 64.0f, D::kSeaHeight}};
    const std::map<std::string, std::string> env = {{"QZ_HUD", "0"}, {"QZ_HERO_AT", at_text(D::kHeroStart)}};
    const platform::PngPicture on = capture("sea.png", 60, view, env);
    const platform::PngPicture later = capture("sea-later.png", 60 + D::kSeaPictureTicks / 2, view, env);
    std::map<std::string, std::string> off_env = env;
    off_env["QZ_SEA"] = "0";
    const platform::PngPicture off = capture("no-sea.png", 60, view, off_env);
    ASSERT_FALSE(on.pixels.empty());
    ASSERT_FALSE(later.pixels.empty());
    ASSERT_FALSE(off.pixels.empty());
    const float low = D::kSeaHeight - 0.25f, high = D::kSeaHeight + 0.25f;
    size_t changed = 0, outside = 0, inside = 0, inside_changed = 0, moved = 0;
    std::array<size_t, 2> coloured{};  // darker, lighter than the sky
    for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            const bool differs = pixel_at(on, x, y) != pixel_at(off, x, y);
            changed += differs;
            if (differs && !demo_sea_holds(view, low, -2.0f, x, y) && !demo_sea_holds(view, high, -2.0f, x, y))
                ++outside;
            if (demo_sea_holds(view, low, 3.0f, x, y) && demo_sea_holds(view, high, 3.0f, x, y)) {
                ++inside;
                inside_changed += differs;
                moved += pixel_at(on, x, y) != pixel_at(later, x, y);
                const Colour a = pixel_at(on, x, y), b = pixel_at(off, x, y);
                const int sum_on = a[0] + a[1] + a[2], sum_off = b[0] + b[1] + b[2];
                coloured[0] += sum_on + 30 < sum_off;
                coloured[1] += sum_on > sum_off + 30;
            }
        }
    EXPECT_EQ(outside, 0u) << changed << " changed";
    ASSERT_GT(inside, 5000u);
    EXPECT_GT(inside_changed, inside * 95 / 100) << inside_changed << " of " << inside;
    EXPECT_GT(moved, inside / 4) << moved << " of " << inside;
    for (size_t c = 0; c < 2; ++c) EXPECT_GT(coloured[c], inside / 10) << (c == 0 ? "darker" : "lighter") << ": " << coloured[c] << " of " << inside;
}

// Frame 60 of the same view with the sea's grid drawn by the opaque "879
// sea" (a plain frame draw of vertex alpha 128), by the "1260 liquid"
// (vertex alpha 64, blended in display space) and not at all (QZ_SEA=0):
// the half-blended grid changes the same pixels, only those, and each by
// about half as much as the opaque one (its texture at two thirds of the
// scale shows the same two colours in equal shares).
TEST_F(QuelmDemoCapture, TheHalfBlendedLiquidChangesTheSkyHalfAsMuchAsTheOpaqueSea) {
    const View view = {{64.0f, 24.0f, 30.0f}, {64.0f, 64.0f, D::kSeaHeight}};
    const std::map<std::string, std::string> env = {{"QZ_HUD", "0"}, {"QZ_HERO_AT", at_text(D::kHeroStart)}};
    const platform::PngPicture opaque = capture("opaque-sea.png", 60, view, env);
    std::map<std::string, std::string> off_env = env;
    off_env["QZ_SEA"] = "0";
    const platform::PngPicture off = capture("no-sea.png", 60, view, off_env);
    data = dir / "half-blended";
    write_demo_folder(data, true, DemoSeaKind::kHalfBlendedLiquid);
    const platform::PngPicture half = capture("half-blended.png", 60, view, env);
    ASSERT_FALSE(opaque.pixels.empty());
    ASSERT_FALSE(off.pixels.empty());
    ASSERT_FALSE(half.pixels.empty());
    const auto distance = [](const Colour& a, const Colour& b) {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    };
    const float low = D::kSeaHeight - 0.25f, high = D::kSeaHeight + 0.25f;
    size_t outside = 0, inside = 0, inside_changed = 0;
    uint64_t opaque_change = 0, half_change = 0;
    for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            const Colour h = pixel_at(half, x, y), o = pixel_at(off, x, y);
            if (h != o && !demo_sea_holds(view, low, -2.0f, x, y) && !demo_sea_holds(view, high, -2.0f, x, y))
                ++outside;
            if (!demo_sea_holds(view, low, 3.0f, x, y) || !demo_sea_holds(view, high, 3.0f, x, y)) continue;
            ++inside;
            inside_changed += h != o;
            opaque_change += uint64_t(distance(pixel_at(opaque, x, y), o));
            half_change += uint64_t(distance(h, o));
        }
    EXPECT_EQ(outside, 0u);
    ASSERT_GT(inside, 5000u);
    EXPECT_GT(inside_changed, inside * 9 / 10) << inside_changed << " of " << inside;
    ASSERT_GT(opaque_change, uint64_t{inside} * 30) << "the opaque sea is drawn";
    const double ratio = double(half_change) / double(opaque_change);
    EXPECT_GT(ratio, 0.35) << half_change << " against " << opaque_change;
    EXPECT_LT(ratio, 0.65) << half_change << " against " << opaque_change;
}

// Frame 60 over the sea's place in the folder whose sea moby is the "1943
// reflection" glass, with the sea and with QZ_SEA=0: the glass changes the
// pixels of its square only, and shows both colours of its checker there in
// large shares. Its pointer meshes hold no texture coordinates (all 0), so
// only the sphere-mapped ones, made from the eye, the points and the
// normals, spread the checker over the square; and from another eye the
// same screen point shows the checker otherwise.
TEST_F(QuelmDemoCapture, TheGlassTakesItsSphereMappedCheckerFromTheEye) {
    data = dir / "glass";
    write_demo_folder(data, true, DemoSeaKind::kGlass);
    using G = DemoGlass;
    const std::map<std::string, std::string> env = {{"QZ_HUD", "0"}, {"QZ_HERO_AT", at_text(D::kHeroStart)}};
    std::map<std::string, std::string> off_env = env;
    off_env["QZ_SEA"] = "0";
    struct Share {
        size_t inside = 0, red = 0, green = 0, outside = 0;
    };
    const auto shares = [&](const View& view, const std::string& name, std::vector<int8_t>& classes) {
        std::string said;
        const platform::PngPicture on = capture(name + ".png", 60, view, env, nullptr, &said);
        EXPECT_EQ(said.find("sea: 1943"), std::string::npos) << said;
        const platform::PngPicture off = capture(name + "-off.png", 60, view, off_env);
        Share s;
        classes.assign(size_t{kWidth} * kHeight, 0);
        if (on.pixels.empty() || off.pixels.empty()) return s;
        for (int y = 0; y < int(kHeight); ++y)
            for (int x = 0; x < int(kWidth); ++x) {
                const Colour a = pixel_at(on, x, y), b = pixel_at(off, x, y);
                if (!demo_rectangle_holds(view, G::kMin, G::kMax, G::kHeight, 3.0f, x, y)) {
                    if (a != b && !demo_rectangle_holds(view, G::kMin, G::kMax, G::kHeight, -2.0f, x, y)) ++s.outside;
                    continue;
                }
                ++s.inside;
                if (a == b) continue;
                const bool red = a[0] > a[1];
                (red ? s.red : s.green) += 1;
                classes[size_t(y) * kWidth + size_t(x)] = red ? 1 : 2;
            }
        return s;
    };
    const View near = {{64.0f, 24.0f, 30.0f}, {64.0f, 64.0f, G::kHeight}};
    const View far = {{64.0f, 20.0f, 26.0f}, {64.0f, 64.0f, G::kHeight}};
    std::vector<int8_t> a, b;
    const Share one = shares(near, "glass", a);
    EXPECT_EQ(one.outside, 0u);
    ASSERT_GT(one.inside, 5000u);
    EXPECT_GT(one.red + one.green, one.inside * 9 / 10) << "drawn over its square";
    EXPECT_GT(one.red, one.inside / 10) << one.red << " red, " << one.green << " green of " << one.inside;
    EXPECT_GT(one.green, one.inside / 10) << one.red << " red, " << one.green << " green of " << one.inside;
    const Share two = shares(far, "glass-far", b);
    ASSERT_GT(two.inside, 5000u);
    size_t both = 0, flipped = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != 0 && b[i] != 0) {
            ++both;
            flipped += a[i] != b[i];
        }
    ASSERT_GT(both, 2000u);
    EXPECT_GT(flipped, both / 20) << flipped << " of " << both << " screen points change colour with the eye";
}

// Frames 60 and 90 looking down from the south into the pit, in the folder
// whose sea moby is the "1901 Rerer liquid" pool, with the sea and with
// QZ_SEA=0: the pictures differ only over the pit, where the pool's upper
// set lies, and there almost everywhere; its tint and checker make the
// bare pit's walls and floor bluer. Thirty frames on, both of its textures
// have drifted, so the pictures with the pool differ there too.
TEST_F(QuelmDemoCapture, ThePoolFillsThePitWithItsDriftingTexturesAndNothingWithQzSeaZero) {
    data = dir / "pool";
    write_demo_folder(data, true, DemoSeaKind::kPool);
    const View view = {{52.0f, 66.0f, 34.0f}, {52.0f, 80.0f, D::kPitLiquidHeight}};
    const std::map<std::string, std::string> env = {{"QZ_HUD", "0"}, {"QZ_HERO_AT", at_text(D::kHeroStart)}};
    std::string said;
    const platform::PngPicture on = capture("pool.png", 60, view, env, nullptr, &said);
    // The level start read the pool's strips and words without a word
    // (a read that fails prints "sea: 1901 Rerer liquid: ..." and leaves it out).
    EXPECT_EQ(said.find("sea: 1901"), std::string::npos) << said;
    const platform::PngPicture later = capture("pool-later.png", 90, view, env);
    std::map<std::string, std::string> off_env = env;
    off_env["QZ_SEA"] = "0";
    const platform::PngPicture off = capture("no-pool.png", 60, view, off_env);
    ASSERT_FALSE(on.pixels.empty());
    ASSERT_FALSE(later.pixels.empty());
    ASSERT_FALSE(off.pixels.empty());
    const auto holds = [&](float margin, int x, int y) {
        return demo_rectangle_holds(view, D::kPitMin, D::kPitMax, D::kPitLiquidHeight, margin, x, y);
    };
    size_t changed = 0, outside = 0, inside = 0, inside_changed = 0, moved = 0, bluer = 0;
    for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            const Colour a = pixel_at(on, x, y), b = pixel_at(off, x, y);
            const bool differs = a != b;
            changed += differs;
            if (differs && !holds(-2.0f, x, y)) ++outside;
            if (!holds(3.0f, x, y)) continue;
            ++inside;
            inside_changed += differs;
            moved += a != pixel_at(later, x, y);
            bluer += a[2] > b[2] + 20;
        }
    EXPECT_EQ(outside, 0u) << changed << " changed";
    ASSERT_GT(inside, 5000u);
    EXPECT_GT(inside_changed, inside * 95 / 100) << inside_changed << " of " << inside;
    EXPECT_GT(bluer, inside / 2) << bluer << " of " << inside;
    EXPECT_GT(moved, inside / 4) << moved << " of " << inside;
}

// ---- The level map ---------------------------------------------------------------------

// The map fog count of a trace line (none: the level has no map).
std::optional<uint64_t> map_fog_of(const TraceTick& t) {
    const size_t at = t.line.find("| map fog ");
    unsigned long long n = 0;
    if (at == std::string::npos || std::sscanf(t.line.c_str() + at, "| map fog %llu", &n) != 1) return std::nullopt;
    return n;
}

// A plain model of what the hero uncovers on the demo's map: the pixels of
// the 32 x 32 window round his map pixel whose centres lie within 16 pixels
// of the point half a pixel past his, inside the picture's first 511 rows
// and columns.
struct DemoMapModel {
    std::vector<bool> open = std::vector<bool>(512 * 512, false);
    size_t count = 0;
    void uncover(const std::array<float, 3>& at) {
        const int px = int(std::floor((at[0] - D::kFloorMin) * D::kMapPixelsPerUnit));
        const int py = int(std::floor((at[1] - D::kFloorMin) * D::kMapPixelsPerUnit));
        for (int y = std::max(py - 15, 0); y <= std::min(py + 16, 510); ++y)
            for (int x = std::max(px - 15, 0); x <= std::min(px + 16, 510); ++x) {
                const double dx = px + 0.5 - x, dy = py + 0.5 - y;
                if (dx * dx + dy * dy > 256.0 || open[size_t(y) * 512 + size_t(x)]) continue;
                open[size_t(y) * 512 + size_t(x)] = true;
                ++count;
            }
    }
};

// In the folder with the level map the level start fogs all of its
// picture; standing, the hero uncovers the disc round him on the first
// tick and nothing more; walking east he uncovers a band as wide as the
// disc, tick by tick, as the plain model says (within a column of pixels
// either way: the trace rounds his place); the fog never comes back, and
// when he stops it stays.
TEST_F(QuelmDemo, WithTheLevelMapTheHeroUncoversTheFogRoundHimAsHeWalks) {
    data = dir / "map";
    write_demo_folder(data, {.level_map = true});
    const ProgramRun run = play(180, {{"QZ_PLAY_SCRIPT", "30-120:stick 0 -127"}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("gameplay: map loaded (file 1), 262144 of 262144 pixels fogged\n"), std::string::npos)
        << run.out << run.err;
    const std::vector<TraceTick> ticks = trace_of(run.out);
    ASSERT_GT(ticks.size(), 170u);
    DemoMapModel model;
    uint64_t last = 512 * 512;
    for (const TraceTick& t : ticks) {
        const std::optional<uint64_t> fog = map_fog_of(t);
        ASSERT_TRUE(fog) << t.line;
        EXPECT_LE(*fog, last) << "the fog comes back: " << t.line;
        last = *fog;
        model.uncover(t.pos);
        const double uncovered = double(512 * 512 - *fog);
        if (t.tick < 30)
            EXPECT_EQ(uncovered, double(model.count)) << "standing: " << t.line;
        else
            EXPECT_NEAR(uncovered, double(model.count), 40.0) << t.line;
    }
    const double walked = double(ticks.back().pos[0] - ticks.front().pos[0]);
    ASSERT_GT(walked, 5.0) << ticks.back().line;
    const uint64_t first = *map_fog_of(ticks.front()), end = *map_fog_of(ticks.back());
    EXPECT_GT(double(first - end), 30.0 * D::kMapPixelsPerUnit * (walked - 1.0)) << "a band as wide as the disc";
    EXPECT_EQ(*map_fog_of(ticks[ticks.size() - 20]), end) << "he stopped";
}

// With class 1 gated by the map level's first visibility test (86 cy -
// 30 cx - 12504 < 0 at the hero's map pixel plus one), the hero standing at
// his start (pixel (192, 128): -7200) uncovers the disc round him on the
// first tick; standing 16 units north (pixel (192, 256): 3808) he uncovers
// nothing, though the map is fogged all round him.
TEST_F(QuelmDemo, WithTheMapsVisibilityTestTheHeroUncoversOnlyWhereItHolds) {
    data = dir / "map_gated";
    write_demo_folder(data, {.level_map = true, .map_class_rule = 1u << 8});
    struct Case {
        const char* where;
        std::array<float, 3> at;
        bool uncovers;
    };
    const Case cases[] = {
        {"at the start, where the test holds", D::kHeroStart, true},
        {"north, where it does not", {D::kHeroStart[0], D::kHeroStart[1] + 16.0f, D::kHeroStart[2]}, false},
    };
    for (const Case& c : cases) {
        const ProgramRun run = play(40, {{"QZ_HERO_AT", at_text(c.at)}});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<TraceTick> ticks = trace_of(run.out);
        ASSERT_GT(ticks.size(), 30u) << c.where;
        DemoMapModel model;
        model.uncover(ticks.front().pos);
        const std::optional<uint64_t> fog = map_fog_of(ticks.back());
        ASSERT_TRUE(fog) << ticks.back().line;
        EXPECT_EQ(512 * 512 - *fog, c.uncovers ? model.count : 0u) << c.where << ": " << ticks.back().line;
    }
}

// The restart point of a trace line (none recorded yet: empty).
std::optional<std::array<float, 3>> restart_of(const TraceTick& t) {
    const size_t at = t.line.find("| ckpt [");
    std::array<float, 3> p{};
    if (at == std::string::npos || std::sscanf(t.line.c_str() + at, "| ckpt [%f, %f, %f]", &p[0], &p[1], &p[2]) != 3)
        return std::nullopt;
    return p;
}

// Walking east from kCheckpointWalkStart the hero steps into the checkpoint's
// cuboid: on that tick, and not before, the restart point becomes the
// volume's place on the floor, and it stays there as he walks on through.
TEST_F(QuelmDemo, SteppingIntoTheCheckpointRecordsTheRestartPoint) {
    const std::vector<TraceTick> ticks =
        trace(200, {{"QZ_HERO_AT", at_text(D::kCheckpointWalkStart)}, {"QZ_PLAY_SCRIPT", "10-150:stick 0 -127"}});
    ASSERT_GT(ticks.size(), 190u);
    const std::array<float, 3> spot = {D::kCheckpointSpot[0], D::kCheckpointSpot[1], D::kFloorHeight};
    const auto taken = std::find_if(ticks.begin(), ticks.end(), [&](const TraceTick& t) { return restart_of(t) == spot; });
    ASSERT_NE(taken, ticks.end()) << "never taken: " << ticks.back().line;
    EXPECT_GT(taken - ticks.begin(), 10) << "not before he walks: " << taken->line;
    // The hero's place is traced after the tick's moves; the volume saw him
    // inside its 4-unit cuboid on this tick or the one before.
    EXPECT_NEAR(taken->pos[0], D::kCheckpointCentre[0] - 2.0f, 0.5f) << "on entering: " << taken->line;
    EXPECT_LE(std::abs(taken->pos[1] - D::kCheckpointCentre[1]), 2.0f) << taken->line;
    for (auto t = taken; t != ticks.end(); ++t) EXPECT_EQ(restart_of(*t), spot) << t->line;
    EXPECT_GT(ticks.back().pos[0], D::kCheckpointCentre[0] + 2.0f) << "he walked on through: " << ticks.back().line;
}

// The spinner's yaw of a trace line (NaN without one).
float spinner_of(const TraceTick& t) {
    const size_t at = t.line.find(" spin ");
    float yaw = std::numeric_limits<float>::quiet_NaN();
    if (at != std::string::npos) std::sscanf(t.line.c_str() + at, " spin %f", &yaw);
    return yaw;
}

// The spinner turns about z on every tick, by at most 12 degrees a tick,
// winds up to its full speed one way, holds it for a while and then turns
// the other way: within 300 ticks it has turned both ways at full speed.
TEST_F(QuelmDemo, TheSpinnerKeepsTurningAndTurnsBack) {
    const std::vector<TraceTick> ticks = trace(300, {});
    ASSERT_GT(ticks.size(), 290u);
    constexpr float kFull = 0.20943953f;  // 12 degrees
    size_t still = 0, full_one_way = 0, full_other_way = 0;
    std::string still_ticks;
    for (size_t k = 2; k < ticks.size(); ++k) {
        const float a = spinner_of(ticks[k - 1]), b = spinner_of(ticks[k]);
        ASSERT_FALSE(std::isnan(b)) << ticks[k].line;
        ASSERT_LE(std::abs(b), 3.1416f) << "kept in one turn: " << ticks[k].line;
        float step = b - a;
        if (step > 3.1415927f) step -= 6.2831853f;
        if (step < -3.1415927f) step += 6.2831853f;
        ASSERT_LE(std::abs(step), kFull + 1e-3f) << ticks[k].line;
        if (step == 0.0f) {
            ++still;
            still_ticks += fmt::format(" {}", ticks[k].tick);
        }
        full_one_way += step > kFull - 1e-3f;
        full_other_way += step < -kFull + 1e-3f;
    }
    // It passes through a standstill at most once as it turns back (three
    // times in 300 ticks).
    EXPECT_LE(still, 3u) << "it stops only as it turns back, not at ticks" << still_ticks;
    EXPECT_GE(full_one_way, 30u);
    EXPECT_GE(full_other_way, 30u);
}

// The running shootables of a trace line.
int32_t shootables_of(const TraceTick& t) {
    return trace_number(t, " shot ");
}

// Walked east from kShootableWalkStart the hero comes up to the shootable
// (solid like the crate) and square swings the wrench into it: the swing
// strikes and the shootable is gone on a later tick, for good.
TEST_F(QuelmDemo, TheWrenchStrikeRemovesTheShootable) {
    const std::vector<TraceTick> ticks =
        trace(200, {{"QZ_HERO_AT", at_text(D::kShootableWalkStart)},
                    {"QZ_PLAY_SCRIPT", "10-26:stick 0 -127, 70:press square"}});
    ASSERT_GT(ticks.size(), 190u);
    expect_the_swing_takes_it(ticks, shootables_of);
}

// A trace line's dynamic slots in use.
int32_t dynamic_of(const TraceTick& t) {
    return trace_number(t, " dyn ");
}

// The folder variant with an air-traffic target (class 704) in the
// shootable's place.
struct QuelmDemoAirTraffic : QuelmDemo {
    void SetUp() override { write_demo_folder(data, {.target = DemoTarget::kAirTraffic}); }
};

// The running mobys of a trace line.
int32_t running_mobys_of(const TraceTick& t) {
    return trace_number(t, " mobys ");
}

// Walked east from kShootableWalkStart as to the shootable, the hero swings
// the wrench into the air-traffic target standing in its place: the strike
// (a live hit of damage 1) breaks it up within the swing: on one tick its
// sparkles join the particle pool (200 asked for), its 40 debris pieces
// take dynamic slots, and it runs no more. Before the swing nothing of that.
TEST_F(QuelmDemoAirTraffic, TheWrenchStrikeBreaksUpTheTarget) {
    const std::vector<TraceTick> ticks =
        trace(160, {{"QZ_HERO_AT", at_text(D::kShootableWalkStart)},
                    {"QZ_PLAY_SCRIPT", "10-26:stick 0 -127, 70:press square"}});
    ASSERT_GT(ticks.size(), 150u);
    for (const TraceTick& t : ticks) EXPECT_EQ(shootables_of(t), 0) << "no shootable in this folder: " << t.line;
    for (uint64_t k = 1; k < 70; ++k)
        EXPECT_LE(dynamic_of(ticks[k]), dynamic_of(ticks[0]) + 4) << "nothing breaks before the swing: " << ticks[k].line;
    const auto struck = std::find_if(ticks.begin() + 70, ticks.end(), [](const TraceTick& t) {
        const auto hand = hand_of(t);
        return hand && hand->hit == 1;
    });
    ASSERT_NE(struck, ticks.end()) << "the swing never strikes: " << ticks.back().line;
    size_t burst = size_t(struck - ticks.begin());
    while (burst < ticks.size() && dynamic_of(ticks[burst]) < dynamic_of(ticks[burst - 1]) + 30) ++burst;
    ASSERT_LT(burst, ticks.size()) << "no pieces fly: " << ticks.back().line;
    EXPECT_LT(burst - size_t(struck - ticks.begin()), 30u) << "within the swing: " << ticks[burst].line;
    EXPECT_GE(parts_of(ticks[burst]), parts_of(ticks[burst - 1]) + 150) << "its sparkles: " << ticks[burst].line;
    EXPECT_EQ(running_mobys_of(ticks[burst]), running_mobys_of(ticks[burst - 1]) + 40 - 1)
        << "forty pieces in, the target out: " << ticks[burst].line;
}

// A trace line's hero health (the "hp" field), -1 when it has none.
int32_t health_of(const TraceTick& t) {
    return trace_number(t, "| hp ");
}

// Walked east from kExplosiveCrateWalkStart the hero comes up to the
// explosive crate and square swings the wrench into it: the strike lights
// its short fuse, so the crate stands on for some ticks after it (a plain
// crate breaks on the next tick) and then bursts: it no longer stands, its
// fire pairs join the particle pool at once and its flashes take dynamic
// slots. The growing blast finds the hero beside it where QZ_HERO_AT put
// him: within a few ticks he is hurt and loses one point of health, once.
// The fire is embers that fly on through their stages: the first
// statistics line after the burst counts them among the live types, and no
// line counts one among the types killed unported.
TEST_F(QuelmDemo, TheWrenchSetsOffTheExplosiveCrate) {
    const ProgramRun run = play(200, {{"QZ_HERO_AT", at_text(D::kExplosiveCrateWalkStart)},
                                      {"QZ_PLAY_SCRIPT", "10-26:stick 0 -127, 70:press square"},
                                      {"QZ_PART_STATS", "1"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<TraceTick> ticks = trace_of(run.out);
    ASSERT_GT(ticks.size(), 190u);
    constexpr int32_t kStanding = kOtherCrates + 1;  // the plain crate and the explosive one
    for (uint64_t k = 0; k < 70; ++k) EXPECT_EQ(crates_of(ticks[k]), kStanding) << ticks[k].line;
    const auto struck = std::find_if(ticks.begin() + 70, ticks.end(), [](const TraceTick& t) {
        const auto hand = hand_of(t);
        return hand && hand->hit == 1;
    });
    ASSERT_NE(struck, ticks.end()) << "the swing never strikes: " << ticks.back().line;
    const auto burst = std::find_if(struck, ticks.end(), [](const TraceTick& t) { return crates_of(t) == kStanding - 1; });
    ASSERT_NE(burst, ticks.end()) << "the crate never bursts: " << ticks.back().line;
    EXPECT_GE(burst - struck, 4) << "it burns its fuse first: " << burst->line;
    EXPECT_LT(burst - struck, 30) << burst->line;
    for (auto t = burst; t != ticks.end(); ++t) EXPECT_EQ(crates_of(*t), kStanding - 1) << t->line;
    EXPECT_GE(parts_of(*burst), parts_of(*(burst - 1)) + 2) << "its fire: " << burst->line;
    EXPECT_GE(dynamic_of(*burst), dynamic_of(*(burst - 1)) + 2) << "its flashes: " << burst->line;
    const int32_t health = health_of(ticks.front());
    ASSERT_GT(health, 1) << ticks.front().line;
    for (auto t = ticks.begin(); t != burst; ++t) EXPECT_EQ(health_of(*t), health) << "unhurt before: " << t->line;
    const auto hurt = std::find_if(burst, ticks.end(), [&](const TraceTick& t) { return health_of(t) != health; });
    ASSERT_NE(hurt, ticks.end()) << "the blast never hurts him: " << ticks.back().line;
    EXPECT_LT(hurt - burst, 21) << "while the blast grows: " << hurt->line;
    EXPECT_EQ(kind_of(hurt->state), game::hero_kind::kHurt) << hurt->line;
    for (auto t = hurt; t != ticks.end(); ++t) EXPECT_EQ(health_of(*t), health - 1) << t->line;

    // The statistics line of the first multiple of 60 after the burst.
    const uint64_t after = (burst->tick + 60) / 60 * 60;
    ASSERT_LE(after, 180u) << burst->line;
    size_t lines = 0;
    for (size_t at = run.out.find("particles: tick "); at != std::string::npos;
         at = run.out.find("particles: tick ", at + 1)) {
        const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
        ++lines;
        EXPECT_EQ(stats_type_count(line, "unported types killed", 11), 0) << line;
        if (line.starts_with("particles: tick " + std::to_string(after) + " ")) {
            EXPECT_GE(stats_type_count(line, "by type", 11), 1) << "the embers live on: " << line;
        }
    }
    EXPECT_EQ(lines, 3u) << run.out.substr(0, 3000);
}

// ---- The pulsing point light ------------------------------------------------------

// The radius of the light at kPointLightSpot in the world-lights trace line
// of `tick`, when its slot is in the bank then.
std::optional<float> demo_light_radius(const std::string& out, uint64_t tick) {
    const std::string head = fmt::format("world lights: tick {}: ", tick);
    const size_t at = out.find(head);
    if (at == std::string::npos) return std::nullopt;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    const auto& p = D::kPointLightSpot;
    const size_t light = line.find(fmt::format(", [{}, {}, {}], r ", p[0], p[1], p[2]));
    if (light == std::string::npos) return std::nullopt;
    float r = 0;
    if (std::sscanf(line.c_str() + line.find(", r ", light), ", r %f", &r) != 1) return std::nullopt;
    return r;
}

// The mean of each channel over a box of the picture.
std::array<double, 3> mean_in(const platform::PngPicture& p, const PixelBox& b) {
    std::array<double, 3> sum{};
    size_t n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x, ++n) {
            const Colour c = pixel_at(p, x, y);
            for (size_t k = 0; k < 3; ++k) sum[k] += c[k];
        }
    for (double& v : sum) v /= double(std::max<size_t>(n, 1));
    return sum;
}

// The pulsing light east of the explosive crate, seen from a camera south of
// it with the hero at kExplosiveCrateWalkStart, where his view takes it in:
// it holds a light slot at its place, its radius growing by
// kPointLightRadiusStep a tick from its low bound to its high one (tick 80)
// and back (tick 160) and up again (tick 240). The floor round it is lit in
// its warm colour: at tick 240 its red is well above that of the same level
// without the light, and at tick 160, at its low radius, well below what it
// was at its high one, while the green and blue, which the floor's texture
// already fills, hardly change; outside the light's reach the pictures
// agree.
TEST_F(QuelmDemo, ThePointLightBrightensAndDimsTheFloorRoundIt) {
    const View view = {{D::kPointLightSpot[0], D::kPointLightSpot[1] - 12.0f, 28.0f},
                       {D::kPointLightSpot[0], D::kPointLightSpot[1], D::kFloorHeight}};
    const std::map<std::string, std::string> env = {{"QZ_HUD", "0"}, {"QZ_CAM", view.cam()},
                                                    {"QZ_HERO_AT", at_text(D::kExplosiveCrateWalkStart)},
                                                    {"QZ_WORLD_LIGHTS_TRACE", "1"}};
    const auto shot = [&](const std::string& name, uint64_t frame, std::string* out) {
        const ProgramRun run = play(frame, env, name);
        EXPECT_EQ(run.status, 0) << run.err;
        if (out) *out = run.out;
        auto png = platform::read_png(dir / name);
        EXPECT_TRUE(png.ok()) << name;
        return png.ok() ? std::move(png).value() : platform::PngPicture{};
    };
    std::string high_out, low_out;
    const platform::PngPicture high = shot("light-high.png", 240, &high_out);
    const platform::PngPicture low = shot("light-low.png", 160, &low_out);
    data = dir / "no-light";
    write_demo_folder(data, false);
    std::string dark_out;
    const platform::PngPicture dark = shot("no-light.png", 240, &dark_out);
    // The dim light is set against the same tick without it: the sparks of
    // the level emitter beside it, drawn from the shared random sequence,
    // fall differently from tick to tick.
    const platform::PngPicture dark_low = shot("no-light-low.png", 160, nullptr);
    ASSERT_FALSE(high.pixels.empty() || low.pixels.empty() || dark.pixels.empty() || dark_low.pixels.empty());
    for (const auto& [tick, radius] : std::vector<std::pair<uint64_t, float>>{
             {80, D::kPointLightRadiusHigh}, {160, D::kPointLightRadiusLow}, {240, D::kPointLightRadiusHigh}}) {
        const auto r = demo_light_radius(high_out, tick);
        ASSERT_TRUE(r) << "tick " << tick << " " << high_out.substr(0, 3000);
        EXPECT_NEAR(*r, radius, 2 * D::kPointLightRadiusStep) << tick;
    }
    EXPECT_EQ(demo_light_radius(low_out, 160), demo_light_radius(high_out, 160)) << "the same light in both runs";
    EXPECT_FALSE(demo_light_radius(dark_out, 240)) << "no light without it";
    // The floor within two units of the point under the light.
    const Point under = {D::kPointLightSpot[0], D::kPointLightSpot[1], D::kFloorHeight};
    const PixelBox near = view.box(under, 2.0f, D::kFloorHeight, D::kFloorHeight, 0);
    const std::array<double, 3> lit = mean_in(high, near), dim = mean_in(low, near), none = mean_in(dark, near),
                                none_low = mean_in(dark_low, near);
    EXPECT_GT(lit[0], none[0] + 10.0) << "red lit " << lit[0] << " none " << none[0];
    EXPECT_GT(lit[0], dim[0] + 4.0) << "red lit " << lit[0] << " dim " << dim[0];
    EXPECT_GE(dim[0], none_low[0]) << "red dim " << dim[0] << " none " << none_low[0];
    // Beyond its reach (the floor north-west of it, more than the high
    // radius away) nothing changes.
    const PixelBox far = view.box({under[0] - 8.0f, under[1] + 8.0f, D::kFloorHeight}, 1.0f, D::kFloorHeight,
                                  D::kFloorHeight, 0);
    const std::array<double, 3> far_lit = mean_in(high, far), far_none = mean_in(dark, far);
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(far_lit[k], far_none[k], 1.0) << k;
}

// The colour of the light slot at `p` with radius `r` in each world-lights
// trace line, by tick (a tick without such a slot has none).
std::map<uint64_t, std::optional<std::array<float, 4>>> slot_colours(const std::string& out,
                                                                     const std::array<float, 3>& p, float r) {
    std::map<uint64_t, std::optional<std::array<float, 4>>> colours;
    const std::string key = fmt::format(", [{}, {}, {}], r {}, [", p[0], p[1], p[2], r);
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        unsigned long long tick = 0;
        if (std::sscanf(line.c_str(), "world lights: tick %llu:", &tick) != 1) continue;
        std::optional<std::array<float, 4>>& c = colours[tick];
        const size_t at = line.find(key);
        if (at == std::string::npos) continue;
        std::array<float, 4> v{};
        if (std::sscanf(line.c_str() + at + key.size(), "%f, %f, %f, %f", &v[0], &v[1], &v[2], &v[3]) == 4) c = v;
    }
    return colours;
}

// In the folder with the wandering light, the level start finds its unit by
// its class. With the hero at his start, within its reach, it holds a light
// slot at its place from its second update on, its colour always between
// its two colours lane by lane, drifting from the first to the second and
// back (each change 30 to 60 ticks). With him placed beyond its reach it
// holds none.
TEST_F(QuelmDemo, TheWanderingLightDriftsBetweenItsColoursWhileTheHeroIsNear) {
    write_demo_folder(data, {.wandering_light = true});
    const auto& p = D::kWanderingLightSpot;
    const auto& [a, b] = D::kWanderingLightColours;
    ASSERT_LT(std::hypot(D::kHeroStart[0] - p[0], D::kHeroStart[1] - p[1]), 0.75f * D::kWanderingLightReach)
        << "near, and not dimmed";
    constexpr uint64_t kFrames = 200;
    const ProgramRun near = play(kFrames, {{"QZ_WORLD_LIGHTS_TRACE", "1"}});
    ASSERT_EQ(near.status, 0) << near.err;
    const auto colours = slot_colours(near.out, p, D::kWanderingLightRadius);
    ASSERT_GT(colours.size(), kFrames - 5) << near.out.substr(0, 3000);
    std::array<float, 4> most{}, least = {1e9f, 1e9f, 1e9f, 1e9f};
    std::set<std::array<float, 4>> seen;
    for (const auto& [tick, c] : colours) {
        if (tick < 2) continue;
        ASSERT_TRUE(c) << "no slot at tick " << tick;
        seen.insert(*c);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_GE((*c)[k], std::min(a[k], b[k]) - 1e-3f) << tick << " lane " << k;
            EXPECT_LE((*c)[k], std::max(a[k], b[k]) + 1e-3f) << tick << " lane " << k;
            most[k] = std::max(most[k], (*c)[k]);
            least[k] = std::min(least[k], (*c)[k]);
        }
    }
    EXPECT_GT(seen.size(), 100u) << "it drifts";
    EXPECT_GT(most[0], 0.9f * a[0]) << "near the first colour";
    EXPECT_GT(most[2], 0.9f * b[2]) << "near the second";
    EXPECT_LT(least[0], 1.1f * b[0]) << "away from the first";
    EXPECT_EQ(least[1], a[1]);
    EXPECT_EQ(most[3], a[3]);

    const std::array<float, 3> beyond = {p[0] + D::kWanderingLightReach + 4.0f, p[1], D::kFloorHeight};
    const ProgramRun away = play(40, {{"QZ_WORLD_LIGHTS_TRACE", "1"}, {"QZ_HERO_AT", at_text(beyond)}});
    ASSERT_EQ(away.status, 0) << away.err;
    const auto none = slot_colours(away.out, p, D::kWanderingLightRadius);
    ASSERT_GT(none.size(), 35u);
    for (const auto& [tick, c] : none) EXPECT_FALSE(c) << "a slot at tick " << tick;
}

// The menu field of a trace line ("-", "closed" or "open state S page 0xP").
std::string menu_of(const TraceTick& t) {
    const size_t at = t.line.find("| menu ");
    const size_t end = t.line.find(" | dig");
    if (at == std::string::npos || end == std::string::npos || end < at + 7) return "?";
    return t.line.substr(at + 7, end - at - 7);
}

// Start pressed in play opens the demo's pause menu after that tick, once
// the tick (and its trace line, which still shows the menu closed) is over:
// the game tick is held (no trace line, the hero where he stood) while the
// menu runs its frames on the main page, and Start on the open menu closes
// it, no sooner than its tenth frame and two frames later; then the ticks go
// on from where they stopped with the menu closed. Every trace line shows it
// closed; a Start within 8 ticks of the close (script time 66) opens nothing.
TEST_F(QuelmDemo, StartOpensThePauseMenuAndHoldsTheGameUntilStartClosesIt) {
    constexpr uint64_t kFrames = 160;
    const ProgramRun run = play(kFrames, {{"QZ_PLAY_SCRIPT", "10-140:stick 0 -127, 30:press start, 60:press start, 66:press start"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<TraceTick> ticks = trace_of(run.out);
    for (const TraceTick& t : ticks) EXPECT_EQ(menu_of(t), "closed") << t.line;
    // The tick that opened it: the last trace line before the menu's first line.
    const size_t entered_at = run.out.find("menus: frame ");
    ASSERT_NE(entered_at, std::string::npos) << run.out.substr(0, 4000);
    auto opened = ticks.end();
    for (auto t = ticks.begin(); t != ticks.end() && run.out.find(t->line + "\n") < entered_at; ++t) opened = t;
    ASSERT_NE(opened, ticks.end()) << run.out.substr(0, 4000);
    ASSERT_NE(opened + 1, ticks.end());
    // The ticks go on one by one across the pause; the hero walks on from
    // where the menu held him.
    for (auto t = ticks.begin() + 1; t != ticks.end(); ++t) EXPECT_EQ(t->tick, (t - 1)->tick + 1) << t->line;
    EXPECT_LT(horizontal_distance((opened + 1)->pos, opened->pos), 0.5f) << (opened + 1)->line;
    EXPECT_GT(horizontal_distance((opened + 1)->pos, opened->pos), 0.0f) << (opened + 1)->line;
    // The menu's frames (one watch run a tick before them): opened after the
    // tick whose line shows it, its first frame the page change onto the
    // main page, entered 12 frames later, and closed by the second Start
    // (script time 60) two frames after it.
    std::vector<std::string> menu_lines;
    for (size_t at = run.out.find("menus: frame "); at != std::string::npos; at = run.out.find("menus: frame ", at + 1))
        menu_lines.push_back(run.out.substr(at, run.out.find('\n', at) - at));
    ASSERT_EQ(menu_lines.size(), 4u) << run.out;
    EXPECT_EQ(menu_lines[0], fmt::format("menus: frame {}: enter mode 3, kind 0 (game tick frozen at {})",
                                         opened->tick, opened->tick + 2));
    EXPECT_EQ(menu_lines[1], fmt::format("menus: frame {}: transition {:#x} \u2192 {:#x} (kind 1, 12 ticks)",
                                         opened->tick + 1, D::kPauseMainPage, D::kPauseMainPage));
    EXPECT_EQ(menu_lines[2], fmt::format("menus: frame {}: page {:#x} entered (kind {:#x})", opened->tick + 13,
                                         D::kPauseMainPage, D::kPausePageShape));
    EXPECT_TRUE(menu_lines[3].starts_with("menus: frame 62: menu closed, mode 0 (stub calls [")) << menu_lines[3];
    // 32 fixed steps ran the menu instead of the game.
    EXPECT_GE(ticks.size() + 32, kFrames - 1) << ticks.back().line;
    EXPECT_LE(ticks.size() + 32, kFrames) << ticks.back().line;
}

// In the folder whose main menu page holds a level map widget, the open
// menu steps the widget every frame (its streaming count shows among the
// menu's stub calls at the close) and the map page asks the data folder for
// the map of its planet, planet 0: the folder has none, and the program says
// so once, naming the file. Start on the open menu still closes it.
TEST_F(QuelmDemo, TheMenusLevelMapWidgetAsksTheDataFolderForItsMap) {
    static_assert(D::kPauseMapWidget == formats::testing::MenuGraphFixture::kMapWidget);
    data = dir / "map-widget";
    write_demo_folder(data, {.map_widget = true});
    const ProgramRun run = play(90, {{"QZ_PLAY_SCRIPT", "30:press start, 60:press start"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string missing =
        fmt::format("menus: map file {}: not read (", (data / "global" / "unknown_0820" / "000.bin").string());
    const size_t said = run.err.find(missing);
    ASSERT_NE(said, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(missing, said + 1), std::string::npos) << "a miss is asked once";
    const size_t closed = run.out.find("menu closed, mode 0 (stub calls [");
    ASSERT_NE(closed, std::string::npos) << run.out;
    const std::string line = run.out.substr(closed, run.out.find('\n', closed) - closed);
    // Once a frame after the page's entry (frame 43) until the close (frame 62),
    // and nothing else unhandled: the page's list runs its own update.
    EXPECT_NE(line.find("(stub calls [map stream/compose 0x28f868 x18])"), std::string::npos) << line;
}

// On the menu's level map widget R1 moves the chosen map (the level's,
// planet 1, the first in the map order of the start) to the next planet in
// that order (sound 1); with no other planet opened it stays.
TEST_F(QuelmDemo, TheMapWidgetsR1MovesToTheNextPlanetOpened) {
    data = dir / "map-widget-r1";
    write_demo_folder(data, {.map_widget = true});
    for (const char* opened : {"3", ""}) {
        SCOPED_TRACE(opened);
        std::map<std::string, std::string> env = {{"QZ_MENU_TRACE", "1"},
                                                  {"QZ_PLAY_SCRIPT", "30:press start, 50:press r1, 70:press start"}};
        if (*opened) env.emplace("QZ_UNLOCK_PLANETS", opened);
        const ProgramRun run = play(90, env);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("menus: frame 31: sounds [3]\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("menus: frame 50: sounds [1]\n") != std::string::npos, *opened != 0) << run.out;
    }
}

// Circle on the map widget, once R1 has chosen planet 3 (opened after
// planet 1), closes the menu to come back, through the planet's replay: the
// menu image fades to black, the replay movie (file planet + 2; the folder
// has none) plays, and only then does the menu open again by itself, on the
// map page, and that page now asks the data folder for planet 3's map (the
// folder has none: the program names the file). Without R1 the page comes
// back on the level's own planet 1 and nothing asks for planet 3's.
TEST_F(QuelmDemo, CircleOnTheMapWidgetReopensTheMapPageOnTheChosenPlanet) {
    static_assert(D::kPauseMapPage == formats::testing::MenuGraphFixture::kMapPage);
    data = dir / "map-widget-circle";
    write_demo_folder(data, {.map_widget = true});
    const auto asked = [&](const ProgramRun& run, const char* file) {
        return run.err.find(fmt::format("menus: map file {}: not read (",
                                        (data / "global" / "unknown_0820" / file).string())) != std::string::npos;
    };
    for (const bool moved : {true, false}) {
        SCOPED_TRACE(moved);
        const std::string script =
            moved ? "30:press start, 50:press r1, 60:press circle" : "30:press start, 60:press circle";
        const ProgramRun run = play(110, {{"QZ_MENU_TRACE", "1"}, {"QZ_UNLOCK_PLANETS", "3"}, {"QZ_PLAY_SCRIPT", script}});
        ASSERT_EQ(run.status, 0) << run.err;
        const int planet = moved ? 3 : 1;
        const size_t closed = run.out.find(fmt::format(
            "menus: frame 62: menu closed, post-action Movie {{ kind: 3, arg: {} }}: FadeToBlack(16) over the menu "
            "image first\n",
            planet));
        ASSERT_NE(closed, std::string::npos) << run.out;
        const size_t faded = run.out.find(
            fmt::format("menus: frame 77: post-action Movie {{ kind: 3, arg: {} }} after FadeToBlack(16) (replay "
                        "mode 0x15eed8 = 2)\n",
                        planet),
            closed);
        ASSERT_NE(faded, std::string::npos) << run.out;
        const size_t played = run.out.find(fmt::format("mpegs[{}] played through", planet + 2), faded);
        ASSERT_NE(played, std::string::npos) << run.out;
        const size_t again = run.out.find("enter mode 3, kind 0", played);
        ASSERT_NE(again, std::string::npos) << run.out;
        const std::string entered = fmt::format("page {:#x} entered (kind {:#x})", D::kPauseMapPage, D::kPausePageShape);
        EXPECT_NE(run.out.find(entered, again), std::string::npos) << run.out;
        EXPECT_EQ(asked(run, "003.bin"), moved) << run.err;
        EXPECT_EQ(asked(run, "001.bin"), !moved) << run.err;
    }
}

// The replay the map widget's Circle closes with fades the menu's image to
// black first: the picture of a frame in the middle of the 16 fade runs is
// darker than the open menu's, not yet black.
TEST_F(QuelmDemo, TheMenusReplayPostActionFadesTheMenuImageToBlackFirst) {
    data = dir / "map-widget-fade";
    write_demo_folder(data, {.map_widget = true});
    const auto mean = [&](uint64_t frame) {
        const std::string name = fmt::format("fade-{}.png", frame);
        const ProgramRun run = play(frame, {{"QZ_UNLOCK_PLANETS", "3"},
                                            {"QZ_PLAY_SCRIPT", "30:press start, 50:press r1, 60:press circle"}},
                                    name);
        EXPECT_EQ(run.status, 0) << run.err;
        auto png = platform::read_png(dir / name);
        EXPECT_TRUE(png.ok()) << name << run.err;
        if (!png.ok()) return -1.0;
        uint64_t sum = 0;
        for (const uint8_t b : png.value().pixels) sum += b;
        return static_cast<double>(sum) / static_cast<double>(std::max<size_t>(png.value().pixels.size(), 1));
    };
    const double open = mean(58), fading = mean(71);
    EXPECT_GT(open, 10.0);
    EXPECT_GT(fading, 0.0) << "not black yet";
    EXPECT_LT(fading, open * 0.8) << open << " " << fading;
}

// Triangle over the running game opens the quick-select ring with the
// hero's eight quick-select slots (item 10, the level's start item, in the
// first), and the ring's own tick runs in the same frame. The demo folder
// has no quick-select tables, so the level's ring has an animation length
// of 0: it closes in the frame it opened, with nothing chosen (the centre
// after a plain press; slot 0, the D-pad's entry from the centre, with
// Right held, still under Triangle, so no item is committed). The game is
// never held and the hand stays as it was.
TEST_F(QuelmDemo, TriangleOpensTheQuickSelectRing) {
    constexpr uint64_t kFrames = 60;
    const ProgramRun run = play(kFrames, {{"QZ_PLAY_SCRIPT", "30:press triangle, 40-44:press triangle+right"}});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> menu_lines;
    for (size_t at = run.out.find("menus: frame "); at != std::string::npos; at = run.out.find("menus: frame ", at + 1))
        menu_lines.push_back(run.out.substr(at, run.out.find('\n', at) - at));
    const std::string tail = " (0x141408 = 0; the hand swap FUN_002307e0 runs in hero/items)";
    EXPECT_EQ(menu_lines, (std::vector<std::string>{
                              "menus: frame 30: quick select opened (slots [10, 0, 0, 0, 0, 0, 0, 0])",
                              "menus: frame 30: quick select closed, selection -1 \u2192 hand request none" + tail,
                              "menus: frame 40: quick select opened (slots [10, 0, 0, 0, 0, 0, 0, 0])",
                              "menus: frame 40: quick select closed, selection 0 \u2192 hand request none" + tail,
                          }))
        << run.out;
    EXPECT_NE(run.out.find("menus: quick select missing"), std::string::npos) << run.out;
    const std::vector<TraceTick> ticks = trace_of(run.out);
    EXPECT_GE(ticks.size(), kFrames - 1) << "no tick held";
    for (const TraceTick& t : ticks) EXPECT_EQ(menu_of(t), "closed") << t.line;
}

// The running ammo pickups of a trace line, the pickups collected and the
// rounds the last one gave.
std::array<int32_t, 3> pickups_of(const TraceTick& t) {
    const size_t at = t.line.find(" pick ");
    std::array<int32_t, 3> n = {-1, -1, -1};
    if (at != std::string::npos) std::sscanf(t.line.c_str() + at, " pick %d got %d +%d", &n[0], &n[1], &n[2]);
    return n;
}

// Walked east from his start the hero passes the ammo pickup: it stands
// until he comes within reach, then he collects it once, for its 5 rounds
// (item 11 has room: its maximum is 40). Standing at his start he never
// reaches it and it stays.
TEST_F(QuelmDemo, TheHeroCollectsTheAmmoPickupHePasses) {
    const std::vector<TraceTick> walked = trace(150, {{"QZ_PLAY_SCRIPT", "10-110:stick 0 -127"}});
    ASSERT_GT(walked.size(), 140u);
    const std::array<int32_t, 3> before = {1, 0, 0};
    for (uint64_t k = 0; k < 10; ++k) EXPECT_EQ(pickups_of(walked[k]), before) << walked[k].line;
    const auto got = std::find_if(walked.begin(), walked.end(), [](const TraceTick& t) { return pickups_of(t)[1] > 0; });
    ASSERT_NE(got, walked.end()) << "never collected: " << walked.back().line;
    EXPECT_EQ(pickups_of(*got)[1], 1) << got->line;
    EXPECT_EQ(pickups_of(*got)[2], D::kAmmoPickupAmount) << got->line;
    EXPECT_LT(horizontal_distance(got->pos, D::kAmmoPickupSpot), 3.2f) << "collected within reach: " << got->line;
    EXPECT_GT(horizontal_distance((got - 1)->pos, D::kAmmoPickupSpot), 2.5f) << "not before: " << (got - 1)->line;
    for (auto t = got; t != walked.end(); ++t) EXPECT_EQ(pickups_of(*t)[1], 1) << "once: " << t->line;

    const std::vector<TraceTick> stood = trace(120, {});
    ASSERT_GT(stood.size(), 110u);
    for (const TraceTick& t : stood) EXPECT_EQ(pickups_of(t), before) << t.line;
}

// Given the Roridev the hero draws it into his hand in place of the wrench:
// the hand request of the start reaches the item selection on the first
// tick, which puts the empty hand away (phase 3) at once, and from the next
// tick on he holds item 15 in his hand (phase 2) and keeps it. The digests
// of the run are pinned.
TEST_F(QuelmDemo, GivenTheRoridevHeDrawsItIntoHisHandAndKeepsIt) {
    const ProgramRun run = play(90, {{"QZ_GIVE_ITEMS", std::to_string(D::kRoridevItem)}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("game state: QZ_GIVE_ITEMS: items [15] owned (LastPerSlot): saved back None / feet None "
                           "/ head None, hand request Some(15)"),
              std::string::npos)
        << run.out;
    const std::vector<TraceTick> ticks = trace_of(run.out);
    ASSERT_GT(ticks.size(), 80u) << run.out << run.err;
    const auto first = hand_of(ticks[0]);
    ASSERT_TRUE(first) << ticks[0].line;
    EXPECT_EQ(first->item, 0u) << "no wrench is drawn first: " << ticks[0].line;
    EXPECT_EQ(first->phase, 3u) << ticks[0].line;
    for (size_t k = 1; k < ticks.size(); ++k) {
        const auto hand = hand_of(ticks[k]);
        ASSERT_TRUE(hand) << ticks[k].line;
        EXPECT_EQ(hand->item, D::kRoridevItem) << "the Roridev in his hand: " << ticks[k].line;
        EXPECT_EQ(hand->phase, 2u) << ticks[k].line;
    }
    expect_pinned_digests(
        ticks, {{0, 0xd215642532066337}, {1, 0xe423cb037266ef5c}, {40, 0xfdeaec8f454326ef}, {80, 0x3468000481af4225}});
}

// The seed word of a trace line.
uint32_t trace_seed_of(const TraceTick& t) {
    const size_t at = t.line.find("| rng ");
    unsigned seed = 0;
    if (at != std::string::npos) std::sscanf(t.line.c_str() + at, "| rng %x", &seed);
    return seed;
}

// The hero's heading and aim vector in a trace line.
struct AimTick {
    float yaw = 0;
    std::array<float, 3> aim{};
};

std::optional<AimTick> aim_of(const TraceTick& t) {
    const size_t y = t.line.find(" yaw ");
    const size_t at = t.line.find(" aim [");
    if (y == std::string::npos || at == std::string::npos) return std::nullopt;
    AimTick a;
    if (std::sscanf(t.line.c_str() + y, " yaw %f", &a.yaw) != 1 ||
        std::sscanf(t.line.c_str() + at, " aim [%f, %f, %f]", &a.aim[0], &a.aim[1], &a.aim[2]) != 3)
        return std::nullopt;
    return a;
}

// The dynamic slots in use of a trace line.
int64_t dynamic_used_of(const TraceTick& t) {
    const size_t at = t.line.find(" dyn ");
    long long n = -1;
    if (at != std::string::npos) std::sscanf(t.line.c_str() + at, " dyn %lld/", &n);
    return n;
}

// Given the Roridev the hero holds it; circle held from tick 60 to 200 fires
// it. A shot is a tick of six muzzle spark requests (five about the aim, one
// along it) and the shot's own glow and seventeen trail sprites, every
// kRoridevFireTicks ticks while the button is held, the seed stepping on
// each, and the sparks become live particles; there are none before the
// press or after the release. He fires along his facing: the aim vector is
// the unit vector of his heading. In the folder whose classes hold the
// shot's, each shot is a moby of its own in a dynamic slot while it flies
// (35 ticks at most): while he fires the slots
// in use rise above those before the press, and once the last shot has
// gone they are back. The digests of the run are pinned.
TEST_F(QuelmDemo, GivenTheRoridevCircleFiresItEverySixTicksWithItsMuzzleSparks) {
    write_demo_folder(data, DemoVariant{.shot_class = true});
    const std::map<std::string, std::string> env = {{"QZ_GIVE_ITEMS", std::to_string(D::kRoridevItem)},
                                                    {"QZ_PLAY_SCRIPT", "60-200:press circle"}};
    const ProgramRun run = play(260, env);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE((run.out + run.err).find("game state: QZ_GIVE_ITEMS: items [15] owned ("), std::string::npos)
        << run.err;
    const std::vector<TraceTick> ticks = trace_of(run.out);
    ASSERT_GT(ticks.size(), 250u) << run.out << run.err;
    for (size_t k = 1; k < ticks.size(); ++k) {
        const auto hand = hand_of(ticks[k]);
        ASSERT_TRUE(hand) << ticks[k].line;
        EXPECT_EQ(hand->item, D::kRoridevItem) << "the Roridev in his hand: " << ticks[k].line;
    }
    std::vector<size_t> shots;
    for (size_t k = 1; k < ticks.size(); ++k) {
        const int64_t n = hero_fx_requests_of(ticks[k]);
        ASSERT_TRUE(n == 0 || n == 6 + 1 + 17) << ticks[k].line;
        if (n == 0) continue;
        shots.push_back(k);
        const auto aim = aim_of(ticks[k]);
        ASSERT_TRUE(aim) << ticks[k].line;
        EXPECT_NEAR(aim->aim[0], std::cos(aim->yaw), 0.006f) << ticks[k].line;
        EXPECT_NEAR(aim->aim[1], std::sin(aim->yaw), 0.006f) << ticks[k].line;
        EXPECT_GT(std::hypot(aim->aim[0], aim->aim[1]), 0.98f) << "not the zero row: " << ticks[k].line;
        EXPECT_NE(trace_seed_of(ticks[k]), trace_seed_of(ticks[k - 1])) << ticks[k].line;
        EXPECT_GT(parts_of(ticks[k]), parts_of(ticks[k - 1])) << "the sparks are drawn: " << ticks[k].line;
    }
    ASSERT_GE(shots.size(), 20u) << ticks.back().line;
    EXPECT_GE(shots.front(), 60u);
    EXPECT_LT(shots.front(), 72u) << "the first shot soon after the press";
    EXPECT_LE(shots.back(), 206u) << "none after the release";
    // Six ticks apart; once in this run the hero's idle fidget ends and
    // drops the item-use pose (tick 137), and the gun fires again once its
    // stance has lasted six ticks: a gap of eleven.
    int pauses = 0;
    for (size_t i = 1; i < shots.size(); ++i) {
        const size_t gap = shots[i] - shots[i - 1];
        if (gap == 11 && pauses++ == 0) continue;
        EXPECT_EQ(gap, D::kRoridevFireTicks) << "shot " << i << ": " << ticks[shots[i]].line;
    }
    // The shots in flight hold dynamic slots; the last is gone 35 ticks after it left.
    const int64_t before = dynamic_used_of(ticks[shots.front() - 1]);
    ASSERT_GE(before, 0) << ticks[shots.front() - 1].line;
    int64_t most = before;
    for (size_t k = shots.front(); k <= shots.back(); ++k) {
        EXPECT_GT(dynamic_used_of(ticks[k]), before) << "a shot flies: " << ticks[k].line;
        most = std::max(most, dynamic_used_of(ticks[k]));
    }
    EXPECT_GE(most, before + 5) << "several in flight at once";
    ASSERT_LT(shots.back() + 36, ticks.size());
    EXPECT_EQ(dynamic_used_of(ticks[shots.back() + 36]), before) << ticks[shots.back() + 36].line;
    expect_pinned_digests(ticks, {{0, 0xc6bf933fc90c6014},
                                  {60, 0x3ead9bc3a8b5c204},
                                  {120, 0xcc1bf4eed72cabb4},
                                  {180, 0x14187133ce697d3c},
                                  {240, 0xffe9c413ae342bf9}});
}

// The ring lock field of a trace line: its state, tint word and the HUD
// quads of the tick (none: no lock running).
struct LockTick {
    uint32_t state = 0, tint = 0;
    uint64_t quads = 0;
};

std::optional<LockTick> lock_of(const TraceTick& t) {
    const size_t at = t.line.find(" lock ");
    if (at == std::string::npos) return std::nullopt;
    LockTick l;
    unsigned long long quads = 0;
    if (std::sscanf(t.line.c_str() + at, " lock %u tint %x quads %llu", &l.state, &l.tint, &quads) != 3)
        return std::nullopt;
    l.quads = quads;
    return l;
}

// The ring lock's class finds its routine through the level-2 program in
// the folder: the lock runs from the first tick, in state 1 (its pad
// waiting for the hero), tinted grey (0x80808080), drawing no HUD quads.
// In the folder without that program the class finds no routine: the lock
// stays in its placed state 0 with its placed tint.
TEST_F(QuelmDemo, TheRingLockFindsItsRoutineThroughTheLevelTwoProgram) {
    constexpr uint64_t kFrames = 30;
    const auto states = [](const std::vector<TraceTick>& ticks) {
        std::set<std::tuple<uint32_t, uint32_t, uint64_t>> seen;
        for (const TraceTick& t : ticks) {
            const auto l = lock_of(t);
            EXPECT_TRUE(l) << t.line;
            if (l) seen.insert({l->state, l->tint, l->quads});
        }
        return seen;
    };
    const std::vector<TraceTick> found = trace(kFrames, {});
    ASSERT_GT(found.size(), kFrames - 5);
    EXPECT_EQ(states(found), (std::set<std::tuple<uint32_t, uint32_t, uint64_t>>{{1, 0x80808080u, 0}}))
        << found[0].line;
    fs::remove_all(data / "levels/02");
    const std::vector<TraceTick> unmatched = trace(kFrames, {});
    ASSERT_GT(unmatched.size(), kFrames - 5);
    EXPECT_EQ(states(unmatched), (std::set<std::tuple<uint32_t, uint32_t, uint64_t>>{{0, 0x00808080u, 0}}))
        << unmatched[0].line;
}

// The ring lock's rings of a trace line: the three rotations, the selected
// ring, the turn angle and the lamps reached (none: no lock, or no rings).
struct LockRingsTick {
    std::array<int, 3> rotation{};
    int selected = 0;
    float turn = 0;
    unsigned lit = 0;
};

std::optional<LockRingsTick> lock_rings_of(const TraceTick& t) {
    const size_t at = t.line.find(" rings ");
    if (at == std::string::npos) return std::nullopt;
    LockRingsTick r;
    if (std::sscanf(t.line.c_str() + at, " rings %d/%d/%d sel %d turn %f lit %u", &r.rotation[0], &r.rotation[1],
                    &r.rotation[2], &r.selected, &r.turn, &r.lit) != 6)
        return std::nullopt;
    return r;
}

// Given the Reruzurave (whose definition names a model, so that he holds
// it), the hero walks east onto the ring lock's pad, which turns green
// (ready). Circle takes the lock: from the next tick he is in state 114
// and the view moves to the lock's camera over kLockCameraCentre; once it
// is there the lock draws its rings as HUD quads. Right turns the outer
// ring by 6 degrees a tick, and after five ticks it has moved one cell
// (rotation 11); its piece's beam then reaches the lamp. When the lock
// timer has run out (60 ticks after the turn) the lock is solved, and R2
// opens it for good: the hero is let go and the lock stays open.
TEST_F(QuelmDemo, APadScriptSolvesAndOpensTheRingLock) {
    write_demo_folder(data, {.lock_item_model = true});
    constexpr uint64_t kFrames = 380, kTake = 90, kRight = 220, kOpen = 330;
    const std::map<std::string, std::string> env = {
        {"QZ_GIVE_ITEMS", std::to_string(D::kLockItem)},
        {"QZ_HERO_AT", at_text({D::kLockSpot[0] - 3.0f, D::kLockSpot[1], D::kFloorHeight})},
        {"QZ_PLAY_SCRIPT", fmt::format("10-50:stick 0 -127,{}-{}:press circle,{}:press right,{}:press r2", kTake,
                                       kTake + 2, kRight, kOpen)}};
    const std::vector<TraceTick> ticks = trace(kFrames, env);
    ASSERT_GT(ticks.size(), kOpen + 20);
    std::vector<LockTick> lock;
    std::vector<LockRingsTick> rings;
    for (const TraceTick& t : ticks) {
        const auto l = lock_of(t);
        const auto r = lock_rings_of(t);
        ASSERT_TRUE(l && r) << t.line;
        lock.push_back(*l);
        rings.push_back(*r);
    }
    constexpr uint32_t kReady = 0x8040c040u, kWorked = 114;
    // On the pad, ready, before the take.
    EXPECT_LE(std::abs(ticks[kTake - 1].pos[0] - D::kLockSpot[0]), 1.0f) << ticks[kTake - 1].line;
    EXPECT_EQ(ticks[kTake - 1].pos[2], D::kFloorHeight + D::kLockPadHeight) << ticks[kTake - 1].line;
    for (size_t k = 0; k <= kTake; ++k) EXPECT_EQ(lock[k].state, 1u) << ticks[k].line;
    EXPECT_EQ(lock[kTake].tint, kReady) << ticks[kTake].line;
    // Taken on the press, worked until solved.
    const auto solved = std::find_if(lock.begin(), lock.end(), [](const LockTick& l) { return l.state == 3; });
    ASSERT_NE(solved, lock.end()) << "never solved: " << ticks.back().line;
    const size_t s = size_t(solved - lock.begin());
    for (size_t k = kTake + 1; k < s; ++k) {
        EXPECT_EQ(lock[k].state, 2u) << ticks[k].line;
        EXPECT_EQ(ticks[k].state, kWorked) << ticks[k].line;
    }
    // The view at the lock's camera and the rings drawn before the turn.
    EXPECT_EQ(ticks[kRight - 1].cam, D::kLockCameraCentre) << ticks[kRight - 1].line;
    EXPECT_GT(lock[kRight - 1].quads, 0u) << ticks[kRight - 1].line;
    EXPECT_EQ(lock[kTake + 1].quads, 0u) << "not while the camera moves: " << ticks[kTake + 1].line;
    // The outer ring turns one cell to the right in five ticks.
    for (size_t k = kTake; k < kRight; ++k) {
        EXPECT_EQ(rings[k].rotation, (std::array<int, 3>{0, 0, 0})) << ticks[k].line;
        EXPECT_EQ(rings[k].turn, 0.0f) << ticks[k].line;
        EXPECT_EQ(rings[k].lit, 0u) << ticks[k].line;
    }
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(rings[kRight + k].turn, 0.104719765f * float(k + 1), 1e-4f) << ticks[kRight + k].line;
    for (size_t k = kRight + 4; k < ticks.size(); ++k) {
        EXPECT_EQ(rings[k].rotation, (std::array<int, 3>{11, 0, 0})) << ticks[k].line;
        EXPECT_EQ(rings[k].turn, 0.0f) << ticks[k].line;
        EXPECT_EQ(rings[k].lit, 1u) << "the lamp reached: " << ticks[k].line;
        EXPECT_EQ(rings[k].selected, 1) << ticks[k].line;
    }
    // Solved once the lock timer ran out, opened on R2.
    EXPECT_EQ(s, kRight + 4 + 60) << "the lock timer runs out 60 ticks after the turn: " << ticks[s].line;
    for (size_t k = s; k < kOpen; ++k) EXPECT_EQ(lock[k].state, 3u) << ticks[k].line;
    for (size_t k = kOpen; k < ticks.size(); ++k) {
        EXPECT_EQ(lock[k].state, 4u) << ticks[k].line;
        EXPECT_NE(ticks[k].state, kWorked) << "let go: " << ticks[k].line;
        EXPECT_EQ(lock[k].quads, 0u) << ticks[k].line;
    }
}

// The HUD draws the ring lock's quads: pictures at frame 230, with the HUD
// and with QZ_HUD=0, once with the lock taken (its rings, beams and lamps
// over the view from the lock's camera) and once with the hero standing on
// its pad without taking it. Only the taken lock changes the dial's square
// (HUD 64..448 x 16..400) by much more than the HUD's own meters do.
TEST_F(QuelmDemo, TheHudDrawsTheRingLocksRingsBeamsAndLamps) {
    write_demo_folder(data, {.lock_item_model = true});
    constexpr uint64_t kFrames = 230, kTake = 90;
    const auto env = [&](bool take, bool hud) {
        std::map<std::string, std::string> e = {
            {"QZ_GIVE_ITEMS", std::to_string(D::kLockItem)},
            {"QZ_HERO_AT", at_text({D::kLockSpot[0] - 3.0f, D::kLockSpot[1], D::kFloorHeight})},
            {"QZ_PLAY_SCRIPT",
             take ? fmt::format("10-50:stick 0 -127,{}-{}:press circle", kTake, kTake + 2) : "10-50:stick 0 -127"}};
        if (!hud) e["QZ_HUD"] = "0";
        return e;
    };
    const auto picture = [&](bool take, bool hud) {
        const std::string name = fmt::format("lock-{}-{}.png", take ? "taken" : "waiting", hud ? "hud" : "bare");
        const ProgramRun run = play(kFrames, env(take, hud), name);
        EXPECT_EQ(run.status, 0) << run.err;
        if (take && hud) {
            const std::vector<TraceTick> ticks = trace_of(run.out);
            EXPECT_FALSE(ticks.empty());
            if (!ticks.empty()) {
                const auto l = lock_of(ticks.back());
                EXPECT_TRUE(l && l->quads > 0) << "the lock draws at the capture: " << ticks.back().line;
            }
        }
        auto png = platform::read_png(dir / name);
        EXPECT_TRUE(png.ok()) << name;
        return png.ok() ? std::move(png).value() : platform::PngPicture{};
    };
    // The pixels the HUD changed, inside the dial's square and outside it.
    const auto changed = [](const platform::PngPicture& a, const platform::PngPicture& b) {
        std::array<size_t, 2> n{};
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.pixels.size(), b.pixels.size());
        if (a.width == 0 || a.pixels.size() != b.pixels.size()) return n;
        const double sx = double(a.width) / 512.0, sy = double(a.height) / 416.0;
        for (uint32_t y = 0; y < a.height; ++y)
            for (uint32_t x = 0; x < a.width; ++x) {
                const size_t p = (size_t(y) * a.width + x) * a.channels;
                int d = 0;
                for (uint32_t k = 0; k < 3; ++k) d = std::max(d, std::abs(int(a.pixels[p + k]) - int(b.pixels[p + k])));
                if (d <= 8) continue;
                const double hx = x / sx, hy = y / sy;
                ++n[hx >= 64 && hx < 448 && hy >= 16 && hy < 400 ? 0 : 1];
            }
        return n;
    };
    const std::array<size_t, 2> taken = changed(picture(true, true), picture(true, false));
    const std::array<size_t, 2> waiting = changed(picture(false, true), picture(false, false));
    EXPECT_GT(taken[0], waiting[0] + 5000) << "the dial, rings and lamps: " << taken[0] << " vs " << waiting[0];
    EXPECT_GT(taken[0], 4 * taken[1]) << "drawn in the dial's square: " << taken[0] << " in, " << taken[1] << " out";
}

// The level-2 lift field of a trace line: its height, its state and whether
// the hero stands on it (none: no such lift running).
struct VazeraLiftTick {
    float z = 0;
    uint32_t state = 0;
    int on = 0;
};

std::optional<VazeraLiftTick> vazera_lift_of(const TraceTick& t) {
    const size_t at = t.line.find(" vlift ");
    if (at == std::string::npos) return std::nullopt;
    VazeraLiftTick l;
    unsigned state = 0;
    if (std::sscanf(t.line.c_str() + at, " vlift %f st %u on %d", &l.z, &state, &l.on) != 3) return std::nullopt;
    l.state = state;
    return l;
}

// In the folder with the level-2 lift, the level start finds the lift's
// routine through the level-2 program, and the lift waits at end A, its
// plate a small step over the floor. Walked east from
// kVazeraLiftWalkStart the hero steps onto it; once his ground moby is the
// lift it departs and climbs, never more than 0.1 a tick, to end B, where
// it stops with him on it, carried up with it. Without the level-2 program
// the lift stays in its placed state and never moves under him.
TEST_F(QuelmDemo, TheLevelTwoLiftCarriesTheHeroFromEndAToEndB) {
    write_demo_folder(data, {.vazera_lift = true});
    constexpr uint64_t kFrames = 160;
    const std::map<std::string, std::string> walk = {{"QZ_HERO_AT", at_text(D::kVazeraLiftWalkStart)},
                                                     {"QZ_PLAY_SCRIPT", "10-60:stick 0 -127"}};
    const std::vector<TraceTick> ticks = trace(kFrames, walk);
    ASSERT_GT(ticks.size(), kFrames - 5);
    std::vector<VazeraLiftTick> lift;
    for (const TraceTick& t : ticks) {
        const auto l = vazera_lift_of(t);
        ASSERT_TRUE(l) << t.line;
        lift.push_back(*l);
    }
    const auto boarded = std::find_if(lift.begin(), lift.end(), [](const VazeraLiftTick& l) { return l.on == 1; });
    ASSERT_NE(boarded, lift.end()) << "he never stands on the lift: " << ticks.back().line;
    const size_t b = size_t(boarded - lift.begin());
    for (size_t k = 0; k < b; ++k) {
        EXPECT_EQ(lift[k].z, D::kVazeraLiftEndA) << "it waits at end A: " << ticks[k].line;
        EXPECT_EQ(lift[k].state, 1u) << "for a rider: " << ticks[k].line;
    }
    EXPECT_LE(ticks[b].pos[2] - D::kFloorHeight, 0.25f) << "a small step up: " << ticks[b].line;
    EXPECT_GT(ticks[b].pos[2], D::kFloorHeight) << "onto the plate: " << ticks[b].line;
    for (size_t k = b + 1; k < lift.size(); ++k) {
        const float rise = lift[k].z - lift[k - 1].z;
        EXPECT_GE(rise, 0.0f) << ticks[k].line;
        EXPECT_LE(rise, 0.1f + 1e-5f) << "at most 0.1 a tick: " << ticks[k].line;
        const float carried = ticks[k].pos[2] - ticks[k - 1].pos[2];
        EXPECT_LE(carried, 0.1f + 1e-4f) << "the hero too: " << ticks[k].line;
        EXPECT_EQ(lift[k].on, 1) << "he stays on it: " << ticks[k].line;
    }
    EXPECT_GT(lift.back().z, lift[b].z + 2.9f) << ticks.back().line;
    const size_t last = lift.size() - 1;
    for (size_t k = last - 20; k <= last; ++k) {
        EXPECT_EQ(lift[k].z, D::kVazeraLiftEndB) << "it stops at end B: " << ticks[k].line;
        EXPECT_EQ(ticks[k].pos[2], D::kVazeraLiftEndB + D::kVazeraLiftPlateHeight) << "he stands on it: " << ticks[k].line;
    }

    fs::remove_all(data / "levels/02");
    const std::vector<TraceTick> unmatched = trace(kFrames, walk);
    ASSERT_GT(unmatched.size(), kFrames - 5);
    for (const TraceTick& t : unmatched) {
        const auto l = vazera_lift_of(t);
        ASSERT_TRUE(l) << t.line;
        EXPECT_EQ(l->state, 0u) << t.line;
        EXPECT_EQ(l->z, D::kVazeraLiftSpot[2]) << t.line;
    }
}

// In the folder with the helmet, the level start finds the helmet's unit by
// its class. Standing away from it the hero leaves it running over its
// spot, raised by a unit. Walked east from kHelmetWalkStart he comes within
// its reach: from then on one moby fewer runs (it hides, hands the item
// over and is removed) and the dump no longer lists it.
TEST_F(QuelmDemo, TheHeroWalksIntoTheHelmetAndCollectsIt) {
    write_demo_folder(data, {.helmet = true});
    const std::string helmet = fmt::format("class {:5} ", D::kHelmetClass);
    const std::string raised = fmt::format("pos ({:.2f}, {:.2f}, {:.2f})", D::kHelmetSpot[0], D::kHelmetSpot[1],
                                           D::kHelmetSpot[2] + 1.0f);
    const ProgramRun idle = play(6, {{"QZ_MOBY_DUMP_AT", "4"}, {"QZ_MOBY_DUMP_RADIUS", "100"}});
    ASSERT_EQ(idle.status, 0) << idle.err;
    const size_t dump = idle.out.find("dump: tick ");
    ASSERT_NE(dump, std::string::npos) << idle.out;
    const size_t line = idle.out.find(helmet, dump);
    ASSERT_NE(line, std::string::npos) << idle.out.substr(dump);
    const std::string row = idle.out.substr(line, idle.out.find('\n', line) - line);
    EXPECT_NE(row.find("state 0x01"), std::string::npos) << "waiting: " << row;
    EXPECT_NE(row.find(raised), std::string::npos) << "a unit over its spot: " << row;
    const std::vector<TraceTick> far = trace_of(idle.out);
    ASSERT_GE(far.size(), 4u) << idle.out;
    const int32_t running = running_mobys_of(far.back());

    constexpr uint64_t kFrames = 120;
    const ProgramRun walk = play(kFrames, {{"QZ_HERO_AT", at_text(D::kHelmetWalkStart)},
                                           {"QZ_PLAY_SCRIPT", "10-60:stick 0 -127"},
                                           {"QZ_MOBY_DUMP_AT", std::to_string(kFrames - 2)},
                                           {"QZ_MOBY_DUMP_RADIUS", "100"}});
    ASSERT_EQ(walk.status, 0) << walk.err;
    const std::vector<TraceTick> ticks = trace_of(walk.out);
    ASSERT_GT(ticks.size(), kFrames - 5) << walk.out;
    const auto gone = std::find_if(ticks.begin(), ticks.end(),
                                   [&](const TraceTick& t) { return running_mobys_of(t) == running - 1; });
    ASSERT_NE(gone, ticks.end()) << "never collected: " << ticks.back().line;
    const size_t g = size_t(gone - ticks.begin());
    ASSERT_GE(g, 3u);
    for (size_t k = 0; k < g; ++k) EXPECT_EQ(running_mobys_of(ticks[k]), running) << ticks[k].line;
    for (size_t k = g; k < ticks.size(); ++k) EXPECT_EQ(running_mobys_of(ticks[k]), running - 1) << ticks[k].line;
    // It goes within three ticks of his coming within three units (it
    // hides, hands the item over, then is removed).
    const auto reach = [](const TraceTick& t) {
        return std::hypot(t.pos[0] - D::kHelmetSpot[0], t.pos[1] - D::kHelmetSpot[1]);
    };
    const auto near = std::find_if(ticks.begin(), ticks.end(), [&](const TraceTick& t) { return reach(t) < 3.0f; });
    ASSERT_NE(near, ticks.end());
    const size_t r = size_t(near - ticks.begin());
    EXPECT_GE(g, r + 1) << ticks[r].line << "\n" << ticks[g].line;
    EXPECT_LE(g, r + 3) << ticks[r].line << "\n" << ticks[g].line;
    const size_t last = walk.out.find("dump: tick ");
    ASSERT_NE(last, std::string::npos) << walk.out;
    EXPECT_EQ(walk.out.find(helmet, last), std::string::npos) << walk.out.substr(last);
}

// The height of the dump's line of the first moby of `cls` (none: not listed).
std::optional<float> dumped_height(const std::string& out, uint16_t cls) {
    const size_t dump = out.find("dump: tick ");
    if (dump == std::string::npos) return std::nullopt;
    const size_t line = out.find(fmt::format("class {:5} ", cls), dump);
    if (line == std::string::npos) return std::nullopt;
    const size_t pos = out.find(" pos (", line);
    float x = 0, y = 0, z = 0;
    if (pos == std::string::npos || std::sscanf(out.c_str() + pos, " pos (%f, %f, %f)", &x, &y, &z) != 3)
        return std::nullopt;
    return z;
}

// In the folder with the drip, the level start finds the drip's unit by its
// class. It falls from rest under its gravity (z - g t (t + 1) / 2 after t
// ticks), lands on the pool's water, and sinks slowly from there until it
// meets the pool's floor and is removed, long before its lifetime would end
// it.
TEST_F(QuelmDemo, TheDripFallsOntoThePoolSinksAndIsGoneAtItsFloor) {
    write_demo_folder(data, {.drip = true});
    const auto fallen = [](uint64_t t) { return D::kDripSpot[2] - D::kDripGravity * float(t * (t + 1)) / 2.0f; };
    struct Case {
        uint64_t tick;
        bool present;
        float lo, hi;
        const char* what;
    };
    const Case cases[] = {
        {20, true, fallen(22) - 0.01f, fallen(20) + 0.01f, "falling"},
        {70, true, D::kPoolFloor, D::kWaterHeight - 0.5f, "landed and sinking"},
        {200, false, 0, 0, "gone at the pool's floor"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = play(c.tick + 2, {{"QZ_MOBY_DUMP_AT", std::to_string(c.tick)},
                                                 {"QZ_MOBY_DUMP_RADIUS", "100"}});
        ASSERT_EQ(run.status, 0) << run.err;
        const size_t dump = run.out.find("dump: tick ");
        ASSERT_NE(dump, std::string::npos) << run.out;
        const std::optional<float> z = dumped_height(run.out, D::kDripClass);
        ASSERT_EQ(z.has_value(), c.present) << c.what << ": " << run.out.substr(dump);
        if (!z) continue;
        EXPECT_GE(*z, c.lo) << c.what;
        EXPECT_LE(*z, c.hi) << c.what;
    }
    static_assert(D::kDripLife > 200);
}

// A creature field of a trace line: its place and state.
struct CreatureTick {
    std::array<float, 3> place{};
    unsigned state = 0;
};

// The toad's (none: no toad running).
// The creature field named `key` of a trace line (none: no such creature
// running).
std::optional<CreatureTick> creature_of(const TraceTick& t, const char* key) {
    const std::string field = fmt::format(" {} [", key);
    const size_t at = t.line.find(field);
    if (at == std::string::npos) return std::nullopt;
    CreatureTick d;
    if (std::sscanf(t.line.c_str() + at + field.size(), "%f, %f, %f] st %u", &d.place[0], &d.place[1], &d.place[2],
                    &d.state) != 4)
        return std::nullopt;
    return d;
}

std::optional<CreatureTick> toad_of(const TraceTick& t) { return creature_of(t, "toad"); }

// In the folder with the toad, the hero placed in its territory is its
// target at once: it hops after him (state 6), comes within two units and
// bites (state 7). The bite hurts him once: he loses one point of health
// and is thrown back out of the territory, so the toad loses him, hops home
// (state 8) and wanders there again (state 5), never leaving its
// territory. The toad's routine is found through the level-0 program.
TEST_F(QuelmDemo, TheToadHopsAfterTheHeroAndBitesHim) {
    write_demo_folder(data, {.toad = true});
    const std::array<float, 3> start = {76.0f, 52.0f, D::kFloorHeight};
    const std::vector<TraceTick> ticks = trace(420, {{"QZ_HERO_AT", at_text(start)}});
    ASSERT_GT(ticks.size(), 410u);
    std::vector<CreatureTick> toad;
    for (const TraceTick& t : ticks) {
        const auto d = toad_of(t);
        ASSERT_TRUE(d) << t.line;
        toad.push_back(*d);
        EXPECT_GT(d->place[0], D::kToadTerritoryMin[0]) << "within its territory: " << t.line;
        EXPECT_LT(d->place[0], D::kToadTerritoryMax[0]) << t.line;
        EXPECT_GT(d->place[1], D::kToadTerritoryMin[1]) << t.line;
        EXPECT_LT(d->place[1], D::kToadTerritoryMax[1]) << t.line;
    }
    EXPECT_EQ(toad[0].state, 6u) << "after the hero from the start: " << ticks[0].line;
    const auto biting = std::find_if(toad.begin(), toad.end(), [](const CreatureTick& d) { return d.state == 7; });
    ASSERT_NE(biting, toad.end()) << "it never bites: " << ticks.back().line;
    const size_t b = size_t(biting - toad.begin());
    EXPECT_LT(horizontal_distance(toad[b].place, ticks[b].pos), 2.0f) << ticks[b].line;
    EXPECT_GT(horizontal_distance(toad[0].place, ticks[0].pos), horizontal_distance(toad[b].place, ticks[b].pos) + 1.5f)
        << "it came to him: " << ticks[b].line;
    const int32_t health = health_of(ticks[0]);
    ASSERT_GT(health, 1) << ticks[0].line;
    const auto hurt = std::find_if(ticks.begin(), ticks.end(), [&](const TraceTick& t) { return health_of(t) != health; });
    ASSERT_NE(hurt, ticks.end()) << "the bite never hurts him: " << ticks.back().line;
    const size_t h = size_t(hurt - ticks.begin());
    EXPECT_GT(h, b) << hurt->line;
    EXPECT_EQ(toad[h].state, 7u) << "by the bite: " << hurt->line;
    EXPECT_EQ(kind_of(hurt->state), game::hero_kind::kHurt) << hurt->line;
    for (size_t k = h; k < ticks.size(); ++k) EXPECT_EQ(health_of(ticks[k]), health - 1) << "once: " << ticks[k].line;
    EXPECT_LT(ticks.back().pos[0], D::kToadTerritoryMin[0]) << "thrown out of the territory: " << ticks.back().line;
    const auto home = std::find_if(toad.begin() + long(h), toad.end(), [](const CreatureTick& d) { return d.state == 8; });
    ASSERT_NE(home, toad.end()) << "it never goes home: " << ticks.back().line;
    const auto wander = std::find_if(home, toad.end(), [](const CreatureTick& d) { return d.state == 5; });
    ASSERT_NE(wander, toad.end()) << "it never wanders: " << ticks.back().line;
    const size_t w = size_t(wander - toad.begin());
    ASSERT_LT(w + 40, toad.size());
    for (size_t k = w; k < toad.size(); ++k) EXPECT_EQ(toad[k].state, 5u) << ticks[k].line;
    EXPECT_GT(horizontal_distance(toad[w].place, toad.back().place), 0.3f) << "it wanders: " << ticks.back().line;
}

// One wrench strike kills the toad: square swung as it closes in on the
// hero strikes it (the hand's hit count goes to 1), and from the next tick
// on it flies off (state 12) and bursts where it lands within a few ticks: no
// toad runs after that, and it never bit him.
TEST_F(QuelmDemo, OneWrenchStrikeKillsTheToad) {
    write_demo_folder(data, {.toad = true});
    const std::array<float, 3> start = {76.0f, 52.0f, D::kFloorHeight};
    constexpr uint64_t kSwing = 185;
    const std::vector<TraceTick> ticks =
        trace(300, {{"QZ_HERO_AT", at_text(start)}, {"QZ_PLAY_SCRIPT", fmt::format("{}:press square", kSwing)}});
    ASSERT_GT(ticks.size(), 290u);
    const auto struck = std::find_if(ticks.begin(), ticks.end(), [](const TraceTick& t) {
        const auto hand = hand_of(t);
        return hand && hand->hit == 1;
    });
    ASSERT_NE(struck, ticks.end()) << "the swing never strikes: " << ticks.back().line;
    const size_t s = size_t(struck - ticks.begin());
    EXPECT_GE(s, kSwing) << struck->line;
    EXPECT_LT(s, kSwing + 30) << struck->line;
    for (size_t k = 0; k <= s; ++k) {
        const auto d = toad_of(ticks[k]);
        ASSERT_TRUE(d) << ticks[k].line;
        EXPECT_NE(d->state, 12u) << ticks[k].line;
    }
    const auto flying = toad_of(ticks[s + 1]);
    ASSERT_TRUE(flying) << ticks[s + 1].line;
    EXPECT_EQ(flying->state, 12u) << "flung away by the strike: " << ticks[s + 1].line;
    const auto gone = std::find_if(struck, ticks.end(), [](const TraceTick& t) { return !toad_of(t); });
    ASSERT_NE(gone, ticks.end()) << "it never bursts: " << ticks.back().line;
    EXPECT_LT(gone - struck, 40) << gone->line;
    for (auto t = gone; t != ticks.end(); ++t) EXPECT_FALSE(toad_of(*t)) << t->line;
    for (const TraceTick& t : ticks) EXPECT_EQ(health_of(t), health_of(ticks[0])) << "never bitten: " << t.line;
}

// The flame guard field of a trace line: its place and state (none: no
// guard running).
std::optional<CreatureTick> fire_guard_of(const TraceTick& t) { return creature_of(t, "guard"); }

// In the folder with the flame guard, the guard stands at its post. With
// the hero placed within its reach it turns to him, winds up (state 11) and
// breathes fire (state 12): the jet's flames fill the particle pool, and
// the jet hurts him once (one point of health) and pushes him back; it
// breathes again and again, never leaving its post. With the hero at his
// start, out of its reach, it never winds up or breathes and he is not hurt.
TEST_F(QuelmDemo, TheFlameGuardBreathesFireAtTheHeroWithinItsReach) {
    write_demo_folder(data, {.fire_guard = true});
    const std::array<float, 3> near = {D::kFireGuardSpot[0] + 4.0f, D::kFireGuardSpot[1], D::kFloorHeight};
    ASSERT_GT(horizontal_distance(D::kHeroStart, D::kFireGuardSpot), D::kFireGuardReach + 1.0f);
    const std::vector<TraceTick> ticks = trace(240, {{"QZ_HERO_AT", at_text(near)}});
    ASSERT_GT(ticks.size(), 230u);
    std::vector<CreatureTick> guard;
    for (const TraceTick& t : ticks) {
        const auto g = fire_guard_of(t);
        ASSERT_TRUE(g) << t.line;
        guard.push_back(*g);
        EXPECT_EQ(horizontal_distance(g->place, D::kFireGuardSpot), 0.0f) << "at its post: " << t.line;
    }
    const auto wind = std::find_if(guard.begin(), guard.end(), [](const CreatureTick& g) { return g.state == 11; });
    ASSERT_NE(wind, guard.end()) << "it never winds up: " << ticks.back().line;
    const auto breath = std::find_if(wind, guard.end(), [](const CreatureTick& g) { return g.state == 12; });
    ASSERT_NE(breath, guard.end()) << "it never breathes: " << ticks.back().line;
    const size_t b = size_t(breath - guard.begin());
    EXPECT_LT(b, 30u) << ticks[b].line;
    size_t e = b;
    while (e < guard.size() && guard[e].state == 12) ++e;
    ASSERT_LT(e, guard.size());
    EXPECT_GT(e - b, 20u) << "a long breath: " << ticks[e].line;
    EXPECT_GE(parts_of(ticks[e - 1]), parts_of(ticks[b - 1]) + 60) << "its flames: " << ticks[e - 1].line;
    size_t breaths = 0;
    for (size_t k = 1; k < guard.size(); ++k) breaths += guard[k].state == 12 && guard[k - 1].state != 12 ? 1 : 0;
    EXPECT_GE(breaths, 3u) << "again and again: " << ticks.back().line;
    const int32_t health = health_of(ticks[0]);
    const auto hurt = std::find_if(ticks.begin(), ticks.end(), [&](const TraceTick& t) { return health_of(t) != health; });
    ASSERT_NE(hurt, ticks.end()) << "the flames never hurt him: " << ticks.back().line;
    const size_t h = size_t(hurt - ticks.begin());
    EXPECT_GE(h, b) << hurt->line;
    EXPECT_LT(h, e) << "by the first breath: " << hurt->line;
    EXPECT_EQ(kind_of(hurt->state), game::hero_kind::kHurt) << hurt->line;
    for (size_t k = h; k < ticks.size(); ++k) EXPECT_EQ(health_of(ticks[k]), health - 1) << "once: " << ticks[k].line;
    EXPECT_GT(ticks.back().pos[0], near[0] + 1.0f) << "pushed back: " << ticks.back().line;

    const std::vector<TraceTick> away = trace(150, {});
    ASSERT_GT(away.size(), 140u);
    int64_t most = 0;
    for (const TraceTick& t : away) {
        const auto g = fire_guard_of(t);
        ASSERT_TRUE(g) << t.line;
        EXPECT_NE(g->state, 11u) << t.line;
        EXPECT_NE(g->state, 12u) << t.line;
        EXPECT_EQ(health_of(t), health) << t.line;
        most = std::max<int64_t>(most, parts_of(t));
    }
    EXPECT_LT(most + 40, parts_of(ticks[e - 1])) << "no flames";
}

// The sand shark's (none: no shark running).
std::optional<CreatureTick> sand_shark_of(const TraceTick& t) { return creature_of(t, "shark"); }

// In the folder with the sand shark, the hero placed in its territory is
// hunted: the shark sinks a unit under the floor (state 18), comes up again
// (state 19) and hunts him on the surface (state 5) until it bites (state
// 6); the bite hurts him once and throws him back, and afterwards the shark
// burrows again, goes home under the floor (state 23) and wanders there
// (state 2). It never leaves its territory.
TEST_F(QuelmDemo, TheSandSharkBurrowsSurfacesAndBitesTheHero) {
    write_demo_folder(data, {.sand_shark = true});
    const std::array<float, 3> start = {D::kSandSharkSpot[0], D::kSandSharkSpot[1] - 10.0f, D::kFloorHeight};
    const std::vector<TraceTick> ticks = trace(560, {{"QZ_HERO_AT", at_text(start)}});
    ASSERT_GT(ticks.size(), 550u);
    std::vector<CreatureTick> shark;
    for (const TraceTick& t : ticks) {
        const auto d = sand_shark_of(t);
        ASSERT_TRUE(d) << t.line;
        shark.push_back(*d);
        EXPECT_GT(d->place[0], D::kSandSharkTerritoryMin[0]) << "within its territory: " << t.line;
        EXPECT_LT(d->place[0], D::kSandSharkTerritoryMax[0]) << t.line;
        EXPECT_GT(d->place[1], D::kSandSharkTerritoryMin[1]) << t.line;
        EXPECT_LT(d->place[1], D::kSandSharkTerritoryMax[1]) << t.line;
        EXPECT_LE(d->place[2], D::kFloorHeight) << "never above the floor: " << t.line;
        EXPECT_GE(d->place[2], D::kFloorHeight - 1.0f) << "a unit under it at most: " << t.line;
    }
    const auto first = [&](size_t from, unsigned state) {
        size_t k = from;
        while (k < shark.size() && shark[k].state != state) ++k;
        return k;
    };
    const size_t sink = first(0, 18), rise = first(sink, 19), hunt = first(rise, 5), bite = first(hunt, 6);
    ASSERT_LT(bite, shark.size()) << "it never bites: " << ticks.back().line;
    float deepest = D::kFloorHeight;
    for (size_t k = sink; k < rise; ++k) deepest = std::min(deepest, shark[k].place[2]);
    EXPECT_LT(deepest, D::kFloorHeight - 0.5f) << "burrowed: " << ticks[rise].line;
    EXPECT_EQ(shark[hunt].place[2], D::kFloorHeight) << "surfaced: " << ticks[hunt].line;
    EXPECT_GT(horizontal_distance(shark[hunt].place, ticks[hunt].pos),
              horizontal_distance(shark[bite].place, ticks[bite].pos) + 5.0f)
        << "it hunted him down: " << ticks[bite].line;
    const int32_t health = health_of(ticks[0]);
    const auto hurt = std::find_if(ticks.begin(), ticks.end(), [&](const TraceTick& t) { return health_of(t) != health; });
    ASSERT_NE(hurt, ticks.end()) << "the bite never hurts him: " << ticks.back().line;
    const size_t h = size_t(hurt - ticks.begin());
    EXPECT_GT(h, bite) << hurt->line;
    EXPECT_EQ(shark[h].state, 6u) << "by the bite: " << hurt->line;
    EXPECT_EQ(kind_of(hurt->state), game::hero_kind::kHurt) << hurt->line;
    for (size_t k = h; k < ticks.size(); ++k) EXPECT_EQ(health_of(ticks[k]), health - 1) << "once: " << ticks[k].line;
    const size_t home = first(h, 23), wander = first(home, 2);
    ASSERT_LT(wander + 20, shark.size()) << "it never wanders at home: " << ticks.back().line;
    EXPECT_GT(horizontal_distance(shark[home].place, D::kSandSharkSpot), 5.0f) << ticks[home].line;
    EXPECT_LT(horizontal_distance(shark[wander].place, D::kSandSharkSpot), 1.0f) << "home: " << ticks[wander].line;
    for (size_t k = home; k < shark.size(); ++k)
        EXPECT_LT(shark[k].place[2], D::kFloorHeight - 0.5f) << "under the floor: " << ticks[k].line;
}

// In the folder with the sand shark and its nest, the hero placed in the
// shark's territory facing north strikes the shark as it comes to bite
// him: one strike kills it (state 24). Its body flies and settles, and the
// shark, its nest in its group, hides under its home (state 26) instead of
// being removed. Within the nest's interval (and the launch's frame 12) the
// nest throws it out of its top (state 27) toward home; it lands within its
// territory, burrows and comes back to hunt and bite him again. Without the
// nest the same strike removes the shark for good.
TEST_F(QuelmDemo, TheSandNestRelaunchesTheStruckShark) {
    const std::array<float, 3> start = {D::kSandSharkSpot[0], D::kSandSharkSpot[1] - 10.0f, D::kFloorHeight};
    const std::map<std::string, std::string> env = {{"QZ_HERO_AT", at_text(start) + ",1.5708"},
                                                    {"QZ_PLAY_SCRIPT", "195:press square"}};
    write_demo_folder(data, {.sand_shark = true, .sand_nest = true});
    const std::vector<TraceTick> ticks = trace(600, env);
    ASSERT_GT(ticks.size(), 590u);
    std::vector<CreatureTick> shark;
    for (const TraceTick& t : ticks) {
        const auto d = sand_shark_of(t);
        ASSERT_TRUE(d) << "never removed: " << t.line;
        shark.push_back(*d);
    }
    const auto first = [&](size_t from, unsigned state) {
        size_t k = from;
        while (k < shark.size() && shark[k].state != state) ++k;
        return k;
    };
    const size_t dead = first(0, 24), hidden = first(dead, 26), thrown = first(hidden, 27);
    ASSERT_LT(thrown, shark.size()) << "never relaunched: " << ticks.back().line;
    const auto hand = hand_of(ticks[dead]);
    ASSERT_TRUE(hand) << ticks[dead].line;
    EXPECT_EQ(hand->hit, 1) << "killed by the strike: " << ticks[dead].line;
    EXPECT_GE(dead, 195u) << ticks[dead].line;
    EXPECT_LT(dead, 230u) << ticks[dead].line;
    EXPECT_EQ(horizontal_distance(shark[hidden].place, D::kSandSharkSpot), 0.0f) << "at home: " << ticks[hidden].line;
    EXPECT_EQ(shark[hidden].place[2], D::kSandSharkSpot[2] - 10.0f) << "deep under it: " << ticks[hidden].line;
    for (size_t k = hidden; k < thrown; ++k) EXPECT_EQ(shark[k].state, 26u) << "waiting: " << ticks[k].line;
    EXPECT_GT(thrown - hidden, 12u) << ticks[thrown].line;
    EXPECT_LE(thrown - hidden, size_t(D::kSandNestInterval) + 14) << "within the nest's interval: " << ticks[thrown].line;
    EXPECT_EQ(horizontal_distance(shark[thrown].place, D::kSandNestSpot), 0.0f) << "out of the nest: " << ticks[thrown].line;
    EXPECT_EQ(shark[thrown].place[2], D::kSandNestSpot[2] + 1.5f) << ticks[thrown].line;
    const size_t landed = first(thrown, 23), hunts = first(landed, 5), bites = first(hunts, 6);
    ASSERT_LT(bites, shark.size()) << "it never hunts again: " << ticks.back().line;
    for (size_t k = thrown + 1; k < landed; ++k) EXPECT_GE(shark[k].place[1], shark[k - 1].place[1]) << "toward home: " << ticks[k].line;
    for (size_t k = landed; k < shark.size(); ++k) {
        EXPECT_GT(shark[k].place[0], D::kSandSharkTerritoryMin[0]) << "within its territory: " << ticks[k].line;
        EXPECT_LT(shark[k].place[0], D::kSandSharkTerritoryMax[0]) << ticks[k].line;
        EXPECT_GT(shark[k].place[1], D::kSandSharkTerritoryMin[1]) << ticks[k].line;
        EXPECT_LT(shark[k].place[1], D::kSandSharkTerritoryMax[1]) << ticks[k].line;
    }
    const int32_t health = health_of(ticks[0]);
    for (size_t k = 0; k < bites; ++k) EXPECT_EQ(health_of(ticks[k]), health) << "unhurt until then: " << ticks[k].line;
    EXPECT_LT(health_of(ticks.back()), health) << "bitten by the relaunched shark: " << ticks.back().line;

    write_demo_folder(data, {.sand_shark = true});
    const std::vector<TraceTick> alone = trace(400, env);
    ASSERT_GT(alone.size(), 390u);
    const auto killed = std::find_if(alone.begin(), alone.end(), [](const TraceTick& t) {
        const auto d = sand_shark_of(t);
        return d && d->state == 24;
    });
    ASSERT_NE(killed, alone.end()) << "the strike kills it: " << alone.back().line;
    const auto gone = std::find_if(killed, alone.end(), [](const TraceTick& t) { return !sand_shark_of(t); });
    ASSERT_NE(gone, alone.end()) << "without the nest it is removed: " << alone.back().line;
    for (auto t = gone; t != alone.end(); ++t) EXPECT_FALSE(sand_shark_of(*t)) << "for good: " << t->line;
}

// The sand nest's place, state and health of a trace line (none: no nest
// running), and how many of its debris pieces run.
struct NestTick {
    std::array<float, 3> place{};
    unsigned state = 0;
    float health = 0;
};
std::optional<NestTick> sand_nest_of(const TraceTick& t) {
    const std::string field = " nest [";
    const size_t at = t.line.find(field);
    if (at == std::string::npos) return std::nullopt;
    NestTick n;
    if (std::sscanf(t.line.c_str() + at + field.size(), "%f, %f, %f] st %u hp %f", &n.place[0], &n.place[1],
                    &n.place[2], &n.state, &n.health) != 5)
        return std::nullopt;
    return n;
}
// The camera's two shake offsets of a trace line.
std::array<float, 2> camera_shake_of(const TraceTick& t) {
    const size_t at = t.line.find(" shake ");
    std::array<float, 2> s{};
    if (at == std::string::npos || std::sscanf(t.line.c_str() + at, " shake %f %f", &s[0], &s[1]) != 2)
        ADD_FAILURE() << "no shake: " << t.line;
    return s;
}

unsigned nest_debris_of(const TraceTick& t) {
    const size_t at = t.line.find(" debris ");
    unsigned n = 0;
    return at != std::string::npos && std::sscanf(t.line.c_str() + at, " debris %u", &n) == 1 ? n : 0u;
}

// In the folder with the sand shark and its nest, the hero placed south of
// the nest facing it strikes it with the wrench. The nest starts idle
// (state 1) with 3 health at its spot; each blow of the strike that lands
// costs it a unit of health, and it is knocked back (state 3): thrown up
// and away from him (north) until its knock-back ends and it is idle again.
// Two blows land and leave it 1 health; it never dies of them (state 4).
TEST_F(QuelmDemo, TheStruckSandNestLosesHealthAndIsKnockedBack) {
    write_demo_folder(data, {.sand_shark = true, .sand_nest = true});
    const std::array<float, 3> start = {D::kSandNestSpot[0], D::kSandNestSpot[1] - 2.5f, D::kFloorHeight};
    const std::vector<TraceTick> ticks =
        trace(200, {{"QZ_HERO_AT", at_text(start) + ",1.5708"}, {"QZ_PLAY_SCRIPT", "40:press square"}});
    ASSERT_GT(ticks.size(), 190u);
    std::vector<NestTick> nest;
    for (const TraceTick& t : ticks) {
        const auto n = sand_nest_of(t);
        ASSERT_TRUE(n) << "never removed: " << t.line;
        EXPECT_NE(n->state, 4u) << "never dying: " << t.line;
        EXPECT_EQ(nest_debris_of(t), 0u) << t.line;
        nest.push_back(*n);
    }
    size_t k3 = 0;
    while (k3 < nest.size() && nest[k3].state != 3) ++k3;
    ASSERT_LT(k3, nest.size()) << "never knocked back: " << ticks.back().line;
    EXPECT_GE(k3, 40u) << ticks[k3].line;
    for (size_t k = 0; k < k3; ++k) {
        EXPECT_EQ(nest[k].state, 1u) << ticks[k].line;
        EXPECT_EQ(horizontal_distance(nest[k].place, D::kSandNestSpot), 0.0f) << "at its spot: " << ticks[k].line;
    }
    EXPECT_EQ(nest[0].health, 3.0f) << ticks[0].line;
    const auto hand = hand_of(ticks[k3]);
    ASSERT_TRUE(hand) << ticks[k3].line;
    EXPECT_EQ(hand->hit, 1) << "by the strike: " << ticks[k3].line;
    EXPECT_EQ(nest[k3].health, 2.0f) << ticks[k3].line;
    size_t k1 = k3;
    while (k1 < nest.size() && nest[k1].state == 3) ++k1;
    ASSERT_LT(k1, nest.size()) << "never idle again: " << ticks.back().line;
    for (size_t k = k3 + 1; k < k1; ++k) {
        EXPECT_GT(nest[k].place[1], nest[k - 1].place[1]) << "away from him: " << ticks[k].line;
        EXPECT_GT(nest[k].place[2], nest[k - 1].place[2]) << "thrown up: " << ticks[k].line;
        EXPECT_LE(nest[k].health, nest[k - 1].health) << ticks[k].line;
    }
    EXPECT_EQ(nest[k1].state, 1u) << ticks[k1].line;
    for (size_t k = k1; k < nest.size(); ++k) EXPECT_EQ(nest[k].health, 1.0f) << "two blows: " << ticks[k].line;
}

// In the folder with the sand nest whose flights fall (and its debris
// classes), the hero placed south of the nest facing it strikes it twice.
// The first strike's two blows leave it 1 health; it is knocked back and
// lands on the floor, idle again. The second strike kills it (state 4): its
// death flight lands, and there it blows up (the explosion's effect mobys) and
// is removed, leaving four debris pieces in its place that fly and blow up
// in turn until none is left. It never comes back.
TEST_F(QuelmDemo, TheSandNestStruckTwiceDiesInAnExplosionAndLeavesFourDebrisPieces) {
    write_demo_folder(data, {.sand_shark = true, .sand_nest = true, .sand_nest_debris = true});
    const std::array<float, 3> start = {D::kSandNestSpot[0], D::kSandNestSpot[1] - 2.5f, D::kFloorHeight};
    const std::vector<TraceTick> ticks = trace(
        330, {{"QZ_HERO_AT", at_text(start) + ",1.5708"}, {"QZ_PLAY_SCRIPT", "40:press square, 150:press square"}});
    ASSERT_GT(ticks.size(), 320u);
    std::vector<std::optional<NestTick>> nest;
    for (const TraceTick& t : ticks) nest.push_back(sand_nest_of(t));
    const auto first = [&](size_t from, const auto& holds) {
        size_t k = from;
        while (k < ticks.size() && !holds(k)) ++k;
        return k;
    };
    const size_t dying = first(0, [&](size_t k) { return !nest[k] || nest[k]->state == 4; });
    ASSERT_LT(dying, ticks.size()) << "never dying: " << ticks.back().line;
    ASSERT_TRUE(nest[dying]) << "removed before dying: " << ticks[dying].line;
    EXPECT_GE(dying, 150u) << "not before the second strike: " << ticks[dying].line;
    EXPECT_LT(dying, 190u) << ticks[dying].line;
    EXPECT_EQ(nest[dying]->health, 0.0f) << ticks[dying].line;
    const auto hand = hand_of(ticks[dying]);
    ASSERT_TRUE(hand) << ticks[dying].line;
    EXPECT_EQ(hand->hit, 1) << "by the strike: " << ticks[dying].line;
    // Before it: the first strike's knock-back ends on the floor.
    for (size_t k = 0; k < dying; ++k) EXPECT_EQ(nest_debris_of(ticks[k]), 0u) << ticks[k].line;
    for (size_t k = 140; k < 150; ++k) {
        EXPECT_EQ(nest[k]->state, 1u) << "idle again: " << ticks[k].line;
        EXPECT_EQ(nest[k]->health, 1.0f) << "two blows: " << ticks[k].line;
        EXPECT_NEAR(nest[k]->place[2], D::kFloorHeight, 0.01f) << "back on the floor: " << ticks[k].line;
        EXPECT_GT(horizontal_distance(nest[k]->place, D::kSandNestSpot), 0.5f) << "knocked away: " << ticks[k].line;
    }
    const size_t gone = first(dying, [&](size_t k) { return !nest[k]; });
    ASSERT_LT(gone, ticks.size()) << "never removed: " << ticks.back().line;
    for (size_t k = dying; k < gone; ++k) {
        EXPECT_EQ(nest[k]->state, 4u) << "in its death flight: " << ticks[k].line;
        EXPECT_EQ(nest_debris_of(ticks[k]), 0u) << ticks[k].line;
    }
    EXPECT_GT(gone - dying, 5u) << "the flight lasts: " << ticks[gone].line;
    EXPECT_NEAR(nest[gone - 1]->place[2], D::kFloorHeight, 0.01f) << "landed: " << ticks[gone - 1].line;
    // The nest goes, its four pieces come, and the explosion's effect mobys
    // with them.
    EXPECT_GT(running_mobys_of(ticks[gone]), running_mobys_of(ticks[gone - 1]) + 3)
        << "the explosion: " << ticks[gone].line;
    EXPECT_EQ(nest_debris_of(ticks[gone]), 4u) << "its four pieces: " << ticks[gone].line;
    for (size_t k = gone + 1; k < ticks.size(); ++k) {
        EXPECT_FALSE(nest[k]) << "for good: " << ticks[k].line;
        EXPECT_LE(nest_debris_of(ticks[k]), nest_debris_of(ticks[k - 1])) << "none comes back: " << ticks[k].line;
    }
    EXPECT_EQ(nest_debris_of(ticks[gone + 20]), 4u) << "they fly a while: " << ticks[gone + 20].line;
    EXPECT_EQ(nest_debris_of(ticks.back()), 0u) << "and blow up in turn: " << ticks.back().line;
    // The fixed sky camera views the blast from some 280 units away, past
    // the reach of its shake: nothing shakes the camera.
    for (const TraceTick& t : ticks) EXPECT_EQ(camera_shake_of(t), (std::array<float, 2>{})) << t.line;
}

// The same two strikes seen through the game camera, a few units behind
// the hero: the nest's blast, within the shake's reach of the view, shakes
// the camera along its up row from the blast's own tick, under the blast's
// strength of 0.4 at its point, and dies out over its 25 frames; nothing
// shook it before, and nothing shakes it along its forward row.
TEST_F(QuelmDemo, TheSandNestsBlastShakesTheGameCamera) {
    write_demo_folder(data, {.sand_shark = true, .sand_nest = true, .sand_nest_debris = true});
    const std::array<float, 3> start = {D::kSandNestSpot[0], D::kSandNestSpot[1] - 2.5f, D::kFloorHeight};
    const std::vector<TraceTick> ticks =
        trace(260, {{"QZ_PLAY_FLY", "0"},
                    {"QZ_HERO_AT", at_text(start) + ",1.5708"},
                    {"QZ_PLAY_SCRIPT", "40:press square, 150:press square"}});
    ASSERT_GT(ticks.size(), 250u);
    size_t gone = 0;
    while (gone < ticks.size() && sand_nest_of(ticks[gone])) ++gone;
    ASSERT_LT(gone + 30, ticks.size()) << "never blown up: " << ticks.back().line;
    EXPECT_GE(gone, 150u) << ticks[gone].line;
    for (size_t k = 0; k < gone; ++k) EXPECT_EQ(camera_shake_of(ticks[k]), (std::array<float, 2>{})) << ticks[k].line;
    EXPECT_NE(camera_shake_of(ticks[gone])[0], 0.0f) << "from the blast's tick: " << ticks[gone].line;
    float strongest = 0;
    for (size_t k = gone; k < gone + 24; ++k) {
        const std::array<float, 2> s = camera_shake_of(ticks[k]);
        EXPECT_LT(std::abs(s[0]), 0.4f) << ticks[k].line;
        EXPECT_EQ(s[1], 0.0f) << "not along the forward row: " << ticks[k].line;
        strongest = std::max(strongest, std::abs(s[0]));
    }
    EXPECT_GT(strongest, 0.1f) << "a shake one sees: " << ticks[gone].line;
    EXPECT_EQ(camera_shake_of(ticks[gone + 25]), (std::array<float, 2>{})) << "over: " << ticks[gone + 25].line;
}

// In the folder where the sand shark waits for a leap, it waits hidden
// (state 12) ten units above its home while the hero stands outside the
// launch cuboid. Placed in it, the hero sets it off at once: it leaps
// (state 13) out of the nest, its launch moby, toward its home, rising and
// then falling, lands a unit under the floor near home (state 23) and
// stays in its territory.
TEST_F(QuelmDemo, TheSandSharkLeapsOutOfTheNestOnceTheHeroStandsInTheLaunchCuboid) {
    write_demo_folder(data, {.sand_shark = true, .sand_nest = true, .sand_shark_leap = true});
    const auto sharks = [&](const std::array<float, 3>& at, uint64_t frames) {
        std::vector<CreatureTick> out;
        for (const TraceTick& t : trace(frames, {{"QZ_HERO_AT", at_text(at) + ",1.5708"}})) {
            const auto s = sand_shark_of(t);
            EXPECT_TRUE(s) << "never removed: " << t.line;
            out.push_back(s.value_or(CreatureTick{}));
        }
        return out;
    };
    const auto& c = D::kSandSharkLaunchSpot;
    const std::vector<CreatureTick> away = sharks({c[0], c[1] - 4.0f, D::kFloorHeight}, 150);
    ASSERT_GT(away.size(), 140u);
    for (size_t k = 2; k < away.size(); ++k) {
        EXPECT_EQ(away[k].state, 12u) << "tick " << k;
        EXPECT_EQ(horizontal_distance(away[k].place, D::kSandSharkSpot), 0.0f) << "tick " << k;
        EXPECT_EQ(away[k].place[2], D::kSandSharkSpot[2] + 10.0f) << "hidden above home, tick " << k;
    }

    const std::vector<CreatureTick> in = sharks({c[0], c[1], D::kFloorHeight}, 300);
    ASSERT_GT(in.size(), 290u);
    size_t leap = 0;
    while (leap < in.size() && in[leap].state != 13) ++leap;
    ASSERT_LT(leap, 10u) << "it leaps at once";
    EXPECT_EQ(horizontal_distance(in[leap].place, D::kSandNestSpot), 0.0f) << "out of the nest";
    EXPECT_EQ(in[leap].place[2], D::kSandNestSpot[2]);
    size_t landed = leap;
    while (landed < in.size() && in[landed].state == 13) ++landed;
    ASSERT_LT(landed, in.size()) << "it never lands";
    EXPECT_EQ(in[landed].state, 23u) << "tick " << landed;
    EXPECT_GT(landed - leap, 30u) << "a leap, not a hop";
    float top = 0.0f;
    for (size_t k = leap + 1; k < landed; ++k) {
        EXPECT_GT(in[k].place[1], in[k - 1].place[1]) << "toward home, tick " << k;
        top = std::max(top, in[k].place[2]);
    }
    EXPECT_GT(top, D::kSandNestSpot[2] + 2.0f) << "up in the air";
    EXPECT_LT(horizontal_distance(in[landed].place, D::kSandSharkSpot), 2.0f) << "near home, tick " << landed;
    EXPECT_EQ(in[landed].place[2], D::kSandSharkSpot[2] - 1.0f) << "under the floor, tick " << landed;
    for (size_t k = landed; k < in.size(); ++k) {
        EXPECT_GT(in[k].place[0], D::kSandSharkTerritoryMin[0]) << "within its territory, tick " << k;
        EXPECT_LT(in[k].place[0], D::kSandSharkTerritoryMax[0]) << "tick " << k;
        EXPECT_GT(in[k].place[1], D::kSandSharkTerritoryMin[1]) << "tick " << k;
        EXPECT_LT(in[k].place[1], D::kSandSharkTerritoryMax[1]) << "tick " << k;
    }
}

// The dump's moby rows of class `cls` (none when the run dumped nothing).
struct DumpedMoby {
    uint32_t state = 0, mode = 0;
    std::array<float, 3> pos{};
    std::string line;
};
std::vector<DumpedMoby> dumped_of_class(const std::string& out, uint16_t cls) {
    std::vector<DumpedMoby> rows;
    const size_t dump = out.find("dump: tick ");
    if (dump == std::string::npos) return rows;
    std::istringstream in(out.substr(dump));
    const std::string key = fmt::format(" class {:5} ", cls);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(key);
        if (at == std::string::npos) continue;
        DumpedMoby m;
        m.line = line;
        if (std::sscanf(line.c_str() + at + key.size(), "state %x mode %x", &m.state, &m.mode) != 2) continue;
        const size_t pos = line.find(" pos (", at);
        if (pos == std::string::npos ||
            std::sscanf(line.c_str() + pos, " pos (%f, %f, %f)", &m.pos[0], &m.pos[1], &m.pos[2]) != 3)
            continue;
        rows.push_back(m);
    }
    return rows;
}

// In the folder with the swing arm, it waits swung out by 36 degrees (its
// end 11 sin 36 degrees east of its rest spot, 11 (1 - cos 36 degrees)
// below it) while its mission is closed. Walked east into the checkpoint
// volume, the hero opens the mission the arm belongs to (group 0): from then
// on the arm swings back, a 120th of its swing a tick, its end on the arc
// round its pivot, and once at rest it stays there, waiting again.
TEST_F(QuelmDemo, TheSwingArmSwingsBackToRestOnceTheHeroOpensItsMission) {
    write_demo_folder(data, {.swing_arm = true});
    const auto& spot = D::kSwingArmSpot;
    const float len = D::kSwingArmLength;
    // The arm's end for a swing s (1: swung out, 0: at rest).
    const auto end_at = [&](float s) {
        const float theta = s * D::kSwingArmAngle;
        return std::array<float, 3>{spot[0] + len * std::sin(theta), spot[1], len * std::cos(theta) + spot[2] - len};
    };
    const std::map<std::string, std::string> walk = {{"QZ_HERO_AT", at_text(D::kCheckpointWalkStart)},
                                                     {"QZ_PLAY_SCRIPT", "10-150:stick 0 -127"},
                                                     {"QZ_MOBY_DUMP_RADIUS", "100"}};
    struct Case {
        bool walks;
        uint64_t tick;
        uint32_t state;
        const char* what;
    };
    const Case cases[] = {
        {false, 60, 0x01, "waiting swung out"},
        {true, 140, 0x02, "swinging back"},
        {true, 260, 0x01, "at rest"},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> env = c.walks ? walk : std::map<std::string, std::string>{
                                                                      {"QZ_MOBY_DUMP_RADIUS", "100"}};
        env["QZ_MOBY_DUMP_AT"] = std::to_string(c.tick);
        const ProgramRun run = play(c.tick + 2, env);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<DumpedMoby> arm = dumped_of_class(run.out, D::kSwingArmClass);
        ASSERT_EQ(arm.size(), 1u) << c.what << ": " << run.out.substr(run.out.find("dump: tick "));
        EXPECT_EQ(arm[0].state, c.state) << c.what << ": " << arm[0].line;
        // The swing the arm should have at the dump: 1 until the tick the
        // restart point is taken, then a 120th less a tick (a tick either
        // way for the dump's place in the tick).
        float lo = 1.0f, hi = 1.0f;
        if (c.walks) {
            const std::vector<TraceTick> ticks = trace_of(run.out);
            const std::array<float, 3> ckpt = {D::kCheckpointSpot[0], D::kCheckpointSpot[1], D::kFloorHeight};
            const auto taken =
                std::find_if(ticks.begin(), ticks.end(), [&](const TraceTick& t) { return restart_of(t) == ckpt; });
            ASSERT_NE(taken, ticks.end()) << c.what << ": the checkpoint never fired";
            const float since = float(c.tick) - float(taken->tick);
            ASSERT_GT(since, 10.0f) << c.what;
            lo = std::max(1.0f - (since + 2.0f) / float(D::kSwingArmTicks), 0.0f);
            hi = std::max(1.0f - (since - 2.0f) / float(D::kSwingArmTicks), 0.0f);
        }
        const std::array<float, 3> a = end_at(lo), b = end_at(hi);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_GE(arm[0].pos[k], std::min(a[k], b[k]) - 0.006f) << c.what << " axis " << k << ": " << arm[0].line;
            EXPECT_LE(arm[0].pos[k], std::max(a[k], b[k]) + 0.006f) << c.what << " axis " << k << ": " << arm[0].line;
        }
    }
}

// In the folder with the dispensers, both arm on their first update: the
// one that holds units stays, hidden, waiting for the hero; the one that
// holds none is removed there and then.
TEST_F(QuelmDemo, TheDispensersArmHiddenAndTheEmptyOneIsRemoved) {
    write_demo_folder(data, {.dispensers = true});
    const ProgramRun run = play(8, {{"QZ_MOBY_DUMP_AT", "4"}, {"QZ_MOBY_DUMP_RADIUS", "100"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t dump = run.out.find("dump: tick ");
    ASSERT_NE(dump, std::string::npos) << run.out;
    const std::vector<DumpedMoby> rows = dumped_of_class(run.out, D::kDispenserClass);
    ASSERT_EQ(rows.size(), 1u) << run.out.substr(dump);
    static_assert(D::kDispenserAmounts[0] > 0 && D::kDispenserAmounts[1] == 0);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(rows[0].pos[k], D::kDispenserSpots[0][k]) << rows[0].line;
    EXPECT_EQ(rows[0].state, 0x01u) << rows[0].line;
    EXPECT_EQ(rows[0].mode & 0x41u, 0x41u) << "hidden: " << rows[0].line;
}

// The pose field of a trace line: the cycler's sequence and hold countdown
// (none: no cycler running).
std::optional<std::pair<uint32_t, uint32_t>> pose_of(const TraceTick& t) {
    const size_t at = t.line.find(" pose ");
    unsigned sequence = 0, hold = 0;
    if (at == std::string::npos || std::sscanf(t.line.c_str() + at, " pose %u hold %u", &sequence, &hold) != 2)
        return std::nullopt;
    return std::make_pair(sequence, hold);
}

// In the folder with the pose cycler, the level start finds its routine
// through the level-2 program: it plays sequence 0 through, then holds
// sequence 1 for a drawn 180 to 240 ticks (its countdown falling by one a
// tick), plays sequence 2 through and holds sequence 3 as long, in that
// order. Without the level-2 program it finds no routine and stays in
// sequence 0.
TEST_F(QuelmDemo, TheLevelTwoPoseCyclerHoldsItsPosesInTurn) {
    write_demo_folder(data, {.pose_cycler = true});
    constexpr uint64_t kFrames = 600;
    const std::vector<TraceTick> ticks = trace(kFrames, {});
    ASSERT_GT(ticks.size(), kFrames - 5);
    // The runs of one sequence: (sequence, first tick, ticks). Between two
    // sequences the moby shows for one tick the pose it blends from
    // (sequence 255), in no run.
    constexpr uint32_t kBlending = 255;
    std::vector<std::array<size_t, 3>> runs;
    for (size_t k = 0; k < ticks.size(); ++k) {
        const auto p = pose_of(ticks[k]);
        ASSERT_TRUE(p) << ticks[k].line;
        if (p->first == kBlending) {
            ASSERT_GT(k, 0u);
            EXPECT_NE(pose_of(ticks[k - 1])->first, kBlending) << "one tick: " << ticks[k].line;
            continue;
        }
        const bool starts = runs.empty() || runs.back()[0] != p->first;
        if (starts) runs.push_back({p->first, k, 0});
        ++runs.back()[2];
        const bool holding = p->first == 1 || p->first == 3;
        if (holding && starts) {
            EXPECT_GE(p->second, uint32_t(D::kPoseCyclerHold[0]) - 1) << "drawn: " << ticks[k].line;
            EXPECT_LE(p->second, uint32_t(D::kPoseCyclerHold[1])) << "drawn: " << ticks[k].line;
        } else if (holding) {
            EXPECT_EQ(p->second + 1, pose_of(ticks[k - 1])->second) << "counting down: " << ticks[k].line;
        } else if (k + 1 < ticks.size() && pose_of(ticks[k + 1])->first == p->first) {
            // Playing through; on its last tick the next hold is drawn.
            EXPECT_EQ(p->second, 0u) << ticks[k].line;
        }
    }
    std::string seen;
    for (const auto& r : runs) seen += fmt::format(" {}@{}x{}", r[0], r[1], r[2]);
    ASSERT_GE(runs.size(), 4u) << seen;
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i][0], i % 4) << "in turn:" << seen;
        const bool last = i + 1 == runs.size();
        if (runs[i][0] % 2 == 1 && !last) {
            EXPECT_GE(runs[i][2], size_t(D::kPoseCyclerHold[0]) - 1) << seen;
            EXPECT_LE(runs[i][2], size_t(D::kPoseCyclerHold[1]) + 2) << seen;
        }
        if (runs[i][0] % 2 == 0 && !last) {
            EXPECT_LT(runs[i][2], 60u) << "played through:" << seen;
        }
    }

    fs::remove_all(data / "levels/02");
    const std::vector<TraceTick> unmatched = trace(60, {});
    ASSERT_GT(unmatched.size(), 55u);
    for (const TraceTick& t : unmatched) {
        const auto p = pose_of(t);
        ASSERT_TRUE(p) << t.line;
        EXPECT_EQ(p->first, 0u) << t.line;
        EXPECT_EQ(p->second, 0u) << t.line;
    }
}

// The burning wreck's place in a trace line (none: no wreck running).
std::optional<std::array<float, 3>> wreck_of(const TraceTick& t) {
    const size_t at = t.line.find(" wreck [");
    if (at == std::string::npos) return std::nullopt;
    std::array<float, 3> p{};
    if (std::sscanf(t.line.c_str() + at, " wreck [%f, %f, %f]", &p[0], &p[1], &p[2]) != 3) return std::nullopt;
    return p;
}

// The burning wreck flies straight west from its spot at a third of a unit
// a tick, at its height; it meets the wall block's east face and blows up
// there: from the next tick on no wreck runs, and the blast's fire and
// flash mobys and its particles are in play.
TEST_F(QuelmDemo, TheBurningWreckFliesIntoTheWallAndBlowsUp) {
    const std::vector<TraceTick> ticks = trace(340, {});
    ASSERT_GT(ticks.size(), 330u);
    size_t flying = 0;
    while (flying < ticks.size() && wreck_of(ticks[flying])) ++flying;
    ASSERT_GT(flying, 300u) << ticks[0].line;
    ASSERT_LT(flying, 325u) << "it never met the wall: " << ticks[flying - 1].line;
    // Trace tick 0 comes after its first two updates.
    std::array<float, 3> last = *wreck_of(ticks[0]);
    EXPECT_NEAR(horizontal_distance(last, D::kWreckSpot), 2.0f / 3.0f, 0.01f) << ticks[0].line;
    for (size_t k = 1; k < flying; ++k) {
        const std::array<float, 3> p = *wreck_of(ticks[k]);
        EXPECT_NEAR(last[0] - p[0], 1.0f / 3.0f, 0.01f) << "westward: " << ticks[k].line;
        EXPECT_NEAR(p[1], D::kWreckSpot[1], 0.01f) << ticks[k].line;
        EXPECT_NEAR(p[2], D::kWreckSpot[2], 0.01f) << ticks[k].line;
        last = p;
    }
    // Its last place is within a step of the wall's face: the next step meets it.
    EXPECT_GT(last[0], D::kWallMax[0]) << ticks[flying - 1].line;
    EXPECT_LT(last[0], D::kWallMax[0] + 1.0f / 3.0f + 0.01f) << "at the wall's face: " << ticks[flying - 1].line;
    const auto count = [](const TraceTick& t, const char* label) {
        const size_t at = t.line.find(label);
        unsigned long long n = 0;
        if (at != std::string::npos) std::sscanf(t.line.c_str() + at + std::strlen(label), "%llu", &n);
        return n;
    };
    for (size_t k = flying; k < ticks.size(); ++k) EXPECT_FALSE(wreck_of(ticks[k])) << "gone: " << ticks[k].line;
    EXPECT_GT(count(ticks[flying], " mobys "), count(ticks[flying - 1], " mobys ")) << ticks[flying].line;
    EXPECT_GT(count(ticks[flying + 5], " parts "), count(ticks[flying - 1], " parts ") + 50)
        << ticks[flying + 5].line;
}

// ---- The blast's glow -----------------------------------------------------------

// A light in the bank of a world-lights trace line.
struct TracedLight {
    std::array<float, 3> at{};
    float radius = 0;
    std::array<float, 3> colour{};
};

// The banks of a run's world-lights lines, by tick.
std::map<uint64_t, std::vector<TracedLight>> traced_light_banks(const std::string& out) {
    std::map<uint64_t, std::vector<TracedLight>> banks;
    const std::string head = "world lights: tick ";
    for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
        const std::string line = out.substr(at, out.find('\n', at) - at);
        unsigned long long tick = 0;
        if (std::sscanf(line.c_str() + head.size(), "%llu", &tick) != 1) continue;
        std::vector<TracedLight>& bank = banks[tick];
        for (size_t e = line.find("bank [("); e != std::string::npos; e = line.find(", (", e)) {
            e = line.find('(', e);
            TracedLight l;
            int slot = 0;
            float weight = 0;
            if (std::sscanf(line.c_str() + e, "(%d, [%f, %f, %f], r %f, [%f, %f, %f, %f])", &slot, &l.at[0], &l.at[1],
                            &l.at[2], &l.radius, &l.colour[0], &l.colour[1], &l.colour[2], &weight) != 9)
                break;
            bank.push_back(l);
        }
    }
    return banks;
}

// The burning wreck's blast lights the floor round it. Where it meets the
// wall block's east face it explodes, and the explosion spawns its glow: a
// light of radius 15, 0.3 units over the blast point, that takes a slot
// from the blast's tick on, its red and green rising by 0.17 a tick to 2.55
// (on the fifteenth tick), then falling by 0.11 and 0.13 a tick to 0, the
// slot held until its 60 ticks are up. Seen from a camera south-east of the
// blast, the floor between the wall and the pit (some 7 units from it) is
// far redder at the glow's height than before the blast and after the glow
// is gone, which agree (its green, which the floor's texture already fills,
// no less); the floor beyond its reach (and the pulsing light's)
// does not change.
TEST_F(QuelmDemo, TheWrecksBlastGlowLightsTheFloorRoundIt) {
    const Point blast = {D::kWallMax[0], D::kWreckSpot[1], D::kWreckSpot[2]};
    constexpr float kGlowRadius = 15.0f;
    const View view = {{56.0f, 70.0f, 32.0f}, {46.0f, 84.0f, D::kFloorHeight}};
    const std::map<std::string, std::string> env = {
        {"QZ_HUD", "0"}, {"QZ_CAM", view.cam()}, {"QZ_WORLD_LIGHTS_TRACE", "1"}};
    const auto shot = [&](const std::string& name, uint64_t frame, std::string* out) {
        const ProgramRun run = play(frame, env, name);
        EXPECT_EQ(run.status, 0) << run.err;
        if (out) *out = run.out;
        auto png = platform::read_png(dir / name);
        EXPECT_TRUE(png.ok()) << name;
        return png.ok() ? std::move(png).value() : platform::PngPicture{};
    };
    constexpr uint64_t kAfter = 400;
    std::string after_out;
    const platform::PngPicture after = shot("glow-after.png", kAfter, &after_out);
    // The glow in a bank: the light at the blast point.
    const auto glow_in = [&](const std::vector<TracedLight>& bank) -> std::optional<TracedLight> {
        for (const TracedLight& l : bank)
            if (std::abs(l.at[0] - blast[0]) < 0.5f && std::abs(l.at[1] - blast[1]) < 0.5f &&
                std::abs(l.at[2] - blast[2] - 0.3f) < 0.05f)
                return l;
        return std::nullopt;
    };
    const auto banks = traced_light_banks(after_out);
    ASSERT_GE(banks.size(), kAfter - 1) << after_out.substr(0, 3000);
    const auto first = std::find_if(banks.begin(), banks.end(), [&](const auto& b) { return glow_in(b.second); });
    ASSERT_NE(first, banks.end()) << "no glow at the blast";
    const uint64_t t0 = first->first;
    ASSERT_GT(t0, 300u);
    ASSERT_LT(t0, 325u) << "the wreck meets the wall near tick 318";
    for (const auto& [tick, bank] : banks) {
        const std::optional<TracedLight> g = glow_in(bank);
        ASSERT_EQ(g.has_value(), tick >= t0 && tick < t0 + 59) << "tick " << tick << " (blast " << t0 << ")";
        if (!g) continue;
        EXPECT_EQ(g->radius, kGlowRadius) << tick;
        const float k = float(tick - t0);
        const float up = std::min(0.17f * (k + 1.0f), 2.55f);
        const float red = k <= 14.0f ? up : std::max(2.55f - 0.11f * (k - 14.0f), 0.0f);
        const float green = k <= 14.0f ? up : std::max(2.55f - 0.13f * (k - 14.0f), 0.0f);
        EXPECT_NEAR(g->colour[0], red, 0.001f) << tick;
        EXPECT_NEAR(g->colour[1], green, 0.001f) << tick;
    }
    const platform::PngPicture during = shot("glow-during.png", t0 + 14, nullptr);
    const platform::PngPicture before = shot("glow-before.png", t0 - 6, nullptr);
    ASSERT_FALSE(after.pixels.empty() || during.pixels.empty() || before.pixels.empty());
    // The floor between the wall and the pit.
    const Point near = {46.0f, 80.0f, D::kFloorHeight};
    ASSERT_LT(std::hypot(near[0] - blast[0], near[1] - blast[1]), kGlowRadius / 2);
    const PixelBox lit_box = view.box(near, 1.5f, D::kFloorHeight, D::kFloorHeight, 0);
    const std::array<double, 3> lit = mean_in(during, lit_box), was = mean_in(before, lit_box),
                                gone = mean_in(after, lit_box);
    EXPECT_GT(lit[0], was[0] + 20.0) << "red lit " << lit[0] << " before " << was[0];
    EXPECT_GT(lit[0], gone[0] + 20.0) << "red lit " << lit[0] << " after " << gone[0];
    EXPECT_GE(lit[1], was[1]) << "green lit " << lit[1] << " before " << was[1];
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(was[k], gone[k], 2.0) << k;
    // The floor south-east of the pit, beyond the glow's reach and the
    // pulsing light's.
    const Point far = {58.0f, 75.0f, D::kFloorHeight};
    ASSERT_GT(std::hypot(far[0] - blast[0], far[1] - blast[1]), kGlowRadius + 1);
    ASSERT_GT(std::hypot(far[0] - D::kPointLightSpot[0], far[1] - D::kPointLightSpot[1]), D::kPointLightRadiusHigh + 1);
    const PixelBox far_box = view.box(far, 1.0f, D::kFloorHeight, D::kFloorHeight, 0);
    const std::array<double, 3> far_lit = mean_in(during, far_box), far_was = mean_in(before, far_box);
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(far_lit[k], far_was[k], 1.0) << k;
}

// The ship field of a trace line: the registered ship's moby, its near word
// and the message box's owner and text (none: no ship registered).
struct ShipTraced {
    uint64_t moby = 0;
    uint32_t near = 0, owner = 0;
    int32_t text = 0;
};
std::optional<ShipTraced> ship_of(const TraceTick& t) {
    const size_t at = t.line.find(" ship ");
    unsigned long long moby = 0;
    unsigned near = 0, owner = 0;
    int text = 0;
    if (at == std::string::npos ||
        std::sscanf(t.line.c_str() + at, " ship %llu near %u box %u text %d", &moby, &near, &owner, &text) != 4)
        return std::nullopt;
    return ShipTraced{moby, near, owner, text};
}

// The level start registers the ship the spawn step parked at the level
// settings' spot, so its update runs in the program: left alone the hero is
// never near it; walking east up to its hull he comes near (within 4 units
// of its nose, 6 across the floor), and from then on the ship holds the
// message box with its boarding prompt.
TEST_F(QuelmDemo, TheParkedShipNoticesTheHeroAndOffersItsPrompt) {
    write_demo_folder(data);
    const std::array<float, 3> start = {D::kShipSpot[0] - 8.0f, D::kShipSpot[1], D::kFloorHeight};
    constexpr int32_t kPromptText = 21476;
    constexpr uint32_t kPromptOwner = 2;
    struct Case {
        bool walks;
        const char* what;
    };
    for (const Case c : {Case{false, "standing"}, Case{true, "walking up"}}) {
        std::map<std::string, std::string> env = {{"QZ_HERO_AT", at_text(start)}};
        if (c.walks) env["QZ_PLAY_SCRIPT"] = "10-150:stick 0 -127";
        const std::vector<TraceTick> ticks = trace(160, env);
        ASSERT_FALSE(ticks.empty()) << c.what;
        std::optional<size_t> first_near;
        for (size_t k = 0; k < ticks.size(); ++k) {
            const auto ship = ship_of(ticks[k]);
            ASSERT_TRUE(ship) << c.what << ": no ship registered: " << ticks[k].line;
            if (ship->near == 0) {
                EXPECT_FALSE(first_near) << c.what << ": left the ship again: " << ticks[k].line;
                EXPECT_NE(ship->owner, kPromptOwner) << c.what << ": a prompt while far: " << ticks[k].line;
                continue;
            }
            EXPECT_EQ(ship->near, 1u) << ticks[k].line;
            if (!first_near) first_near = k;
            EXPECT_EQ(ship->owner, kPromptOwner) << c.what << ": " << ticks[k].line;
            EXPECT_EQ(ship->text, kPromptText) << c.what << ": " << ticks[k].line;
            // Near means within 4.1 units of the nose (the hull's end along
            // its x axis), yaw 0 here.
            const float dx = ticks[k].pos[0] - (D::kShipSpot[0] + 1.0f), dy = ticks[k].pos[1] - D::kShipSpot[1];
            EXPECT_LT(std::sqrt(dx * dx + dy * dy), 4.2f) << ticks[k].line;
        }
        EXPECT_EQ(first_near.has_value(), c.walks) << c.what;
        if (first_near) {
            const TraceTick& t = ticks[*first_near];
            EXPECT_GT(t.tick, 20u) << "the walk takes a while: " << t.line;
            EXPECT_GT(t.pos[0], start[0] + 3.0f) << t.line;
        }
    }
}

}  // namespace
}  // namespace qz::engine
