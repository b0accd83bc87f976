// Level 15's hover gunship and jet bot in the program: quelm on level 15 of
// the demo folder, which holds the giant pad and the giant beside it, a hover
// gunship west of the pad and a jet bot at the start of its approach path
// north-east of it. While the hero is in his own body both wait hidden; once
// he boards the giant (Triangle at the pad) the gunship wakes, flies at him,
// rings him and fires from its turret, and the jet bot flies in along its
// path on its jets, lands and fires its salvo at him.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/rarovi_giant_play.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoRaroviGunship : RaroviGiantPlay {
    QuelmDemoRaroviGunship() : RaroviGiantPlay("demo-rarovi-gunship-", {.rarovi_giant = true, .rarovi_gunship = true}) {}
};

// A fighter's segment of a trace line: its state, place, hit points and
// shots.
struct FighterTraced {
    bool shown = false;
    unsigned state = 0, shots = 0, out = 0;
    std::array<float, 3> pos{};
    float hp = 0;
};
bool read_fighter(const std::string& line, const char* marker, const char* shots, FighterTraced& r) {
    const std::string format = std::string("%u pos [%f, %f, %f] hp %f ") + shots + " %u out %u";
    r.shown = scan_after(line, marker, format.c_str(), &r.state, &r.pos[0], &r.pos[1], &r.pos[2], &r.hp, &r.shots,
                         &r.out);
    return r.shown;
}

struct FightTick {
    PlayTraceTick t;
    FighterTraced gunship, jet;
    unsigned body = 0;
};
std::vector<FightTick> fight_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<FightTick>(ticks, [](const std::string& line, FightTick& r) {
        read_fighter(line, " gship st ", "shot", r.gunship);
        read_fighter(line, " jbot st ", "salvo", r.jet);
        unsigned state = 0;
        char giant = 0;
        scan_after(line, " gpad st ", "%u giant %c body=%u", &state, &giant, &r.body);
    });
}

