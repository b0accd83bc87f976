// The level progress saved after every tick: the destroyed mobys of every
// level as killed bits, the current level's slot values from the game
// state's slot table and per-level value map; the start state marked
// changed only when a value changed.
#include "qz_build_paths.hpp"
#include "qz-engine/src/gameplay/progress_bits.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "qz-engine/src/gameplay/level_state_seed.hpp"
#include "qz-engine/src/gameplay/progress_exchange.hpp"

namespace qz::engine::gameplay {
namespace {

namespace fs = std::filesystem;

TEST(ProgressBits, DestroyedMobysAndSlotValuesGoIntoTheirLevelRecords) {
    struct Case {
        const char* label;
        std::function<void(game::GameState&)> game;
        std::function<void(game::StartState&)> expect;  // none: nothing changes
    };
    const Case cases[] = {
        {"the first bit", [](auto& g) { g.destroyed_ids.insert({3, 0}); },
         [](auto& s) { s.levels[3].killed_bits[0] = 0x01; }},
        {"the last bit", [](auto& g) { g.destroyed_ids.insert({3, 2047}); },
         [](auto& s) { s.levels[3].killed_bits[255] = 0x80; }},
        {"bit 9 of another level", [](auto& g) { g.destroyed_ids.insert({19, 9}); },
         [](auto& s) { s.levels[19].killed_bits[1] = 0x02; }},
        {"past the bits", [](auto& g) { g.destroyed_ids.insert({3, 2048}); }, nullptr},
        {"a negative spawn id", [](auto& g) { g.destroyed_ids.insert({3, -1}); }, nullptr},
        {"a level without a record", [](auto& g) { g.destroyed_ids.insert({20, 5}); }, nullptr},
        {"a negative level", [](auto& g) { g.destroyed_ids.insert({-1, 5}); }, nullptr},
        {"a bit already set", [](auto& g) { g.destroyed_ids.insert({3, 12}); }, nullptr},
        {"the current level's first slot", [](auto& g) { g.destroyed_by_level[{7, 0}] = 5; },
         [](auto& s) { s.levels[7].short_pairs[0][1] = 5; }},
        {"its last slot", [](auto& g) { g.destroyed_by_level[{7, 63}] = -3; },
         [](auto& s) { s.levels[7].short_pairs[63][1] = -3; }},
        {"a slot the record does not have", [](auto& g) { g.destroyed_by_level[{7, 64}] = 5; }, nullptr},
        {"another level's slot", [](auto& g) { g.destroyed_by_level[{6, 0}] = 5; }, nullptr},
        {"the value the slot holds", [](auto& g) { g.destroyed_by_level[{7, 1}] = 44; }, nullptr},
        {"a slot table entry", [](auto& g) { g.level_seed.group_slots[0] = 12; },
         [](auto& s) { s.levels[7].short_pairs[0][0] = 12; }},
        {"the last entry, past the signed half", [](auto& g) { g.level_seed.group_slots[63] = 0x8001; },
         [](auto& s) { s.levels[7].short_pairs[63][0] = -32767; }},
        {"a free entry leaves the slot's first value", [](auto& g) { g.level_seed.group_slots[1] = 0; }, nullptr},
        {"both values of one slot",
         [](auto& g) {
             g.level_seed.group_slots[2] = 3;
             g.destroyed_by_level[{7, 2}] = 4;
         },
         [](auto& s) { s.levels[7].short_pairs[2] = {3, 4}; }},
    };
    game::StartState base;
    base.levels[3].killed_bits[1] = 0x10;  // spawn id 12
    base.levels[7].short_pairs[1] = {9, 44};
    for (const Case& c : cases) {
        game::GameState g;
        c.game(g);
        game::StartState s = base;
        const bool changed = save_progress_bits(g, 7, s);
        game::StartState want = base;
        if (c.expect) c.expect(want);
        EXPECT_EQ(s, want) << c.label;
        EXPECT_EQ(changed, c.expect != nullptr) << c.label;
    }

    // A current level without a record takes no slot values; the bits still go in.
    game::GameState g;
    g.destroyed_ids.insert({2, 8});
    g.destroyed_by_level[{20, 0}] = 5;
    g.level_seed.group_slots[0] = 5;
    game::StartState s;
    EXPECT_TRUE(save_progress_bits(g, 20, s));
    EXPECT_EQ(s.levels[2].killed_bits[1], 0x01);
}

// What level start seeds from the start state comes back unchanged: a
// quiet tick writes nothing over the saved level.
TEST(ProgressBits, WhatLevelStartSeededSavesBackUnchanged) {
    StartState start;
    game::StartState& s = start.progress;
    s.levels[2].killed_bits[0] = 0x81;
    s.levels[5].killed_bits[255] = 0x80;
    s.levels[4].killed_bits[3] = 0x10;
    s.levels[4].short_pairs[0] = {7, 3};
    s.levels[4].short_pairs[9] = {12, 0};   // a zero second value: not in the value map
    s.levels[4].short_pairs[63] = {0, -2};  // a free slot with a value
    game::GameState g;
    apply_start_level_flags(g, s);
    seed_start_state_values(g, s, 4);
    seed_instance_groups(g, {}, nullptr, &start, 4);
    ASSERT_EQ(g.destroyed_ids.size(), 4u);
    ASSERT_EQ(g.level_seed.group_slots[0], 7);
    ASSERT_EQ(g.destroyed_by_level.at({4, 63}), -2);
    game::StartState saved = s;
    EXPECT_FALSE(save_progress_bits(g, 4, saved));
    EXPECT_EQ(saved, s);
}

// The tick's help-log step saves the bits too, and marks the start state
// changed only when one of them was not saved yet.
TEST(ProgressBits, TheTicksSaveStepMarksTheStartStateChangedOnlyForANewBit) {
    platform::World world;
    world.insert_resource(StartState{});
    Play play;
    play.level = 4;
    GameplayTickSteps steps(ItemTableSource{fs::path(QZ_TEST_TMP) / "progress-bits" / "none", 1});
    const auto save = [&] {
        world.begin_system(world.change_tick());
        steps.help_log_to_start_state(world, play);
        return world.resource_changed<StartState>();
    };
    save();  // the help logs of a fresh game state
    EXPECT_FALSE(save()) << "nothing new";
    play.game.game.destroyed_ids.insert({4, 100});
    EXPECT_TRUE(save());
    EXPECT_EQ(world.res<StartState>().progress.levels[4].killed_bits[12], 0x10);
    EXPECT_FALSE(save()) << "the bit is saved already";
    play.game.game.destroyed_by_level[{4, 2}] = 1;
    EXPECT_TRUE(save());
    EXPECT_EQ(world.res<StartState>().progress.levels[4].short_pairs[2][1], 1);
}

}  // namespace
}  // namespace qz::engine::gameplay
