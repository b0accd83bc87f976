// The ravazi troopers in the program: quelm on the demo folder that holds
// two troopers on their paths north of the hero's start, within their sight
// of it. The level start finds their routines (and their shots') through
// the level-3 program; they turn to the hero, aim and fire volleys of
// bolts, and a bolt that reaches him costs him health. The hero placed
// just south of the west one kills it with the wrench: with no train link
// it blows up and is removed, as the respawn trace tells.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// From south of the hero's start and above it, looking north over him at
// the troopers: they are seen, and a trooper acts only while seen.
constexpr const char* kRavaziCam = "56,34,30,56,60,20";

struct QuelmDemoRavaziTroopers : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-ravazi-troopers-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    void SetUp() override { write_demo_folder(data, {.ravazi_troopers = true}); }

    struct Run {
        std::string out;
        std::vector<PlayTraceTick> ticks;
    };
    // The traced run of `frames` frames with the respawn trace on and
    // `extra` in the environment.
    Run run(uint64_t frames, const std::map<std::string, std::string>& extra) {
        std::map<std::string, std::string> more = {{"QZ_PLAY", "1"}, {"QZ_TRACE_RESPAWN", "1"}, {"QZ_CAM", kRavaziCam}};
        for (const auto& [k, v] : extra) more[k] = v;
        TracedPlayRun r = traced_play_whole({.data = data, .dir = dir, .frames = frames, .more = more});
        return {std::move(r.run.out), std::move(r.ticks)};
    }
};

// The hero's health on a trace line ("| hp N"), -1 when the line shows none.
int32_t ravazi_hero_health(const PlayTraceTick& t) {
    int32_t hp = -1;
    return scan_after(t.line, "| hp ", "%d", &hp) ? hp : -1;
}

// The dumped mobys of class `class_id`: their places.
std::vector<std::array<float, 3>> ravazi_dumped(const std::string& out, uint16_t class_id) {
    std::vector<std::array<float, 3>> found;
    const std::string key = fmt::format("class {:5} ", class_id);
    for (size_t at = out.find(key, out.find("dump: tick ")); at != std::string::npos; at = out.find(key, at + 1)) {
        std::array<float, 3> p{};
        const size_t pos = out.find("pos (", at);
        if (pos != std::string::npos && std::sscanf(out.c_str() + pos, "pos (%f, %f, %f)", &p[0], &p[1], &p[2]) == 3)
            found.push_back(p);
    }
    return found;
}

float ravazi_flat_distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

// The respawn trace's lines, in order.
std::vector<std::string> ravazi_respawn_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("respawn trace: ")) lines.push_back(line);
    return lines;
}

