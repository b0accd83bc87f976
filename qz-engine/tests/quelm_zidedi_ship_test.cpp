// Level 13's combat ship and boss ship in the program: quelm on level 13 of
// the demo folder, which holds the ship east of the hero's start, the boss
// hidden above the floor at the start of its intro lap and its eight escort
// fighters. The level start finds the three routines in the level's
// program. The hero walks up to the ship and presses Triangle: the screen
// fades out, he is taken aboard (his state 0x32) and the boss shows itself
// and sets off on its lap; without Triangle he stays on foot and the boss
// stays hidden. Scripted hits take the boss through its phases, its shield
// holding while its escorts live, to its flag event and its scene's end
// (the trace's boss and flow segments); a picture from above shows its
// beam reaching the ship.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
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
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// The walk east to the ship (the stick forward for 41 ticks, which leaves
// the hero within 2 of it) and, with `triangle`, Triangle pressed at tick 60.
std::string zidedi_walk_script(bool triangle) {
    return triangle ? "0-40:stick 0 -127, 60-61:press triangle" : "0-40:stick 0 -127";
}
constexpr uint64_t kZidediPress = 60;

struct QuelmDemoZidediShip : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zidedi-ship-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.zidedi_ship = true}); }

    // A traced run on level 13 from the hero's start with the pad script
    // and the variables `more`.
    ProgramRun run(uint64_t frames, const std::string& script, const std::map<std::string, std::string>& more) {
        return traced_play_run(
            {.data = data, .dir = dir, .level = 13, .script = script, .frames = frames, .more = more});
    }
    // The same with the mobys dumped at tick `dump`.
    ProgramRun run_dumped(uint64_t frames, const std::string& script, uint64_t dump) {
        return run(frames, script, {{"QZ_MOBY_DUMP_AT", std::to_string(dump)}, {"QZ_MOBY_DUMP_RADIUS", "500"}});
    }
};

// A moby of the class as a dump of the level shows it.
struct ZidediDumped {
    unsigned long long row = 0;
    unsigned state = 0, mode = 0;
};
std::optional<ZidediDumped> zidedi_dumped(const std::string& out, unsigned class_id) {
    for (size_t at = out.find("dump:   moby "); at != std::string::npos; at = out.find("dump:   moby ", at + 1)) {
        ZidediDumped d;
        unsigned c = 0;
        if (std::sscanf(out.c_str() + at, "dump:   moby %llu class %u state %x mode %x", &d.row, &c, &d.state,
                        &d.mode) == 4 &&
            c == class_id)
            return d;
    }
    return std::nullopt;
}

// The screen's fade level on a trace line.
float zidedi_fade(const PlayTraceTick& t) {
    float f = -1.0f;
    scan_after(t.line, "| fade ", "%f", &f);
    return f;
}

// The boss segment of a trace line; none while no boss runs.
struct ZidediBossTick {
    PlayTraceTick t;
    bool shown = false;
    unsigned state = 0, phase = 0, escorts = 0;
    float health = 0;
    unsigned long long flags = 0, ends = 0;
};
std::vector<ZidediBossTick> zidedi_boss_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<ZidediBossTick>(ticks, [](const std::string& line, ZidediBossTick& b) {
        b.shown = scan_after(line, " boss st ", "%u phase %u hp %f escorts %u", &b.state, &b.phase, &b.health, &b.escorts);
        scan_after(line, " flow24 ", "%llu flow25 %llu", &b.flags, &b.ends);
    });
}

// Boarded, the ship climbs, levels off and circles west of the start (clear
// of the floor's walls and of the pool).
std::string zidedi_fight_script() {
    return zidedi_walk_script(true) + ", 85-140:stick 0 127, 141-196:stick 0 -127, 197-1300:stick -127 0";
}
// Hits of 1 on the boss (row `boss`) every 4 ticks from tick 420 to 556 and
// (with `last`) from 900 on; one on each fighter (the rows after it) from
// tick 600 with `escorts`.
std::string zidedi_fight_hits(unsigned long long boss, bool escorts = true, bool last = true) {
    std::string h;
    const auto hit = [&h](unsigned long long row, uint64_t t) { h += fmt::format("{}{}@{}", h.empty() ? "" : ",", row, t); };
    for (uint64_t t = 420; t < 560; t += 4) hit(boss, t);
    for (uint64_t k = 0; escorts && k < D::kZidediEscorts; ++k) hit(boss + 1 + k, 600 + k);
    for (uint64_t t = 900; last && t < 1100; t += 4) hit(boss, t);
    return h;
}

