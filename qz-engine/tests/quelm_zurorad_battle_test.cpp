// The level-8 gunship battle in the program: quelm on the demo folder that
// holds the manned turret, four gunships circling east of it, a path bomber,
// a hop gunner, a grenadier and a hover zapper. The level start finds their
// routines through the level-8 program. The hero standing at the turret's
// spot is seated (his state 0x32); the seated turret switches the gunships
// to combat and sends their drones at itself in waves, each drone a moby
// more; hits on the two small gunships break them apart, their parts
// falling away, and the level holds fewer mobys. The turret's display (its
// dials, radar and reticles) goes into the frame's HUD list while he sits.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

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

constexpr unsigned kBattleSeatedState = 0x32;
// Standing on the turret's box at its spot.
constexpr std::array<float, 3> kBattleOnTurret = {D::kZuroradTurretSpot[0], D::kZuroradTurretSpot[1],
                                                  D::kZuroradTurretSpot[2] + 2.0f};
// West of the turret and above it, looking east over it at the sky where
// the first gunship circles.
constexpr const char* kBattleCam = "70,84,30,120,84,40";

// What one trace line shows of the hero and the turret.
struct BattleTraced {
    std::string line;
    unsigned hero_state = 0;
    int mobys = 0;
    bool turret = false;
    unsigned state = 0, seat = 0, gunships = 0, drones = 0;
    int health = 0;
    unsigned long long quads = 0;
};

BattleTraced battle_traced(const PlayTraceTick& t) {
    BattleTraced b{t.line};
    b.hero_state = t.state;
    const char* s = t.line.c_str();
    if (const size_t at = t.line.find(" mobys "); at != std::string::npos) std::sscanf(s + at, " mobys %d", &b.mobys);
    if (const size_t at = t.line.find(" turret st "); at != std::string::npos)
        b.turret = std::sscanf(s + at, " turret st %u seat %u hp %d quads %llu gunships %u drones %u", &b.state,
                               &b.seat, &b.health, &b.quads, &b.gunships, &b.drones) == 6;
    return b;
}

// The rows of the dumped mobys of the class.
std::vector<unsigned long long> battle_rows_of(const std::string& out, unsigned class_id) {
    std::vector<unsigned long long> rows;
    for (size_t at = out.find("dump:   moby "); at != std::string::npos; at = out.find("dump:   moby ", at + 1)) {
        unsigned long long row = 0;
        unsigned c = 0;
        if (std::sscanf(out.c_str() + at, "dump:   moby %llu class %u", &row, &c) == 2 && c == class_id)
            rows.push_back(row);
    }
    return rows;
}

struct QuelmDemoZuroradBattle : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zurorad-battle-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.zurorad_battle = true}); }

    // The run of `frames` frames with the hero at `at`, the variables `more`.
    std::string run(uint64_t frames, const std::array<float, 3>& at, const std::map<std::string, std::string>& more) {
        const ProgramRun r = traced_play_run({.data = data,
                                              .dir = dir,
                                              .hero_at = at,
                                              .script = "0-0:stick 0 0",
                                              .frames = frames,
                                              .more = {{"QZ_PLAY", "1"}},
                                              .adjust = [&](std::map<std::string, std::string>& env) {
                                                  for (const auto& [k, v] : more) env[k] = v;
                                              }});
        return r.out;
    }
    // The debug hits on the two small gunships, one a tick on each from tick
    // `from` for `count` ticks (their rows read off a dump of the level).
    std::string small_gunship_hits(uint64_t from, uint64_t count) {
        const std::string probe = run(4, kBattleOnTurret, {{"QZ_MOBY_DUMP_AT", "2"}, {"QZ_MOBY_DUMP_RADIUS", "500"}});
        const std::vector<unsigned long long> rows = battle_rows_of(probe, D::kZuroradGunshipClasses[2]);
        EXPECT_EQ(rows.size(), 2u) << probe.substr(0, 4000);
        std::string hits;
        for (const unsigned long long row : rows)
            for (uint64_t t = from; t < from + count; ++t) hits += fmt::format("{}{}@{}", hits.empty() ? "" : ",", row, t);
        return hits;
    }
};

