// The level-14 rail bots' arc in the program: quelm on level 14 of the demo
// folder, which holds a grind rail in one of the level's grind places, three
// rail bots asleep on it, the arc manager, a fly-by camera over the rail and
// a race camera on it. The hero, given the grind boots, starts on the rail
// and grinds east; the fly-by takes the view, wakes the bots and, at its
// end, puts them on his rail behind him; the race camera then orders their
// attack, and they sweep the rail ahead of him with their arcs.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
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

// The rail bots as a trace line shows them.
struct RailBotsTraced {
    bool present = false;
    std::array<uint32_t, 3> states{}, modes{};
    std::array<std::array<float, 3>, 3> places{};
    uint32_t arcs = 0, camera = 0;
};

RailBotsTraced rail_bots_of(const PlayTraceTick& t) {
    RailBotsTraced r;
    const size_t at = t.line.find(" railbots st ");
    if (at == std::string::npos) return r;
    auto& p = r.places;
    r.present = std::sscanf(t.line.c_str() + at,
                            " railbots st %u %u %u mode %u %u %u at [%f, %f, %f] [%f, %f, %f] [%f, %f, %f] arcs %u cam %u",
                            &r.states[0], &r.states[1], &r.states[2], &r.modes[0], &r.modes[1], &r.modes[2], &p[0][0],
                            &p[0][1], &p[0][2], &p[1][0], &p[1][1], &p[1][2], &p[2][0], &p[2][1], &p[2][2], &r.arcs,
                            &r.camera) == 17;
    return r;
}

unsigned long long rail_bot_fx_quads_of(const PlayTraceTick& t) {
    unsigned long long quads = 0;
    if (const size_t at = t.line.find(" unit fx quads "); at != std::string::npos)
        std::sscanf(t.line.c_str() + at, " unit fx quads %llu", &quads);
    return quads;
}

// The three bots' two glows each.
constexpr unsigned long long kRailBotGlowQuads = 2ull * D::kVoruzizRailBots;
// An arc's lists: the core and halo glows at both ends, then the core and
// halo ribbons of its two strands.
constexpr unsigned long long kRailBotArcQuads = 76;
constexpr uint64_t kRailBotsFrames = 400;
// A tick at which two of the bots fire, and a camera beside the rail there,
// south of it, looking north across the bots and the hero.
constexpr uint64_t kRailBotsCaptureFrame = 240;
constexpr const char* kRailBotsCam = "195,247,54,195,265,51";

struct QuelmVoruzizRailBotsArc : GivenItemTest {
    QuelmVoruzizRailBotsArc() : GivenItemTest("demo-voruziz-rail-bots-arc-", {.voruziz_rail_bots = true}) {}

    // The hero given the grind boots (item 29) at his start on the rail, the
    // stick at rest, on level 14 of `folder`.
    TracedRun run(const fs::path& folder, uint64_t frames, const std::map<std::string, std::string>& extra = {}) {
        TracedRun r = run_traced(folder, dir, frames, "0-0:stick 0 0", [&](std::map<std::string, std::string>& env) {
            env["QZ_LEVEL"] = "14";
            const auto& h = D::kVoruzizBotHeroStart;
            env["QZ_HERO_AT"] = fmt::format("{},{},{}", h[0], h[1], h[2]);
            env["QZ_GIVE_ITEMS"] = "29";
            for (const auto& [k, v] : extra) env[k] = v;
        });
        EXPECT_EQ(r.run.status, 0) << r.run.err;
        return r;
    }
};