// Walked up to the ship, the hero presses Triangle at tick 60: the fade
// climbs from the next tick on, and once the screen is black (15 steps of
// 1/15) he is aboard, his state 0x32 from then on, carried off with the
// ship; the boss, hidden (flags 0x41) and waiting until then, is shown and
// flies its intro lap. Without Triangle the hero stays on foot beside the
// ship and the boss stays hidden in its wait. Two runs trace alike; the
// digests are pinned.
TEST_F(QuelmDemoZidediShip, TriangleBesideTheShipBoardsItAndWakesTheBoss) {
    constexpr uint64_t kFrames = 121, kDump = 110;
    const ProgramRun boarded = run_dumped(kFrames, zidedi_walk_script(true), kDump);
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(boarded.out);
    ASSERT_GE(ticks.size(), kFrames - 1);
    EXPECT_GT(ticks[kZidediPress].pos[0], D::kHeroStart[0] + 2.0f) << "walked east: " << ticks[kZidediPress].line;
    size_t aboard = 0;
    while (aboard < ticks.size() && ticks[aboard].state != D::kZidediShipMountedState) ++aboard;
    ASSERT_LT(aboard, ticks.size()) << ticks.back().line;
    EXPECT_GE(aboard, kZidediPress + 14) << "not before the fade: " << ticks[aboard].line;
    EXPECT_LE(aboard, kZidediPress + 17) << ticks[aboard].line;
    for (size_t k = 0; k <= kZidediPress; ++k) EXPECT_EQ(zidedi_fade(ticks[k]), 0.0f) << ticks[k].line;
    for (size_t k = kZidediPress + 2; k + 1 < aboard; ++k)
        EXPECT_GT(zidedi_fade(ticks[k + 1]), zidedi_fade(ticks[k])) << "the fade climbs: " << ticks[k + 1].line;
    for (size_t k = aboard; k < ticks.size(); ++k) EXPECT_EQ(ticks[k].state, D::kZidediShipMountedState) << ticks[k].line;
    EXPECT_GT(ticks.back().pos[2], D::kFloorHeight + 2.0f) << "carried off with the ship: " << ticks.back().line;
    const std::optional<ZidediDumped> ship = zidedi_dumped(boarded.out, D::kZidediShipClass);
    const std::optional<ZidediDumped> boss = zidedi_dumped(boarded.out, D::kZidediBossClass);
    ASSERT_TRUE(ship && boss) << boarded.out.substr(0, 4000);
    EXPECT_EQ(ship->state, 4u) << "flying";
    EXPECT_GE(boss->state, 2u) << "awake";
    EXPECT_EQ(boss->mode & 0x41u, 0u) << "shown";

    const ProgramRun walked = run_dumped(kFrames, zidedi_walk_script(false), kDump);
    const std::vector<PlayTraceTick> on_foot = play_trace_ticks(walked.out);
    ASSERT_GE(on_foot.size(), kFrames - 1);
    for (const PlayTraceTick& t : on_foot) EXPECT_NE(t.state, D::kZidediShipMountedState) << t.line;
    const std::optional<ZidediDumped> parked = zidedi_dumped(walked.out, D::kZidediShipClass);
    const std::optional<ZidediDumped> hidden = zidedi_dumped(walked.out, D::kZidediBossClass);
    ASSERT_TRUE(parked && hidden) << walked.out.substr(0, 4000);
    EXPECT_EQ(parked->state, 1u) << "parked";
    EXPECT_EQ(hidden->state, 1u) << "waiting";
    EXPECT_EQ(hidden->mode & 0x41u, 0x41u) << "hidden";

    const std::vector<PlayTraceTick> again = play_trace_ticks(run_dumped(kFrames, zidedi_walk_script(true), kDump).out);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0xe10f01ff55917a60}, {60, 0xff74c65da4231e58}, {kFrames - 2, 0xb9822e0b6c773938}});
}