// Placed on the turret he is seated within a few ticks, his state 0x32,
// and sits on: the turret in its seated state with its seat byte set and
// its display in the HUD list: the two dials' four quarters each, the
// health ring's 32 segments and the two reticles, and a radar mark for each
// gunship and each drone on its way (the marks of a tick's launches and
// losses drawn from the next tick). The four gunships' drones come in waves:
// each tick a drone appears the level holds a moby more, and each drone
// that reaches the turret takes 60 off its health. The small gunships, hit
// 120 times each, break apart together: the gunships fall from four to two,
// and as their parts fall away the level holds fewer mobys. Two runs trace
// alike; the digests are pinned.
TEST_F(QuelmDemoZuroradBattle, TheSeatedHeroFightsTheGunshipsAndTheirDrones) {
    constexpr uint64_t kFrames = 1200;
    constexpr uint64_t kHitsFrom = 400;
    constexpr unsigned long long kFixedItems = 2 * 4 + 32 + 2;
    const std::string hits = small_gunship_hits(kHitsFrom, 120);
    const auto traced_run = [&] { return play_trace_ticks(run(kFrames, kBattleOnTurret, {{"QZ_DEBUG_HIT", hits}})); };
    const std::vector<PlayTraceTick> ticks = traced_run();
    std::vector<BattleTraced> z;
    for (const PlayTraceTick& t : ticks) z.push_back(battle_traced(t));
    ASSERT_GT(z.size(), kFrames - 5);
    for (const BattleTraced& t : z) ASSERT_TRUE(t.turret) << t.line;
    size_t seated = 0;
    while (seated < z.size() && !(z[seated].seat == 1 && z[seated].hero_state == kBattleSeatedState)) ++seated;
    ASSERT_LT(seated, 10u) << z.front().line;
    for (size_t k = 0; k < seated; ++k) EXPECT_EQ(z[k].quads, 0u) << "no display before he sits: " << z[k].line;
    size_t marks_checked = 0;
    for (size_t k = seated + 2; k < z.size(); ++k) {
        EXPECT_EQ(z[k].hero_state, kBattleSeatedState) << z[k].line;
        EXPECT_EQ(z[k].state, 5u) << z[k].line;
        EXPECT_EQ(z[k].seat, 1u) << z[k].line;
        const BattleTraced& a = z[k - 3];
        if (a.gunships != z[k].gunships || a.drones != z[k].drones || z[k - 1].drones != a.drones ||
            z[k - 2].drones != a.drones)
            continue;
        ++marks_checked;
        EXPECT_EQ(z[k].quads, kFixedItems + z[k].gunships + z[k].drones) << z[k].line;
    }
    EXPECT_GT(marks_checked, 1000u);
    // A drone more, a moby more; a drone's strike, 60 off.
    size_t launched = 0, strikes = 0;
    for (size_t k = 1; k < z.size(); ++k) {
        if (z[k].drones > z[k - 1].drones) {
            ++launched;
            EXPECT_GT(z[k].mobys, z[k - 1].mobys) << z[k].line;
        }
        if (z[k].health != z[k - 1].health) {
            ++strikes;
            EXPECT_EQ(z[k].health, z[k - 1].health - 60) << z[k].line;
            EXPECT_LT(z[k].drones, z[k - 1].drones) << "the drone is spent: " << z[k].line;
        }
    }
    EXPECT_GE(launched, 3u) << z.back().line;
    EXPECT_GE(strikes, 1u) << z.back().line;
    EXPECT_EQ(z.front().health, 200) << z.front().line;
    // The two small gunships go in one tick, after their hits began.
    size_t broken = 0;
    while (broken < z.size() && z[broken].gunships == 4) ++broken;
    ASSERT_LT(broken + 300, z.size()) << z.back().line;
    EXPECT_GT(broken, kHitsFrom) << z[broken].line;
    EXPECT_EQ(z[broken].gunships, 2u) << z[broken].line;
    for (size_t k = broken; k < z.size(); ++k) EXPECT_EQ(z[k].gunships, 2u) << z[k].line;
    int peak = 0;
    for (size_t k = broken; k < broken + 20; ++k) peak = std::max(peak, z[k].mobys);
    EXPECT_LT(z[broken + 300].mobys + 30, peak) << "their parts fallen away: " << z[broken + 300].line;

    const std::vector<PlayTraceTick> again = traced_run();
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0xcdeb431e373091b0}, {600, 0x0b31d7fa793ba153}, {kFrames - 2, 0x5d25d495c4df18e2}});
}

// A dumped moby's state and place, by class (the first of the class).
struct BattleDumped {
    bool found = false;
    unsigned state = 0;
    std::array<float, 3> pos{};
};
BattleDumped battle_dumped(const std::string& out, unsigned class_id) {
    for (size_t at = out.find("dump:   moby "); at != std::string::npos; at = out.find("dump:   moby ", at + 1)) {
        const std::string line = out.substr(at, out.find('\n', at) - at);
        unsigned long long row = 0;
        unsigned c = 0;
        BattleDumped d;
        const size_t st = line.find(" state "), pos = line.find("pos (");
        if (std::sscanf(line.c_str(), "dump:   moby %llu class %u", &row, &c) != 2 || c != class_id ||
            st == std::string::npos || pos == std::string::npos ||
            std::sscanf(line.c_str() + st, " state %x", &d.state) != 1 ||
            std::sscanf(line.c_str() + pos, "pos (%f, %f, %f)", &d.pos[0], &d.pos[1], &d.pos[2]) != 3)
            continue;
        d.found = true;
        return d;
    }
    return {};
}