// The hero grinds east along the rail from his start. The fly-by takes the
// view while he grinds in its cuboid and wakes the sleeping bots (their
// delay, emergence and slide onto the rail); at its end they are put behind
// him on his rail and the race camera follows; from then on every bot chases
// him, behind him and gaining ground as he does, and each is ordered to
// attack: it aims and fires, holding an arc slot, and the arcs' draw lists
// (76 quads an arc beside the bots' glows) are queued. Two runs trace alike;
// the digests are pinned.
TEST_F(QuelmVoruzizRailBotsArc, TheFlybyWakesTheBotsAndTheRaceCameraSetsThemChasingAndFiring) {
    const std::vector<PlayTraceTick> ticks = run(data, kRailBotsFrames).ticks;
    ASSERT_GE(ticks.size(), kRailBotsFrames - 1);
    size_t grinding = 0;
    for (const PlayTraceTick& t : ticks) grinding += t.state == 0x28u;
    EXPECT_GT(grinding, ticks.size() - 5) << ticks.back().line;
    EXPECT_GT(ticks.back().pos[0], D::kVoruzizBotHeroStart[0] + 60.0f) << ticks.back().line;

    const RailBotsTraced first = rail_bots_of(ticks.front());
    ASSERT_TRUE(first.present) << ticks.front().line;
    EXPECT_EQ(first.states, (std::array<uint32_t, 3>{1, 1, 1})) << ticks.front().line;
    EXPECT_EQ(first.camera, 20u) << ticks.front().line;

    size_t flown = 0, race = 0;
    while (flown < ticks.size() && rail_bots_of(ticks[flown]).camera == 20) ++flown;
    while (race < ticks.size() && rail_bots_of(ticks[race]).camera != 21) ++race;
    ASSERT_LT(race, ticks.size() / 2) << ticks.back().line;
    EXPECT_GT(flown, size_t(D::kVoruzizBotFlybyTicks) - 5);
    EXPECT_LE(flown, race);
    EXPECT_LT(race, flown + 4) << "the race camera follows the fly-by";
    bool woke = false;
    for (size_t k = 0; k < flown; ++k) {
        const RailBotsTraced b = rail_bots_of(ticks[k]);
        ASSERT_TRUE(b.present) << ticks[k].line;
        EXPECT_EQ(b.camera, 20u) << ticks[k].line;
        for (const uint32_t s : b.states) {
            EXPECT_LT(s, 6u) << "no chase before the race camera: " << ticks[k].line;
            woke = woke || (s >= 2 && s <= 5);
        }
    }
    EXPECT_TRUE(woke) << "the fly-by wakes them";

    std::array<bool, 3> fired{};
    std::array<float, 3> last_x{};
    size_t drawn = 0;
    uint32_t most_arcs = 0;
    for (size_t k = race + 2; k < ticks.size(); ++k) {
        const RailBotsTraced b = rail_bots_of(ticks[k]);
        ASSERT_TRUE(b.present) << ticks[k].line;
        EXPECT_EQ(b.camera, 21u) << ticks[k].line;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(b.states[i], 6u) << ticks[k].line;
            const float behind = ticks[k].pos[0] - b.places[i][0];
            EXPECT_GT(behind, 3.0f) << ticks[k].line;
            EXPECT_LT(behind, 15.0f) << ticks[k].line;
            EXPECT_NEAR(b.places[i][1], D::kVoruzizBotRail[1], 0.01f) << "on the rail: " << ticks[k].line;
            if (k > race + 20) {
                EXPECT_GT(b.places[i][0], last_x[i]) << "gaining ground: " << ticks[k].line;
            }
            last_x[i] = b.places[i][0];
            fired[i] = fired[i] || b.modes[i] == 3;
        }
        most_arcs = std::max(most_arcs, b.arcs);
        const unsigned long long quads = rail_bot_fx_quads_of(ticks[k]);
        EXPECT_GE(quads, kRailBotGlowQuads) << ticks[k].line;
        EXPECT_EQ((quads - kRailBotGlowQuads) % kRailBotArcQuads, 0u) << "whole arcs: " << ticks[k].line;
        EXPECT_LE(quads, kRailBotGlowQuads + 2 * kRailBotArcQuads) << ticks[k].line;
        if (b.arcs > 0 && quads > kRailBotGlowQuads) ++drawn;
    }
    EXPECT_EQ(fired, (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(most_arcs, 2u);
    EXPECT_GT(drawn, 100u) << "the arcs' lists queued while they burn";

    const std::vector<PlayTraceTick> again = run(data, kRailBotsFrames).ticks;
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x283a21c7f6781520},
                                  {60, 0xb1441226183c3763},
                                  {120, 0x96d60209702fd7c1},
                                  {180, 0x7969a4512eb5f507},
                                  {240, 0xec83db6a80d7cfda},
                                  {300, 0xe905dc81b7e9d8da},
                                  {360, 0xc4848104aba435d7},
                                  {kRailBotsFrames - 2, 0x41911c75473f0b5e}});
}

