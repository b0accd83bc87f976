// Scene pieces, drones and a splash in the program: quelm on demo folders
// that hold a flyer scene trigger, a mission character, the drones' class or
// the splash's class. The play trace shows the trigger fire when the hero
// walks into its cuboid, place him and run its scene; the character come
// down to its resting height and run its chain; the drones, launched by the
// start's drone request, fly; and a bomb thrown into the pool splash.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoMission : ::testing::Test {
    fs::path dir =
        fresh_dir(std::string("demo-mission-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    std::string last_err;

    // `held`: the fixed steps in which a movie holds the game (no tick).
    std::vector<PlayTraceTick> play(const DemoVariant& variant, uint64_t frames, const std::string& script,
                                    std::map<std::string, std::string> extra = {}, uint64_t held = 0) {
        write_demo_folder(data, variant);
        // An empty value in `extra` takes the setting out.
        TracedPlayRun r = traced_play_whole(
            {.data = data, .dir = dir, .script = script, .frames = frames, .more = extra, .untraced = held + 1});
        last_err = r.run.err;
        return std::move(r.ticks);
    }
};

struct SceneTriggerTraced {
    uint32_t state = 0;
    int32_t left = 0;
    uint32_t flag = 0;
};
std::optional<SceneTriggerTraced> scene_trigger_of(const PlayTraceTick& t) {
    const size_t at = t.line.find(" scene trigger st ");
    if (at == std::string::npos) return std::nullopt;
    SceneTriggerTraced s;
    if (std::sscanf(t.line.c_str() + at, " scene trigger st %u left %d flag %u", &s.state, &s.left, &s.flag) != 3)
        return std::nullopt;
    return s;
}

struct NpcTraced {
    std::array<float, 3> at{};
    uint32_t state = 0, hidden = 0;
};
std::optional<NpcTraced> npc_of(const PlayTraceTick& t) {
    const size_t at = t.line.find(" npc at ");
    if (at == std::string::npos) return std::nullopt;
    NpcTraced n;
    if (std::sscanf(t.line.c_str() + at, " npc at [%f, %f, %f] st %u hidden %u", &n.at[0], &n.at[1], &n.at[2], &n.state,
                    &n.hidden) != 5)
        return std::nullopt;
    return n;
}

bool inside_box(const std::array<float, 3>& p, const std::array<float, 3>& centre) {
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(p[i] - centre[i]) > 2.0f) return false;
    return true;
}

struct Pin {
    size_t tick;
    uint64_t digest;
};
void expect_pins(const std::vector<PlayTraceTick>& ticks, std::initializer_list<Pin> pins) {
    for (const Pin& p : pins) {
        ASSERT_LT(p.tick, ticks.size());
        EXPECT_EQ(ticks[p.tick].digest, p.digest) << fmt::format("tick {} digest {:#018x}", p.tick, ticks[p.tick].digest);
    }
}