// Away from the battle, at tick 110 of the seated run: the path bomber
// waits at its spot (state 3), the grenadier has gone to find cover (state
// 1), the hover zapper has lifted off the floor to its hover and roams its
// region, and the hop gunner, with the view farther than 40 from it, still
// waits for its first tick.
TEST_F(QuelmDemoZuroradBattle, TheBomberGrenadierZapperAndHopGunnerStandAwayFromTheBattle) {
    const std::string out = run(120, kBattleOnTurret, {{"QZ_MOBY_DUMP_AT", "110"}, {"QZ_MOBY_DUMP_RADIUS", "500"}});
    const BattleDumped bomber = battle_dumped(out, D::kZuroradDroneClass);
    ASSERT_TRUE(bomber.found) << out.substr(0, 3000);
    EXPECT_EQ(bomber.state, 3u);
    EXPECT_EQ(bomber.pos, D::kZuroradBomberSpot);
    const BattleDumped grenadier = battle_dumped(out, D::kZuroradGrenadierClass);
    ASSERT_TRUE(grenadier.found);
    EXPECT_EQ(grenadier.state, 1u);
    const BattleDumped zapper = battle_dumped(out, D::kZuroradZapperClass);
    ASSERT_TRUE(zapper.found);
    EXPECT_NE(zapper.state, 0u);
    EXPECT_GT(zapper.pos[2], D::kFloorHeight + 2.0f) << "hovering";
    EXPECT_LT(std::abs(zapper.pos[0] - D::kZuroradZapperSpot[0]), 4.5f) << "in its region";
    EXPECT_LT(std::abs(zapper.pos[1] - D::kZuroradZapperSpot[1]), 4.5f) << "in its region";
    const BattleDumped gunner = battle_dumped(out, D::kZuroradHopGunnerClass);
    ASSERT_TRUE(gunner.found);
    EXPECT_EQ(gunner.state, 0u);
    EXPECT_EQ(gunner.pos, D::kZuroradHopGunnerSpot);
}

// The pixels that differ between two pictures of one size: in the lower
// band's left half (the health dial), its right half (the radar) and the
// middle (the reticles).
std::array<size_t, 3> battle_changed(const platform::PngPicture& a, const platform::PngPicture& b) {
    EXPECT_EQ(a.pixels.size(), b.pixels.size());
    EXPECT_GT(a.width, 0u);
    std::array<size_t, 3> n{};
    if (a.pixels.size() != b.pixels.size()) return n;
    for (size_t y = 0; y < a.height; ++y)
        for (size_t x = 0; x < a.width; ++x) {
            const size_t p = y * a.width + x;
            int d = 0;
            for (size_t k = 0; k < 3; ++k)
                d = std::max(d, std::abs(int(a.pixels[p * a.channels + k]) - int(b.pixels[p * b.channels + k])));
            if (d <= 24) continue;
            if (y > a.height * 7 / 10) ++n[x < a.width / 2 ? 0 : 1];
            else if (y > a.height * 3 / 10 && y < a.height * 6 / 10 && x > a.width / 3 && x < a.width * 2 / 3) ++n[2];
        }
    return n;
}

platform::PngPicture battle_picture(const fs::path& file) {
    return picture_of(file);
}

// Seen from one camera at frame 60, the seated hero's picture differs from
// the picture of the hero left at the start in the lower band's left half,
// where the health dial and its ring are drawn, in its right half, where the
// radar with its marks is, and in the middle, where the reticles are.
TEST_F(QuelmDemoZuroradBattle, ThePictureShowsTheDialsRadarAndReticlesWhileHeSits) {
    run(60, kBattleOnTurret, {{"QZ_CAM", kBattleCam}, {"QZ_SCREENSHOT", (dir / "seated.png").string()}});
    run(60, D::kHeroStart, {{"QZ_CAM", kBattleCam}, {"QZ_SCREENSHOT", (dir / "unseated.png").string()}});
    const std::array<size_t, 3> n =
        battle_changed(battle_picture(dir / "seated.png"), battle_picture(dir / "unseated.png"));
    EXPECT_GT(n[0], 4000u) << "the health dial: " << n[0] << " " << n[1] << " " << n[2];
    EXPECT_GT(n[1], 4000u) << "the radar: " << n[0] << " " << n[1] << " " << n[2];
    EXPECT_GT(n[2], 2000u) << "the reticles: " << n[0] << " " << n[1] << " " << n[2];
}

// The battle takes the place (blocks, paths, spawn ids) of the escape
// controller, the cart, the tank, the troopers, the beast, the path
// platforms, the train, the hover ship, the drifters, the pickup, the
// breakable, the ferry, the flock and the rides, and writes the level-8
// program the tank writes: each of those alone makes a folder, with the
// battle it is refused.
TEST(QuelmDemoZuroradBattleFolder, SharesItsPlaceAndItsLevelEightProgramWithNone) {
    const fs::path dir = fresh_dir("demo-zurorad-battle-refusals");
    expect_refused_beside(dir, &DemoVariant::zurorad_battle,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::zurorad_tank,
                           &DemoVariant::main_road, &DemoVariant::ravazi_troopers, &DemoVariant::zezadu_beast,
                           &DemoVariant::ravazi_path_platforms, &DemoVariant::ravazi_train,
                           &DemoVariant::ravazi_hover_ship, &DemoVariant::dedaza_drifters, &DemoVariant::dedaza_pickup,
                           &DemoVariant::zaduvo_breakables, &DemoVariant::ravazi_ferry, &DemoVariant::dedaza_flock,
                           &DemoVariant::zezadu_rides});
}

}  // namespace
}  // namespace qz::engine