// With the race camera naming no event mobys the bots still chase him, as
// far behind, but are never ordered to attack: no mode, no arc, no quads
// beside their glows.
TEST_F(QuelmVoruzizRailBotsArc, WithoutEventMobysTheBotsChaseButNeverFire) {
    const fs::path calm = dir / "calm";
    write_demo_folder(calm, {.voruziz_rail_bots = true, .voruziz_rail_bots_calm = true});
    const std::vector<PlayTraceTick> ticks = run(calm, kRailBotsFrames).ticks;
    ASSERT_GE(ticks.size(), kRailBotsFrames - 1);
    size_t chasing = 0;
    for (const PlayTraceTick& t : ticks) {
        const RailBotsTraced b = rail_bots_of(t);
        ASSERT_TRUE(b.present) << t.line;
        EXPECT_EQ(b.modes, (std::array<uint32_t, 3>{0, 0, 0})) << t.line;
        EXPECT_EQ(b.arcs, 0u) << t.line;
        EXPECT_LE(rail_bot_fx_quads_of(t), kRailBotGlowQuads) << t.line;
        chasing += b.states == std::array<uint32_t, 3>{6, 6, 6} && b.camera == 21;
    }
    EXPECT_GT(chasing, ticks.size() / 2);
}

// A picture from beside the rail at a tick when two bots fire, against the
// same frame of the calm folder: the arcs add light to a good part of it.
TEST_F(QuelmVoruzizRailBotsArc, TheCaptureShowsTheArcsLight) {
    const auto capture = [&](const fs::path& folder, const std::string& name) {
        const fs::path shot = dir / name;
        run(folder, kRailBotsCaptureFrame, {{"QZ_CAM", kRailBotsCam}, {"QZ_SCREENSHOT", shot.string()}});
        auto picture = platform::read_png(shot);
        EXPECT_TRUE(picture.ok()) << name;
        return picture.ok() ? std::move(picture).value() : platform::PngPicture{};
    };
    const platform::PngPicture with = capture(data, "arcs.png");
    const fs::path calm = dir / "calm";
    write_demo_folder(calm, {.voruziz_rail_bots = true, .voruziz_rail_bots_calm = true});
    const platform::PngPicture without = capture(calm, "calm.png");
    ASSERT_EQ(with.width, without.width);
    ASSERT_EQ(with.height, without.height);
    ASSERT_GT(with.width, 0u);
    ASSERT_EQ(with.pixels.size(), without.pixels.size());
    const auto [changed, brighter] = light_change(with, without);
    EXPECT_GT(changed, 3000u) << "the arcs";
    EXPECT_GT(brighter, changed / 2) << "the arcs add light: " << brighter << " of " << changed;
}

// The rail bots take the escape controller's place and level 14 whole: with
// each variant that takes that place, or that writes a level-14 program, the
// folder is refused, and so is a second level; the calm camera needs the
// bots.
TEST(QuelmVoruzizRailBotsFolder, SharesItsPlaceAndItsLevelFourteenWithNone) {
    const fs::path dir = fresh_dir("demo-voruziz-rail-bots-refusals");
    expect_refused_beside(dir, &DemoVariant::voruziz_rail_bots,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::rerer_turret,
                           &DemoVariant::zurorad_tank, &DemoVariant::dadurude_thrower, &DemoVariant::grind_rail});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .voruziz_rail_bots = true}), std::logic_error);
    EXPECT_THROW(write_demo_folder(dir / "liquid", {.sea = DemoSeaKind::kHalfBlendedLiquid, .voruziz_rail_bots = true}),
                 std::logic_error);
    EXPECT_THROW(write_demo_folder(dir / "calm", {.voruziz_rail_bots_calm = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
