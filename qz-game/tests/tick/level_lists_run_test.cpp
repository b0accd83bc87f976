// Headless runs whose swing target and hoverboard track come, every tick,
// from the tick's gathering over a moby table and a game state: a swing under
// a moving swing target, and a ride on the track of the moby the rider is
// bound to.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/game_state/held_moby.hpp"
#include "qz-game/src/moby_update/services/tick_state_services.hpp"
#include "qz-game/src/tick/level_lists.hpp"
#include "qz-game/src/tick/tick_context.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

float lists_value(Ps2Float v) { return v.to_host(); }

void lists_put(std::vector<uint8_t>& block, size_t at, uint32_t word) {
    for (size_t i = 0; i < 4; ++i) block[at + i] = static_cast<uint8_t>(word >> (8 * i));
}

MobyRecord lists_moby(uint16_t class_id, float x, float y, float z, size_t block) {
    MobyRecord m;
    m.class_id = class_id;
    m.state = 1;
    m.position = {f(x), f(y), f(z), f(1.0f)};
    m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = f(1.0f);
    m.pvars.assign(block, 0);
    return m;
}

// The level's mobys and game state as the tick sees them, and the tick's
// gathering of the hero's lists from them.
struct ListsLevel {
    MobyArray table;
    GameState game = game_state_new();
    BorrowCell<GameState> cell{game};
    GameStateTickServices services{cell, nullptr};
    std::optional<uint64_t> held_row;

    void gather(TickContext& context) {
        context.special.clear();
        for (uint64_t row = 0; row < table.size(); ++row)
            if (auto r = special_class_record(table, row, nullptr)) context.special.push_back(*r);
        context.held = held_row ? held_moby_record(game, table, *held_row) : std::nullopt;
        level_lists_gather(context, &services);
    }
};

struct ListsRun {
    std::vector<uint64_t> digests;
    std::vector<uint32_t> states;
    std::vector<float> distance;  // to the swing target, or the rider's x
    std::vector<int32_t> combo;
    std::vector<uint8_t> first_commands;  // the ride's entry
};

void lists_digest(ListsRun& out, HeroRig& rig) {
    Digest d;
    digest_fields(d, rig);
    out.digests.push_back(d.finish());
    out.states.push_back(rig.hero.state);
    out.combo.push_back(rig.hero.board_combo_points);
}

// A swing under a class-803 target 2 to the side and 3 up whose block gives
// a rope of rest length 2.0; the target drifts along +x by 0.01 a tick. The
// button is held for 120 ticks, then let go: 200 ticks.
ListsRun lists_swing_run() {
    HeroRig rig(Ps2Vec{f(100.5f), f(102.0f), f(11.0f), {}}, 93);
    ListsLevel level;
    MobyRecord target = lists_moby(803, 102.5f, 102.0f, 14.0f, 64);
    lists_put(target.pvars, 0, 1);               // usable
    lists_put(target.pvars, 12, f(2.0f).bits);   // rest length
    lists_put(target.pvars, 16, f(0.3f).bits);   // largest speed
    lists_put(target.pvars, 36, f(0.05f).bits);  // stiffness
    level.table.records = {lists_moby(30, 0.0f, 0.0f, 0.0f, 0), target};
    level.gather(rig.tick);
    rig.hero.swing_target_kind = 1;
    rig.hero.swing_target_handle = 1;
    rig.hero.held_item_id = 12;
    rig.hero.attack_button_mask = pad::kR1;
    EXPECT_TRUE(hero_set_state(rig.hero, rig.args(), 44, true));
    rig.hero.vivavezev_state.swing_control = 1;
    ListsRun out;
    for (int t = 0; t < 200; ++t) {
        MobyRecord& m = level.table.records[1];
        m.position.x = f(lists_value(m.position.x) + 0.01f);
        level.gather(rig.tick);
        rig.step(pad_stick(0.0f, 0.0f, t < 120 ? pad::kR1 : 0));
        lists_digest(out, rig);
        const float dx = lists_value(rig.hero.position.x) - lists_value(m.position.x),
                    dy = lists_value(rig.hero.position.y) - lists_value(m.position.y),
                    dz = lists_value(rig.hero.position.z) - lists_value(m.position.z);
        out.distance.push_back(std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return out;
}

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kListsRunGoldens[] = {
    {"LevelListsRun.TheSwing", 200, 0xe3d656631bf8ef85,
     {0x0b7889218160cc13, 0x9366347901f1031d, 0xc181868611ab589d, 0x8248cec3f915235e, 0x58fe4132a3514bcf}},
    {"LevelListsRun.TheRide", 60, 0xa49bf88100458623,
     {0x92e5d254c64caa21, 0xdc177a8a7c545e93}},
};

TEST(LevelListsRun, TheSwingHangsOnTheGatheredTargetsRope) {
    const ListsRun first = lists_swing_run();
    const ListsRun second = lists_swing_run();
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kListsRunGoldens, "LevelListsRun.TheSwing", first.digests));
    for (size_t t = 0; t < 120; ++t) ASSERT_EQ(first.states[t], 44u) << t;
    // The rope's rest length from the target's block (the hand 0.15 off the
    // hero's centre), about the target where it has drifted to.
    for (size_t t = 100; t < 120; ++t) EXPECT_NEAR(first.distance[t], 2.0f + 0.15f, 0.5f) << t;
    EXPECT_EQ(first.states[120], 45u);
}