// The hero walks east through the trigger cuboid. The trigger stays armed
// until the context's hero point (the view's position, behind him) is
// inside; in that tick he is placed at the placement cuboid's centre and
// held (state 0x72), the view moves to the camera cuboid, the scene flag is
// raised and the scene counts its kSceneTicks down; then the flag drops, he
// is let go, the view returns behind him and the trigger is spent for good
// (nothing re-arms it). The digests are pinned.
TEST_F(QuelmDemoMission, TheSceneTriggerPlacesTheHeroAndRunsItsCameraScene) {
    const std::vector<PlayTraceTick> ticks = play({.scene_trigger = true}, 260, "10-150:stick 0 -127");
    ASSERT_GT(ticks.size(), 250u);
    size_t fired = 0;
    for (size_t k = 0; k < ticks.size(); ++k) {
        const std::optional<SceneTriggerTraced> s = scene_trigger_of(ticks[k]);
        ASSERT_TRUE(s) << ticks[k].line;
        if (s->state != 1) {
            fired = k;
            break;
        }
        EXPECT_EQ(s->flag, 0u) << ticks[k].line;
        // A tick tests the view's place as the tick before left it.
        if (k > 0) {
            EXPECT_FALSE(inside_box(ticks[k - 1].cam, D::kSceneTriggerBox)) << "armed while outside: " << ticks[k].line;
        }
    }
    ASSERT_GT(fired, 0u) << "it never fired";
    EXPECT_TRUE(inside_box(ticks[fired - 1].cam, D::kSceneTriggerBox)) << ticks[fired - 1].line;
    const auto& place = D::kScenePlacement;
    for (size_t k = fired; k < fired + size_t(D::kSceneTicks); ++k) {
        const std::optional<SceneTriggerTraced> s = scene_trigger_of(ticks[k]);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->state, 2u) << ticks[k].line;
        EXPECT_EQ(s->flag, 1u) << ticks[k].line;
        EXPECT_EQ(s->left, D::kSceneTicks - int32_t(k - fired)) << ticks[k].line;
        EXPECT_EQ(ticks[k].state, 0x72u) << "held: " << ticks[k].line;
        EXPECT_NEAR(ticks[k].pos[0], place[0], 1e-3f) << ticks[k].line;
        EXPECT_NEAR(ticks[k].pos[1], place[1], 1e-3f) << ticks[k].line;
        EXPECT_NEAR(ticks[k].pos[2], place[2], 1e-3f) << ticks[k].line;
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(ticks[k].cam[i], D::kSceneCamera[i], 1e-3f) << ticks[k].line;
    }
    for (size_t k = fired + size_t(D::kSceneTicks); k < ticks.size(); ++k) {
        const std::optional<SceneTriggerTraced> s = scene_trigger_of(ticks[k]);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->state, 3u) << "spent: " << ticks[k].line;
        EXPECT_EQ(s->flag, 0u) << ticks[k].line;
        EXPECT_NE(ticks[k].state, 0x72u) << "let go: " << ticks[k].line;
        EXPECT_GT(std::abs(ticks[k].cam[1] - D::kSceneCamera[1]), 1.0f) << "the view is back: " << ticks[k].line;
    }
    expect_pins(ticks, {{100, 0xa966e335a592ea9b}, {160, 0x989b170120dd3da1}, {220, 0x43174425aac22b8a}});
}

// The character appears kMissionNpcRise above its resting height, hidden,
// and waits; once the hero walks into its trigger cuboid it shows and comes
// down 1/12 a tick to the floor (69 ticks), lands, finds its watched mobys
// gone, pauses 45 ticks and runs its level-flow chain to its final state;
// its final cuboid's centre becomes the restart point. The chain's movie
// (mpegs[5], not in the folder) holds the game for its 10 movie frames.
// The digests are pinned.
TEST_F(QuelmDemoMission, TheMissionCharacterComesDownAndRunsItsChainToItsFinalState) {
    const std::vector<PlayTraceTick> ticks = play({.mission_npc = true}, 400, "10-150:stick 0 -127", {}, 10);
    EXPECT_NE(last_err.find("/global/mpegs/005.bin: No such file or directory; the movie ends here\n"),
              std::string::npos)
        << last_err;
    ASSERT_GT(ticks.size(), 390u);
    const float rest = D::kMissionNpcSpot[2] - 0.75f, top = D::kMissionNpcSpot[2] + D::kMissionNpcRise;
    size_t k = 0;
    for (; k < ticks.size(); ++k) {
        const std::optional<NpcTraced> n = npc_of(ticks[k]);
        ASSERT_TRUE(n) << ticks[k].line;
        if (n->state != 1) break;
        EXPECT_EQ(n->hidden, 1u) << ticks[k].line;
        EXPECT_NEAR(n->at[2], top, 1e-4f) << ticks[k].line;
        // A tick tests the hero's place as the tick before left it.
        if (k > 0) {
            EXPECT_FALSE(inside_box(ticks[k - 1].pos, D::kSceneTriggerBox)) << "waits while he is outside: " << ticks[k].line;
        }
    }
    ASSERT_GT(k, 0u);
    ASSERT_LT(k, ticks.size());
    EXPECT_TRUE(inside_box(ticks[k - 1].pos, D::kSceneTriggerBox)) << "triggered by the hero: " << ticks[k - 1].line;
    // The descent: shown, 1/12 a tick, landing on its resting height.
    const size_t triggered = k;
    for (++k; k < ticks.size() && npc_of(ticks[k])->state == 2; ++k) {
        const NpcTraced n = *npc_of(ticks[k]), before = *npc_of(ticks[k - 1]);
        EXPECT_EQ(n.hidden, 0u) << ticks[k].line;
        EXPECT_NEAR(before.at[2] - n.at[2], 1.0f / 12.0f, 2e-3f) << ticks[k].line;
    }
    ASSERT_LT(k, ticks.size());
    EXPECT_EQ(k - triggered, 69u) << ticks[k].line;
    EXPECT_EQ(npc_of(ticks[k])->state, 3u) << ticks[k].line;
    EXPECT_NEAR(npc_of(ticks[k])->at[2], rest, 1e-5f) << ticks[k].line;
    // Landing, the watch, the pause and the chain, each state in its turn.
    std::vector<uint32_t> order;
    size_t pause = 0;
    for (; k < ticks.size(); ++k) {
        const NpcTraced n = *npc_of(ticks[k]);
        if (order.empty() || order.back() != n.state) order.push_back(n.state);
        pause += n.state == 5;
        EXPECT_NEAR(n.at[2], rest, 1e-5f) << ticks[k].line;
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 4, 5, 6, 7, 8, 10}));
    EXPECT_EQ(pause, 45u);
    const PlayTraceTick& last = ticks.back();
    EXPECT_NE(last.line.find(fmt::format(" ckpt [{:.3f}, {:.3f}, {:.3f}] ", D::kMissionNpcFinal[0],
                                         D::kMissionNpcFinal[1], D::kMissionNpcFinal[2])),
              std::string::npos)
        << last.line;
    expect_pins(ticks, {{100, 0x8e0136ad50d339e3}, {200, 0xbf35c0734cde22c0}, {300, 0xb0dc3c5b7707ba7c}});
}