// Hit again and again after its intro lap, the boss loses health and steps
// through its phases, never back; from phase 4 on its health holds while
// any escort lives, for all the hits on it; once the eight fighters are
// shot down (one hit each) it goes on to phase 5, and the hits after tick
// 900 take it to its end: the killing hit asks for the flag event (flow
// request 24) on the tick its health reaches 0, and 180 ticks of its fall
// later it is gone with the scene's end (request 25), the hero still
// aboard. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoZidediShip, ScriptedHitsTakeTheBossThroughItsPhasesToItsEnd) {
    constexpr uint64_t kFrames = 1200;
    const std::optional<ZidediDumped> boss_row =
        zidedi_dumped(run_dumped(4, zidedi_walk_script(true), 2).out, D::kZidediBossClass);
    ASSERT_TRUE(boss_row);
    const std::string hits = zidedi_fight_hits(boss_row->row);
    const std::vector<PlayTraceTick> ticks =
        play_trace_ticks(run(kFrames, zidedi_fight_script(), {{"QZ_DEBUG_HIT", hits}}).out);
    ASSERT_GE(ticks.size(), kFrames - 1);
    const std::vector<ZidediBossTick> boss = zidedi_boss_ticks(ticks);
    std::optional<size_t> shield, free, killed, flagged, ended;
    for (size_t k = 1; k < boss.size(); ++k) {
        const ZidediBossTick& b = boss[k];
        const ZidediBossTick& a = boss[k - 1];
        if (b.shown && a.shown) {
            EXPECT_LE(b.health, a.health) << b.t.line;
            EXPECT_GE(b.phase, a.phase) << b.t.line;
        }
        if (b.shown && b.phase == 4 && !shield) shield = k;
        if (b.shown && b.phase == 5 && !free) free = k;
        if (b.shown && b.health == 0.0f && !killed) killed = k;
        if (b.flags != 0 && !flagged) flagged = k;
        if (b.ends != 0 && !ended) ended = k;
        if (k > 80) {
            EXPECT_EQ(b.t.state, D::kZidediShipMountedState) << "aboard: " << b.t.line;
        }
    }
    ASSERT_TRUE(shield && free && killed && flagged && ended) << ticks.back().line;
    EXPECT_LT(*shield, 600u);
    for (size_t k = *shield; k < *free; ++k) {
        EXPECT_EQ(boss[k].health, boss[*shield].health) << "shielded: " << boss[k].t.line;
        if (boss[k].escorts != 0) {
            EXPECT_EQ(boss[k].phase, 4u) << boss[k].t.line;
        }
    }
    EXPECT_EQ(boss[*free - 1].escorts, 0u) << boss[*free - 1].t.line;
    EXPECT_GT(*free, 600u);
    EXPECT_EQ(*flagged, *killed) << boss[*killed].t.line;
    EXPECT_GT(*killed, 900u);
    EXPECT_GE(*ended, *flagged + 180) << boss[*ended].t.line;
    EXPECT_LE(*ended, *flagged + 200) << boss[*ended].t.line;
    EXPECT_FALSE(boss[*ended].shown) << "gone: " << boss[*ended].t.line;
    EXPECT_EQ(boss.back().flags, 1u);
    EXPECT_EQ(boss.back().ends, 1u);

    const std::vector<PlayTraceTick> again =
        play_trace_ticks(run(kFrames, zidedi_fight_script(), {{"QZ_DEBUG_HIT", hits}}).out);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0xe10f01ff55917a60}, {600, 0xe3bf35727271914f}, {*ended, 0x795625ec1fd4a40f},
                                  {kFrames - 2, 0xf403f2d4ff26dcca}});
}

// The quads the unit effect hooks drew on a trace line (0 for none).
unsigned long long zidedi_fx_quads(const PlayTraceTick& t) {
    unsigned long long q = 0;
    scan_after(t.line, " unit fx quads ", "%llu", &q);
    return q;
}

platform::PngPicture zidedi_picture(const fs::path& file) {
    auto picture = platform::read_png(file);
    EXPECT_TRUE(picture.ok()) << file;
    return picture.ok() ? std::move(picture).value() : platform::PngPicture{};
}

// The pixels of the upper left quarter where `a` is brighter than `b` by
// more than 24 in both red and green (the beam's yellow added on the sky).
size_t zidedi_brighter(const platform::PngPicture& a, const platform::PngPicture& b) {
    size_t n = 0;
    if (a.width != b.width || a.height != b.height || a.pixels.empty() || b.pixels.empty()) return n;
    for (size_t y = 0; y < a.height / 2; ++y)
        for (size_t x = 0; x < a.width / 2; ++x) {
            const size_t p = y * a.width + x;
            const int dr = int(a.pixels[p * a.channels]) - int(b.pixels[p * b.channels]);
            const int dg = int(a.pixels[p * a.channels + 1]) - int(b.pixels[p * b.channels + 1]);
            if (dr > 24 && dg > 24) ++n;
        }
    return n;
}