// The hero standing at his start, ten units from each trooper (beyond
// their strike's reach): both turn to him, aim and fire; at tick 145 their
// bolts are on their way, between them and him and above the floor, the
// first at him. He is unhurt until it reaches him in the next tick, then
// each volley that hits costs him health, and he is never healed. Nobody
// is killed, so the respawn trace stays silent. Two runs trace alike; the
// digests are pinned.
TEST_F(QuelmDemoRavaziTroopers, TheirVolleysHitTheHeroAndCostHimHealth) {
    constexpr uint64_t kFrames = 400;
    const std::map<std::string, std::string> env = {{"QZ_MOBY_DUMP_AT", "145"}, {"QZ_MOBY_DUMP_RADIUS", "100"}};
    const Run first = run(kFrames, env);
    ASSERT_GE(first.ticks.size(), kFrames - 1);
    const std::vector<std::array<float, 3>> troopers = ravazi_dumped(first.out, D::kRavaziTrooperClass);
    ASSERT_EQ(troopers.size(), 2u) << "both troopers run";
    for (size_t k = 0; k < troopers.size(); ++k) EXPECT_EQ(troopers[k], D::kRavaziTrooperSpots[k]) << "at their spots";
    const std::vector<std::array<float, 3>> bolts = ravazi_dumped(first.out, D::kRavaziTrooperShotClass);
    ASSERT_GE(bolts.size(), 4u) << "volleys in flight";
    for (const auto& b : bolts) {
        EXPECT_LE(ravazi_flat_distance(b, D::kHeroStart), 10.0f) << "from a trooper toward the hero";
        EXPECT_GT(b[1], D::kHeroStart[1]) << "short of him yet";
        EXPECT_GT(b[2], D::kFloorHeight + 0.5f) << "clear of the floor";
    }

    const int32_t health = ravazi_hero_health(first.ticks[0]);
    ASSERT_GT(health, 0) << first.ticks[0].line;
    size_t hit = 0;
    while (hit < first.ticks.size() && ravazi_hero_health(first.ticks[hit]) == health) ++hit;
    ASSERT_LT(hit, first.ticks.size()) << "never hit: " << first.ticks.back().line;
    EXPECT_EQ(hit, 146u) << "the first bolt reaches him: " << first.ticks[hit].line;
    float nearest = 1e9f;
    for (const auto& b : bolts) nearest = std::min(nearest, ravazi_flat_distance(b, first.ticks[hit - 1].pos));
    EXPECT_LT(nearest, 1.0f) << "the tick before, a bolt at him";
    EXPECT_EQ(ravazi_hero_health(first.ticks[hit]), health - 1) << first.ticks[hit].line;
    for (size_t k = 1; k < first.ticks.size(); ++k) {
        EXPECT_LE(ravazi_hero_health(first.ticks[k]), ravazi_hero_health(first.ticks[k - 1])) << first.ticks[k].line;
        for (const auto& spot : D::kRavaziTrooperSpots)
            EXPECT_GT(ravazi_flat_distance(first.ticks[k].pos, spot), 3.5f)
                << "beyond a strike: " << first.ticks[k].line;
    }
    EXPECT_EQ(ravazi_hero_health(first.ticks.back()), health - 4) << "four volleys hit: " << first.ticks.back().line;
    EXPECT_TRUE(ravazi_respawn_lines(first.out).empty());

    const Run again = run(kFrames, env);
    ASSERT_EQ(first.ticks.size(), again.ticks.size());
    for (size_t k = 0; k < first.ticks.size(); ++k) EXPECT_EQ(first.ticks[k].line, again.ticks[k].line);
    expect_pinned_digests(first.ticks,
                          {{0, 0xba7acc5823e88595}, {200, 0x479a993cf22f8107}, {kFrames - 2, 0x10e2dda23c7dc2f1}});
}

// The hero placed just south of the west trooper, facing it, swings the
// wrench again and again: the trooper, with no train link, dies, blows up
// and is removed in the same tick, the respawn trace printing both lines
// with its slot, spawn id and mission and the hero's place; the east
// trooper runs on.
TEST_F(QuelmDemoRavaziTroopers, AStruckTrooperWithoutATrainLinkBlowsUpAndIsRemoved) {
    const auto& at = D::kRavaziTrooperStrikeAt;
    const Run r = run(300, {{"QZ_HERO_AT", fmt::format("{},{},{},1.5708", at[0], at[1], at[2])},
                            {"QZ_PLAY_SCRIPT", "40:press square, 80:press square, 120:press square, "
                                               "160:press square, 200:press square"},
                            {"QZ_MOBY_DUMP_AT", "290"},
                            {"QZ_MOBY_DUMP_RADIUS", "100"}});
    const std::vector<std::string> lines = ravazi_respawn_lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 3000));
    EXPECT_EQ(lines[0], "respawn trace: tick 242: trooper 574 moby 32 (spawn id 89, mission 0, train link -1) blew up "
                        "at (46.0, 63.0, 21.1) in state 0xd, death bits 0x0; Brannik at [47.56956, 61.82524, 20.0]");
    EXPECT_EQ(lines[1], "respawn trace: tick 242: trooper 574 moby 32 (spawn id 89, mission 0, train link -1) deleted "
                        "(blown up without a train link) at [45.97602, 62.994938, 21.067093, 49.0] in state 0xd");
    const std::vector<std::array<float, 3>> left = ravazi_dumped(r.out, D::kRavaziTrooperClass);
    ASSERT_EQ(left.size(), 1u) << "one trooper removed";
    EXPECT_EQ(ravazi_flat_distance(left[0], D::kRavaziTrooperSpots[1]), 0.0f) << "the east one at its spot";
}

}  // namespace
}  // namespace qz::engine