float gunship_flat_gap(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

constexpr uint64_t kGunshipBoard = 30, kGunshipFrames = 301;
constexpr unsigned kGunshipHidden = 1, kGunshipApproach = 3, kGunshipAttack = 5;
constexpr unsigned kJetHidden = 1, kJetPathFlight = 2, kJetLanded = 4, kJetSalvo = 5, kJetRest = 6;
constexpr unsigned kJetSalvoShots = 6;
constexpr float kGunshipRaise = 7.5f;

// The states a fighter passed through, each once per stretch.
std::vector<unsigned> gunship_state_runs(const std::vector<FightTick>& r, bool jet) {
    std::vector<unsigned> out;
    for (const FightTick& f : r) {
        const unsigned s = jet ? f.jet.state : f.gunship.state;
        if (out.empty() || out.back() != s) out.push_back(s);
    }
    return out;
}

// In his own body the hero has neither to fight: both wait hidden where
// they were placed (the gunship raised to its cruise height, the bot on its
// path's first point). Triangle at the pad makes him the giant: the gunship
// wakes at once and flies at him, into his post and onto its ring of 10
// units round him at its cruise height, firing one turret shot that stays
// out (its shot class has no routine here); the bot flies in along its path
// on its jets, lands on the ledge, fires a salvo of six shots, rests and
// begins the next. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoRaroviGunship, BoardingTheGiantWakesTheGunshipAndTheJetBotAndTheyFireAtHim) {
    const std::string script = fmt::format("{}:press triangle", kGunshipBoard);
    const TracedPlayRun run = play(kGunshipFrames, script.c_str());
    const std::vector<FightTick> r = fight_ticks(run.ticks);
    ASSERT_GT(r.size(), kGunshipFrames - 2);
    const std::array<float, 3> placed = {D::kRaroviGunshipSpot[0], D::kRaroviGunshipSpot[1],
                                         D::kRaroviGunshipSpot[2] + kGunshipRaise};
    const std::array<float, 3>& hero = D::kRaroviGiantHeroSpot;
    const std::array<float, 3>& landing = D::kRaroviJetBotPath.back();
    unsigned out_before = 0;
    uint64_t first_attack = 0;
    for (const FightTick& f : r) {
        ASSERT_TRUE(f.gunship.shown && f.jet.shown) << f.t.line;
        const bool giant = f.t.tick >= kGunshipBoard;
        EXPECT_EQ(f.body, giant ? 2u : 0u) << f.t.line;
        EXPECT_EQ(f.t.pos, hero) << "the giant stands at the pad: " << f.t.line;
        if (!giant) {
            EXPECT_EQ(f.gunship.state, kGunshipHidden) << f.t.line;
            EXPECT_EQ(f.jet.state, kJetHidden) << f.t.line;
            if (f.t.tick > 0) {
                EXPECT_EQ(f.gunship.pos, placed) << f.t.line;
            }
            EXPECT_EQ(f.jet.pos, D::kRaroviJetBotPath[0]) << f.t.line;
            EXPECT_EQ(f.gunship.out + f.jet.out, 0u) << f.t.line;
            continue;
        }
        EXPECT_NEAR(f.gunship.pos[2], placed[2], 0.05f) << "at its cruise height: " << f.t.line;
        // A turret shot out from its first tick of attack on, and only then.
        if (f.gunship.state == kGunshipAttack && first_attack == 0) first_attack = f.t.tick;
        EXPECT_EQ(f.gunship.shots != 0, first_attack != 0 && f.t.tick > first_attack) << f.t.line;
        EXPECT_EQ(f.gunship.out, f.gunship.shots != 0 ? 1u : 0u) << f.t.line;
        // The bot's shots stay out one by one, a salvo's count at a time.
        EXPECT_GE(f.jet.out, out_before) << f.t.line;
        EXPECT_LE(f.jet.out, out_before + 1) << f.t.line;
        out_before = f.jet.out;
        if (f.jet.state == kJetSalvo || f.jet.state == kJetRest) {
            EXPECT_LT(gunship_flat_gap(f.jet.pos, landing), 1.5f) << "landed at its path's end: " << f.t.line;
            EXPECT_FLOAT_EQ(f.jet.pos[2], D::kLedgeHeight) << "on the ledge: " << f.t.line;
        }
        if (f.jet.state == kJetRest) {
            EXPECT_EQ(f.jet.shots, kJetSalvoShots) << f.t.line;
        }
        EXPECT_FLOAT_EQ(f.gunship.hp, 3.0f) << f.t.line;
        EXPECT_FLOAT_EQ(f.jet.hp, 12.0f) << f.t.line;
    }
    EXPECT_EQ(gunship_state_runs(r, false), (std::vector<unsigned>{kGunshipHidden, kGunshipApproach, kGunshipAttack}));
    EXPECT_EQ(gunship_state_runs(r, true),
              (std::vector<unsigned>{kJetHidden, kJetPathFlight, kJetLanded, kJetSalvo, kJetRest, kJetSalvo}));
    const FightTick& last = r.back();
    EXPECT_NEAR(gunship_flat_gap(last.gunship.pos, hero), 10.0f, 0.5f) << "on its ring: " << last.t.line;
    EXPECT_GT(last.jet.out, kJetSalvoShots) << "the second salvo begun: " << last.t.line;
    expect_same_trace(run.ticks, play(kGunshipFrames, script.c_str()).ticks);
    expect_pinned_digests(run.ticks, {{0, 0x3a583380ab4d1d59}, {kGunshipBoard, 0x3e7e5668d2d1df80}, {200, 0xf3b116b83a8b20f6},
                                      {kGunshipFrames - 2, 0xe343a51fe6ec93b2}});
}

// Never boarding, the hero has neither to fight: both stay hidden where
// they were placed and fire nothing.
TEST_F(QuelmDemoRaroviGunship, InHisOwnBodyTheyStayHidden) {
    const std::vector<FightTick> r = fight_ticks(play(121, "").ticks);
    ASSERT_GT(r.size(), 100u);
    for (const FightTick& f : r) {
        ASSERT_TRUE(f.gunship.shown && f.jet.shown) << f.t.line;
        EXPECT_EQ(f.body, 0u) << f.t.line;
        EXPECT_EQ(f.gunship.state, kGunshipHidden) << f.t.line;
        EXPECT_EQ(f.jet.state, kJetHidden) << f.t.line;
        EXPECT_EQ(f.jet.pos, D::kRaroviJetBotPath[0]) << f.t.line;
        EXPECT_EQ(f.gunship.out + f.jet.out, 0u) << f.t.line;
    }
}

// The gunship and the bot come only with the giant pad.
TEST(QuelmDemoRaroviGunshipFolder, ComesOnlyWithTheGiantPad) {
    const fs::path dir = fresh_dir("demo-rarovi-gunship-refusals");
    EXPECT_THROW(write_demo_folder(dir / "alone", {.rarovi_gunship = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