// Seen from above (a camera over the level looking down), the boss of phase
// 5 (its escorts shot down) beams the circling ship: at tick 940 its beam
// reaches him, drawn as 80 and more quads of its FX texture, a yellow ribbon
// across the sky of the picture's upper left quarter; the boss left in
// phase 4 (its escorts alive) draws no beam, and that quarter of its
// picture has no such ribbon.
TEST_F(QuelmDemoZidediShip, ThePictureShowsTheBossBeamingTheShip) {
    constexpr uint64_t kFrames = 940;
    const std::optional<ZidediDumped> boss_row =
        zidedi_dumped(run_dumped(4, zidedi_walk_script(true), 2).out, D::kZidediBossClass);
    ASSERT_TRUE(boss_row);
    const auto shot = [&](bool escorts, const fs::path& file) {
        return play_trace_ticks(run(kFrames, zidedi_fight_script(),
                                    {{"QZ_DEBUG_HIT", zidedi_fight_hits(boss_row->row, escorts, false)},
                                     {"QZ_CAM", "56,76,130,56,76.1,0"},
                                     {"QZ_SCREENSHOT", file.string()}})
                                    .out);
    };
    const std::vector<PlayTraceTick> beaming = shot(true, dir / "beam.png");
    const std::vector<PlayTraceTick> shielded = shot(false, dir / "shield.png");
    ASSERT_GE(beaming.size(), kFrames - 1);
    ASSERT_GE(shielded.size(), kFrames - 1);
    const ZidediBossTick b = zidedi_boss_ticks({beaming.back()}).front();
    EXPECT_TRUE(b.shown && b.state == 5 && b.phase == 5) << b.t.line;
    EXPECT_GE(zidedi_fx_quads(beaming.back()), 80u) << beaming.back().line;
    const ZidediBossTick s = zidedi_boss_ticks({shielded.back()}).front();
    EXPECT_TRUE(s.shown && s.phase == 4) << s.t.line;
    EXPECT_EQ(zidedi_fx_quads(shielded.back()), 0u) << shielded.back().line;
    const platform::PngPicture beam = zidedi_picture(dir / "beam.png");
    const platform::PngPicture shield = zidedi_picture(dir / "shield.png");
    EXPECT_GT(zidedi_brighter(beam, shield), 300u);
    EXPECT_LT(zidedi_brighter(shield, beam), 30u);
}

// In two regions of a picture, the pixels of the ship HUD's colours: [0]
// in the left sixth, from a tenth of the height to two thirds, the green
// of the missile icons (green over blue by more than 30, on the blue sky);
// [1] in the lower right (the right third, the lower two fifths), the
// white of the radar's square.
std::array<size_t, 2> zidedi_hud_pixels(const platform::PngPicture& a) {
    std::array<size_t, 2> n{};
    for (size_t y = 0; y < a.height; ++y)
        for (size_t x = 0; x < a.width; ++x) {
            const size_t p = (y * a.width + x) * a.channels;
            const int r = a.pixels[p], g = a.pixels[p + 1], b = a.pixels[p + 2];
            if (x < a.width / 6 && y > a.height / 10 && y < a.height * 2 / 3 && g > b + 30) ++n[0];
            if (x > a.width * 2 / 3 && y > a.height * 3 / 5 && std::min({r, g, b}) > 230) ++n[1];
        }
    return n;
}

// Aboard the flying ship (tick 150, a fixed camera on the sky) the combat
// ship's HUD hook draws its items: the column of missile icons down the
// left and the radar's white square in the lower right; the hero left on
// foot (no Triangle) has neither, the same camera on the same sky.
TEST_F(QuelmDemoZidediShip, ThePictureShowsTheShipHudAboard) {
    constexpr uint64_t kFrames = 150;
    const std::map<std::string, std::string> cam = {{"QZ_CAM", "40,40,22,30,30,40"}};
    auto shot = [&](bool triangle, const fs::path& file) {
        std::map<std::string, std::string> env = cam;
        env.emplace("QZ_SCREENSHOT", file.string());
        return play_trace_ticks(run(kFrames, zidedi_walk_script(triangle), env).out);
    };
    const std::vector<PlayTraceTick> aboard = shot(true, dir / "aboard.png");
    const std::vector<PlayTraceTick> on_foot = shot(false, dir / "on_foot.png");
    ASSERT_GE(aboard.size(), kFrames - 1);
    ASSERT_GE(on_foot.size(), kFrames - 1);
    EXPECT_EQ(aboard.back().state, D::kZidediShipMountedState) << aboard.back().line;
    EXPECT_NE(on_foot.back().state, D::kZidediShipMountedState) << on_foot.back().line;
    const std::array<size_t, 2> hud = zidedi_hud_pixels(zidedi_picture(dir / "aboard.png"));
    const std::array<size_t, 2> none = zidedi_hud_pixels(zidedi_picture(dir / "on_foot.png"));
    EXPECT_GT(hud[0], 400u) << "the missile icons: " << hud[0] << " against " << none[0];
    EXPECT_GT(hud[1], 3000u) << "the radar: " << hud[1] << " against " << none[1];
    EXPECT_LT(none[0], 20u);
    EXPECT_LT(none[1], 20u);
}

// The ship, the boss and the fighters take the place (blocks, spawn ids)
// of the escape controller and the other units there, and level 13 whole:
// with each of those they are refused, and so is a second level.
TEST(QuelmDemoZidediShipFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-zidedi-ship-refusals");
    expect_refused_beside(dir, &DemoVariant::zidedi_ship,
                          {&DemoVariant::escape, &DemoVariant::rerer_turret, &DemoVariant::dadurude_thrower,
                           &DemoVariant::zaduvo_raft});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .zidedi_ship = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