// The ride's floor on level 5's start line (cells of 4 units).
formats::LevelCollision lists_ride_level() {
    LevelBuilder b;
    b.floor(60, 63, 70, 73, 76.0, room::kPlain);
    return b.build();
}

// A fresh ride on level 5 on the track of the bound moby: its block names
// path 0 (the course), path 1 (the respawn points) and groups 0 to 2 (a gate
// and a ring at the start line, a pickup away from it), track 6, a race and
// scoring: 60 ticks.
ListsRun lists_ride_run(bool race) {
    HeroRig rig(lists_ride_level(), Ps2Vec{f(230.0f), f(287.0f), f(76.5f), {}}, 57);
    ListsLevel level;
    MobyRecord board = lists_moby(30, 230.0f, 287.0f, 76.5f, 128);
    const std::pair<size_t, uint32_t> words[] = {{0, 6}, {1, race ? 1u : 0u}, {2, 1},  {8, 0},  {9, 1},
                                                 {11, ~0u}, {12, ~0u}, {13, ~0u}, {14, ~0u}, {15, ~0u},
                                                 {17, 0},   {18, 1},   {19, 2}};
    for (const auto& [word, value] : words) lists_put(board.pvars, 4 * word, value);
    MobyRecord gate = lists_moby(1139, 247.0f, 287.0f, 77.0f, 4), ring = lists_moby(1140, 247.0f, 287.0f, 76.5f, 4),
               pickup = lists_moby(470, 240.0f, 280.0f, 77.0f, 4);
    lists_put(gate.pvars, 0, 10);
    lists_put(ring.pvars, 0, 5);
    level.table.records = {board, gate, ring, pickup};
    level.held_row = 0;
    level.game.groups.groups = {std::vector<uint16_t>{1}, std::vector<uint16_t>{2}, std::vector<uint16_t>{3}};
    for (int i = 0; i < 4; ++i) {
        level.game.path_table.resize(2);
        level.game.path_table[0].push_back(Ps2Vec{f(247.0f - 1.0f * i), f(287.0f - 1.5f * i), f(76.0f), f(1.0f)});
    }
    level.game.path_table[1] = {Ps2Vec{f(246.0f), f(285.5f), f(76.0f), f(1.0f)}};

    HeroRecord& hero = rig.hero;
    hero.level = 5;
    hero.board_active = 1;
    hero.board_moby = 7;
    level.gather(rig.tick);
    EXPECT_TRUE(hero_set_state(hero, rig.args(), 107, true));
    EXPECT_EQ(hero.board_track_id, std::optional<int32_t>{6});
    ListsRun out;
    for (const BoardCommand& c : hero.board_commands) out.first_commands.push_back(c.kind);
    hero.board_commands.clear();
    for (int t = 0; t < 60; ++t) {
        level.gather(rig.tick);
        rig.step(pad_stick(0.0f, 0.0f, 0));
        // The tick hands the commands on; the command drain sets the scene
        // state of a track moby named by a kind-0 command (a passed gate
        // counts down from 60 before it can be passed again).
        for (const BoardCommand& c : std::exchange(hero.board_commands, {}))
            if (c.kind == 0 && c.handle < level.table.size())
                level.table.records[c.handle].scene_state = static_cast<uint8_t>(c.value);
        lists_digest(out, rig);
        out.distance.push_back(lists_value(hero.position.x));
    }
    return out;
}

TEST(LevelListsRun, TheRideUsesTheBoundMobysTrack) {
    const ListsRun first = lists_ride_run(true);
    const ListsRun second = lists_ride_run(true);
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kListsRunGoldens, "LevelListsRun.TheRide", first.digests));
    // The race start and the ride's events, then the board's own animation.
    EXPECT_EQ(first.first_commands, (std::vector<uint8_t>{11, 10, 9, 3}));
    EXPECT_NEAR(first.distance[0], 247.0f, 0.01f);  // a step off the start line
    // The gate (10) and the ring (5) at the start line, once each: passed,
    // they count down from 60 and are not passed again within the run.
    EXPECT_EQ(first.combo[10], 15);
    EXPECT_EQ(first.combo.back(), 15);

    // Without the race flag in the bound moby's block no race starts.
    const ListsRun quiet = lists_ride_run(false);
    EXPECT_EQ(quiet.first_commands, (std::vector<uint8_t>{9, 3}));
}

}  // namespace
}  // namespace qz::game::test