// Given the drones at start, the menus' drone request the start leaves
// launches the squad: six drones of the level's class, circling (state 2),
// the ring's six slots filled from the first tick on; the first one flies
// off its launch point. The digests are pinned.
TEST_F(QuelmDemoMission, TheStartsDroneRequestLaunchesTheSquadOfSixThatFlies) {
    const std::vector<PlayTraceTick> ticks =
        play({.drones = true}, 120, "100-101:stick 0 0", {{"QZ_GIVE_ITEMS", std::to_string(D::kDronesItem)}});
    ASSERT_GT(ticks.size(), 110u);
    std::vector<std::array<float, 3>> places;
    for (const PlayTraceTick& t : ticks) {
        const size_t at = t.line.find(" drones ");
        ASSERT_NE(at, std::string::npos) << t.line;
        unsigned count = 0, state = 0, squad = 0;
        std::array<float, 3> p{};
        ASSERT_EQ(std::sscanf(t.line.c_str() + at, " drones %u at [%f, %f, %f] st %u squad %u", &count, &p[0], &p[1],
                              &p[2], &state, &squad),
                  6)
            << t.line;
        EXPECT_EQ(count, 6u) << t.line;
        EXPECT_EQ(squad, 6u) << t.line;
        EXPECT_EQ(state, 2u) << t.line;
        places.push_back(p);
    }
    // It flies from its launch point toward its ring slot, at most its step
    // a tick. (A collided move puts a drone back at the hero's point less
    // the two view offsets, which stay zero until the drones' view code is
    // built: from the first collision on it sits on the hero.)
    for (size_t k = 1; k <= 5; ++k) {
        const float step = std::hypot(places[k][0] - places[k - 1][0], places[k][1] - places[k - 1][1],
                                      places[k][2] - places[k - 1][2]);
        EXPECT_GT(step, 1e-3f) << "it flies: " << ticks[k].line;
        EXPECT_LE(step, 0.16666667f + 2e-3f) << "at most its step a tick: " << ticks[k].line;
    }
    // Without the drones given, none.
    const std::vector<PlayTraceTick> plain = play({.drones = true}, 30, "20-21:stick 0 0");
    for (const PlayTraceTick& t : plain) EXPECT_EQ(t.line.find(" drones "), std::string::npos) << t.line;
    expect_pins(ticks, {{0, 0x173b922a4955766f}, {60, 0x78554dcb4a676123}});
}

// The hero stands on the ledge west of the pool, the bomb glove in hand,
// and throws a bomb east: it flies over the pool and drops into its water.
// The tick it passes the surface, a splash moby (class kSplashClass) stands
// there, drawn with its class's model, and its droplets join the
// particles; the splash goes after a while, the bomb sinking on. The
// digests are pinned.
TEST_F(QuelmDemoMission, ABombDroppingIntoThePoolSplashes) {
    const std::map<std::string, std::string> extra = {
        {"QZ_GIVE_ITEMS", std::to_string(D::kBombGloveItem)},
        {"QZ_HERO_AT", fmt::format("{},{},{},0", D::kLedgeTop[0], D::kLedgeTop[1], D::kLedgeTop[2])},
        {"QZ_CAM", ""},
        {"QZ_PLAY_FLY", ""}};
    const auto splashes = [](const PlayTraceTick& t) {
        const size_t at = t.line.find(" splashes ");
        return at == std::string::npos ? 0u : unsigned(std::strtoul(t.line.c_str() + at + 10, nullptr, 10));
    };
    const auto bomb_at = [](const PlayTraceTick& t) {
        std::array<float, 3> p{};
        unsigned n = 0;
        const size_t at = t.line.find(" bomb ");
        if (at == std::string::npos ||
            std::sscanf(t.line.c_str() + at, " bomb %u at [%f, %f, %f]", &n, &p[0], &p[1], &p[2]) != 4)
            return std::optional<std::array<float, 3>>{};
        return std::optional<std::array<float, 3>>{p};
    };
    const auto parts = [](const PlayTraceTick& t) {
        const size_t at = t.line.find(" parts ");
        return at == std::string::npos ? 0l : std::strtol(t.line.c_str() + at + 7, nullptr, 10);
    };
    const std::vector<PlayTraceTick> ticks =
        play({.bomb_glove = true, .splash = true}, 240, "60-64:press circle", extra);
    ASSERT_GT(ticks.size(), 230u);
    size_t first = 0;
    while (first < ticks.size() && splashes(ticks[first]) == 0) ++first;
    ASSERT_LT(first, ticks.size()) << "no splash";
    ASSERT_GT(first, 100u);
    for (size_t k = 0; k + 1 < first; ++k) {
        const std::optional<std::array<float, 3>> b = bomb_at(ticks[k]);
        if (b) {
            EXPECT_GT((*b)[2], D::kWaterHeight) << "above the water until then: " << ticks[k].line;
        }
    }
    const std::optional<std::array<float, 3>> in = bomb_at(ticks[first]);
    ASSERT_TRUE(in) << ticks[first].line;
    EXPECT_LE((*in)[2], D::kWaterHeight) << ticks[first].line;
    EXPECT_GT((*in)[2], D::kWaterHeight - 1.0f) << "just under the surface: " << ticks[first].line;
    EXPECT_TRUE((*in)[0] > D::kPoolMin[0] && (*in)[0] < D::kPoolMax[0] && (*in)[1] > D::kPoolMin[1] &&
                (*in)[1] < D::kPoolMax[1])
        << "in the pool: " << ticks[first].line;
    EXPECT_GE(parts(ticks[first]) - parts(ticks[first - 1]), 10) << "its droplets: " << ticks[first].line;
    size_t last = first;
    while (last < ticks.size() && splashes(ticks[last]) == 1) ++last;
    ASSERT_LT(last, ticks.size()) << "the splash goes";
    EXPECT_GT(last - first, 10u);
    for (size_t k = last; k < ticks.size(); ++k) {
        EXPECT_EQ(splashes(ticks[k]), 0u) << "one splash: " << ticks[k].line;
        const std::optional<std::array<float, 3>> b = bomb_at(ticks[k]);
        ASSERT_TRUE(b) << ticks[k].line;
        EXPECT_LT((*b)[2], (*in)[2]) << "sinking on: " << ticks[k].line;
    }
    expect_pins(ticks, {{100, 0xb675348d8bae1289}, {170, 0x07efb6407ea1b17f}, {230, 0x33441e4f824f9d1e}});
}

}  // namespace
}  // namespace qz::engine
