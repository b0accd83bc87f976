/*
 * Pins the rules for taking, releasing and counting slots in the moby table, then the initial
 * pass, the services context, the animation snapshot, the synthetic level builder and the moby
 * digest. Most tests build a small table or level, make one call and compare slots, counters and
 * shared handles afterwards. Spawn, despawn and recount meet in two fields of a record: its state
 * and the frame from which it may be reused. Despawn writes both, while spawn and recount read
 * them against the current frame. The larger tests go through SyntheticLevelBuilder, whose own
 * layout is checked near the end.
 */
#include "qz-game/src/moby_runtime/moby.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/game_state/moby_snapshot.hpp"
#include "qz-game/src/moby_update/scheduler/initial_pass.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using test::synthetic_moby_table;

// A table of `statics` live static slots followed by dynamic slots in the
// given states (free since 0 unless set).
MobyArray table_with(uint64_t statics, std::vector<uint8_t> dynamic_states) {
    // Dynamic slot i sits at index statics + i, so table_with(1, {0, 254}) has the released slot
    // at index 2. An empty list gives a table with no dynamic slots.
    MobyArray t = synthetic_moby_table(statics, dynamic_states.size());
    for (size_t i = 0; i < dynamic_states.size(); ++i) t.records[statics + i].state = dynamic_states[i];
    return t;
}

// One spawn and its outcome. The table is a function rather than a value so that each case builds
// its own copy. When taken is false, slot is expected to equal the table size, as in the first
// case: three slots, none dynamic, slot 3.
struct SpawnCase {
    const char* name;
    std::function<MobyArray()> table;
    uint64_t frame;
    bool taken;
    uint64_t slot;
    std::vector<uint8_t> states_after;  // every slot's state after the spawn
};

// A dynamic slot can be taken when its state is 254 or 255 and its free_since is not later than
// the asking frame. Live slots are passed over, and a refused spawn leaves every state as it was.
TEST(MobySlotSpawn, TakesTheFirstReusableSlot) {
    auto released_at = [](uint64_t f) {
        return [f] {
            // Slot 0 is static, slot 1 live and slot 2 released. The f + 2 mirrors what a despawn
            // at frame f writes, so a release at 10 is refused at 10 and 11 and accepted at 12.
            MobyArray t = table_with(1, {0, 254});
            t.records[2].free_since = f + 2;
            return t;
        };
    };
    const SpawnCase cases[] = {
        {"no dynamic slot", [] { return table_with(3, {}); }, 0, false, 3, {0, 0, 0}},
        {"end marker in the middle moves on", [] { return table_with(1, {0, 255, 255}); }, 0, true, 2, {0, 0, 0, 255}},
        {"end marker last: nothing after it", [] { return table_with(1, {0, 255}); }, 0, true, 2, {0, 0, 0}},
        {"a released slot before the marker", [] { return table_with(1, {254, 255}); }, 0, true, 1, {0, 0, 255}},
        {"released at 10, asked at 10", released_at(10), 10, false, 3, {0, 0, 254}},
        {"released at 10, asked at 11", released_at(10), 11, false, 3, {0, 0, 254}},
        {"released at 10, asked at 12", released_at(10), 12, true, 2, {0, 0, 0}},
        {"no free dynamic slot", [] { return table_with(2, {0}); }, 0, false, 3, {0, 0, 0}},
        {"removed static among the statics",
         [] {
             // The removed static has a free_since long past at frame 100, yet the spawn is
             // refused and the slot keeps 253: static slots do not come back into use this way.
             MobyArray t = table_with(2, {0});
             t.records[1].state = 253;
             return t;
         },
         100, false, 3, {0, 253, 0}},
        {"only a future 255 slot", [] {
             // The waiting rule holds for 255 as well as for 254: free_since 5 is still ahead at
             // frame 4, so the only dynamic slot is refused.
             MobyArray t = table_with(1, {255});
             t.records[1].free_since = 5;
             return t;
         }, 4, false, 2, {0, 255}},
    };
    for (const SpawnCase& c : cases) {
        SCOPED_TRACE(c.name);
        MobyArray t = c.table();
        // Set to 3 whatever the table holds, to show that spawn adjusts the counter by one instead
        // of recounting: 3 becomes 2 when a slot is taken and stays 3 on refusal.
        t.free_count = 3;
        const SlotSpawn s = moby_slot_spawn(t, 77, std::nullopt, c.frame);
        EXPECT_EQ(s.taken, c.taken);
        EXPECT_EQ(s.slot, c.slot);
        std::vector<uint8_t> states;
        for (const MobyRecord& m : t.records) states.push_back(m.state);
        EXPECT_EQ(states, c.states_after);
        EXPECT_EQ(t.free_count, c.taken ? 2u : 3u);
        if (c.taken) {
            EXPECT_EQ(t.records[c.slot].class_id, 77);
        }
    }
}

// Fills a free slot with leftovers before spawning into it, so each default checked below has to
// come from the spawn and not from an already blank record.
TEST(MobySlotSpawn, FreshRecordWithoutTemplate) {
    MobyArray t = table_with(1, {255});
    MobyRecord& old = t.records[1];
    old.reserved_pair = {5, 6};
    old.pvars.assign(300, 9);
    old.position = {f(1.0f), f(2.0f), f(3.0f), f(4.0f)};
    old.manipulator_keys = {1, 2};
    old.free_since = 0;
    // The counter says nothing is free although slot 1 is. The spawn must still succeed, because
    // it goes by the slot states and not by the counter.
    t.free_count = 0;
    ASSERT_TRUE(moby_slot_spawn(t, 13, std::nullopt, 0).taken);
    const MobyRecord& m = t.records[1];
    EXPECT_EQ(t.free_count, 0u);  // never below 0
    // Only the first half of the pair is reset. The second outlives reuse of the slot, so
    // replacing the whole record with a blank one would break this.
    EXPECT_EQ(m.reserved_pair, (std::array<uint64_t, 2>{0, 6}));
    // The 300 leftover bytes are replaced by exactly 128 zeros, so neither the old size nor the
    // old contents reach the new moby.
    EXPECT_EQ(m.pvars, std::vector<uint8_t>(128, 0));
    EXPECT_TRUE(m.manipulators.empty() && m.manipulator_keys.empty());
    EXPECT_EQ(m.position, Ps2Vec{});
    EXPECT_EQ(m.flags, 0x0007);
    EXPECT_EQ(m.priority, 0);
    EXPECT_EQ(m.template_byte, 255);
    EXPECT_EQ(m.kept_in_grid, 0);
    EXPECT_EQ(m.hero_candidate, 0);
    EXPECT_EQ(m.anim.speed, f(0.0f));
    EXPECT_EQ(m.anim.step, f(0.0f));
    EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{64, 64, 64, 0}));
    // The grid rectangle of a moby in no cell: its top byte, 0x80, is what despawn goes by when it
    // decides whether to touch the grid.
    EXPECT_EQ(m.grid_rect, 0x80807f7fu);
    EXPECT_EQ(m.slot_tag, 1);
    EXPECT_EQ(m.slot_index, 1u);
    EXPECT_EQ(m.state, 0);
    EXPECT_EQ(m.group, 255);
    EXPECT_EQ(m.damage_slot, 255);
    EXPECT_EQ(m.reserved_7f80, 0x7f80);
    EXPECT_EQ(m.alpha, 0x80);
    EXPECT_EQ(m.applied_sequence, 255);
    EXPECT_EQ(m.looping_sound, 255);
    EXPECT_EQ(m.class_id, 13);
}

// A template and the record fields expected after spawning from it. Fields that follow one rule in
// all cases, such as priority, are checked in the loop instead; mode_byte is compared with
// anim.hold.
struct TemplateCase {
    const char* name;
    MobySpawnTemplate t;
    uint16_t flags;
    uint8_t hero_candidate;
    Ps2Float speed, step;
    uint8_t mode_byte;
    uint32_t colour_override;
    uint8_t width_a, width_b;
    Ps2Float scale;
};

TEST(MobySlotSpawn, TemplateRules) {
    const MobySpawnTemplate full{.has_update = 1, .routine_address = 0x2bb758, .scale = f(2.0f), .anim_mode = 0,
                                 .extra_flags = 0x1000, .kept_in_grid = 1, .priority = 9, .template_byte = 4};
    // Edits a copy of the full template, so a case spells out only what differs from it and the
    // cases can't affect each other.
    auto with = [&](std::function<void(MobySpawnTemplate&)> edit) {
        MobySpawnTemplate t = full;
        edit(t);
        return t;
    };
    // Simple templates ignore extra_flags: they give 0x0005, or 0x0007 without an update. The
    // others start from extra_flags, and a missing update adds 0x0002 (0x1000 becomes 0x1002)
    // unless the mode limit is above 1. Widths 1 and 7 both end as 24. Of these cases only mode 3
    // with class_driven exactly 1 gets the 0x00c0 bits, speed 0 and a hold of 3.
    const TemplateCase cases[] = {
        {"simple with update", with([](auto& t) { t.simple = 1; }), 0x0005, 0, f(0.0f), f(0.0f), 0, 0, 0, 0, f(0.0f)},
        {"simple without update", with([](auto& t) { t.simple = 1, t.has_update = 0; }), 0x0007, 0, f(0.0f), f(0.0f),
         0, 0, 0, 0, f(0.0f)},
        {"full", full, 0x1000, 1, f(1.0f), f(1.0f), 0, 0, 0, 0, f(2.0f)},
        {"full without update", with([](auto& t) { t.has_update = 0; }), 0x1002, 1, f(1.0f), f(1.0f), 0, 0, 0, 0,
         f(2.0f)},
        {"colour and widths",
         with([](auto& t) { t.colour_flag = 1, t.colour = 0x123456, t.width_a = 1, t.width_b = 7; }),
         0x1000 | 0x0010 | 0x0400, 1, f(1.0f), f(1.0f), 0, 0x123456, 24, 24, f(2.0f)},
        {"mode 2", with([](auto& t) { t.anim_mode = 2, t.class_driven = 1; }), 0x1000, 1, f(1.0f), f(1.0f), 0, 0, 0, 0,
         f(2.0f)},
        {"mode limit above 1 clears 0x0002",
         with([](auto& t) { t.has_update = 0, t.mode_limit = 2, t.anim_mode = 1, t.class_driven = 1; }), 0x1000, 1,
         f(1.0f), f(1.0f), 0, 0, 0, 0, f(2.0f)},
        {"class-driven", with([](auto& t) { t.anim_mode = 3, t.class_driven = 1; }), 0x1000 | 0x00c0, 1, f(0.0f),
         f(1.0f), 3, 0, 0, 0, f(2.0f)},
        {"class-driven byte 2 is not class-driven", with([](auto& t) { t.anim_mode = 1, t.class_driven = 2; }), 0x1000,
         1, f(1.0f), f(1.0f), 0, 0, 0, 0, f(2.0f)},
    };
    for (const TemplateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No statics and a single free slot, so the spawn can only land in slot 0.
        MobyArray t = table_with(0, {255});
        ASSERT_TRUE(moby_slot_spawn(t, 13, c.t, 0).taken);
        const MobyRecord& m = t.records[0];
        EXPECT_EQ(m.flags, c.flags);
        EXPECT_EQ(m.hero_candidate, c.hero_candidate);
        EXPECT_EQ(m.anim.speed, c.speed);
        EXPECT_EQ(m.anim.step, c.step);
        EXPECT_EQ(m.anim.hold, c.mode_byte);
        EXPECT_EQ(m.colour_override, c.colour_override);
        EXPECT_EQ(m.template_width_a, c.width_a);
        EXPECT_EQ(m.template_width_b, c.width_b);
        EXPECT_EQ(m.scale, c.scale);
        // The update flag, routine address and priority are taken from simple templates too.
        EXPECT_EQ(m.has_update, c.t.has_update);
        EXPECT_EQ(m.routine_address, 0x2bb758u);
        EXPECT_EQ(m.priority, 9);
        // A simple template's grid flag and template byte are not taken. The record keeps the
        // values a spawn without a template gives, 0 and 255, although the template says 1 and 4.
        EXPECT_EQ(m.kept_in_grid, c.t.simple ? 0 : 1);
        EXPECT_EQ(m.template_byte, c.t.simple ? 255 : 4);
    }
}

// Releases three slots in turn: a dynamic one that is in the grid, a static one in no cell, and a
// dynamic one while there is no grid at all.
TEST(DespawnMoby, ReleasesAndLeavesTheGrid) {
    GameState state = game_state_new();
    MobyArray t = table_with(1, {0, 0});
    // Slot 2 in cells (1, 1) .. (2, 1); slot 1 shares cell (1, 1).
    t.records[2].grid_rect = 0x01020101;
    // Rows are 64 cells wide, so cell (1, 1) is 1 * 64 + 1 = 65 and cell (2, 1) is 66. These are
    // the two cells the rectangle of slot 2 covers.
    auto& cells = state.spatial_grid->cells;
    cells[65] = {2, 1, 7};
    cells[66] = {9, 2};
    // A second handle on the same grid, standing for a reader that still holds it. Despawn then
    // has to change a copy and put that into the state, which the check on renderer below
    // confirms.
    const SharedSpatialGrid renderer = state.spatial_grid;

    despawn_moby_at(t, state, 2, 40);
    EXPECT_EQ(t.records[2].state, 254);
    // Frame 40 plus 2: the slot rests for two frames before a spawn may take it.
    EXPECT_EQ(t.records[2].free_since, 42u);
    EXPECT_EQ(t.records[2].grid_rect, 0x80807f7fu);
    // The last entry moves into the removed one's place, so {2, 1, 7} becomes {7, 1} and not {1,
    // 7}. Code that reads a cell can't count on its order surviving a despawn.
    EXPECT_EQ(state.spatial_grid->cells[65], (std::vector<uint16_t>{7, 1}));
    EXPECT_EQ(state.spatial_grid->cells[66], (std::vector<uint16_t>{9}));
    // The renderer's grid is left as it was.
    EXPECT_EQ(renderer->cells[65], (std::vector<uint16_t>{2, 1, 7}));

    // A moby in no cell (a top byte of 128 or more, whatever the other
    // bytes say) leaves the grid alone: a shared grid is not copied, and
    // without one none is made.
    const SharedSpatialGrid shared = state.spatial_grid;
    // The low bytes still look like a rectangle over real cells. Only the top byte, 0x80, says the
    // moby is in none.
    t.records[0].grid_rect = 0x80020101;
    despawn_moby_at(t, state, 0, 40);  // a static slot, in no cell
    // A static slot ends at 253, where a dynamic one ends at 254. That difference keeps removed
    // statics apart from slots that can be reused.
    EXPECT_EQ(t.records[0].state, 253);
    EXPECT_EQ(t.records[0].free_since, 42u);
    EXPECT_EQ(t.records[0].grid_rect, 0x80807f7fu);
    EXPECT_EQ(state.spatial_grid, shared);
    state.spatial_grid = nullptr;
    t.records[1].grid_rect = 0xff000000;
    despawn_moby_at(t, state, 1, 40);
    EXPECT_EQ(state.spatial_grid, nullptr);
    // The record's contents stay readable until the slot is reused.
    EXPECT_EQ(t.records[2].pvars.size(), 128u);
}

// Index 1 equals the table size, the first invalid slot. The program stops with a message instead
// of writing past the records.
TEST(DespawnMoby, SlotPastTheTableStops) {
    GameState state = game_state_new();
    MobyArray t = table_with(1, {});
    EXPECT_DEATH(despawn_moby_at(t, state, 1, 0), "index out of bounds: the len is 1 but the index is 1");
}

// The dynamic slots as pairs in table order, the frame to count at and the expected number. Order
// matters, since one slot can change how all later ones count.
struct RecountCase {
    const char* name;
    std::vector<std::pair<uint8_t, uint64_t>> dynamic;  // state, free since
    uint64_t frame;
    uint32_t count;
};

// A slot counts if it is 254 or 255 and its frame has come. Once a 255 slot has counted, every
// later slot does too, whatever its state: {255, 0}, {0, 0}, {200, 0}, {254, 9} at frame 0 gives
// 4. A 255 slot still waiting doesn't start this, so {255, 9}, {0, 0} gives 0.
TEST(FreeSlotRecount, CountsReusableSlotsAndAllAfterTheMarker) {
    const RecountCase cases[] = {
        {"all free", {{255, 0}, {255, 0}, {255, 0}}, 0, 3},
        {"live slots before the marker", {{0, 0}, {3, 0}, {255, 0}, {255, 0}}, 0, 2},
        {"every slot after the first 255 counts", {{255, 0}, {0, 0}, {200, 0}, {254, 9}}, 0, 4},
        {"a released slot counts once its frame came", {{254, 5}, {0, 0}}, 5, 1},
        {"a released slot waits for its frame", {{254, 6}, {0, 0}}, 5, 0},
        {"a waiting slot does not clear the mark", {{255, 0}, {254, 9}, {0, 0}}, 0, 3},
        {"a waiting marker sets no mark", {{255, 9}, {0, 0}}, 0, 0},
        {"no dynamic slot", {}, 0, 0},
    };
    for (const RecountCase& c : cases) {
        SCOPED_TRACE(c.name);
        MobyArray t = synthetic_moby_table(2, c.dynamic.size());
        for (size_t i = 0; i < c.dynamic.size(); ++i) {
            t.records[2 + i].state = c.dynamic[i].first;
            t.records[2 + i].free_since = c.dynamic[i].second;
        }
        // A stale value that no case expects, which shows that the recount replaces the counter
        // and doesn't add to it.
        t.free_count = 77;
        moby_free_slots_recount(t, c.frame);
        EXPECT_EQ(t.free_count, c.count);
    }
}

// A table without dynamic slots is fine and counts 0, as the case above shows. A first dynamic
// index beyond the table size stops the program.
TEST(FreeSlotRecount, FirstDynamicSlotPastTheTableStops) {
    MobyArray t = synthetic_moby_table(2, 0);
    t.first_dynamic = 3;
    EXPECT_DEATH(moby_free_slots_recount(t, 0), "index out of bounds: the len is 2 but the index is 3");
}

// The builder puts the hero in slot 0, so the four statics are slots 1 to 4 and the dynamic ones 5
// to 7. Slots 2 and 3 drop out by state and by flag, and slot 6 ends the walk before the live slot
// 7. That leaves 0, 1, 4 and 5.
TEST(InitialPass, RunsLiveMobysUpToTheFirstFreeSlot) {
    test::SyntheticLevel level = test::SyntheticLevelBuilder().static_moby(13).static_moby(14).static_moby(15)
                                     .static_moby(16).dynamic_slots(3).build();
    MobyArray& t = level.play->tick.mobys;
    t.records[2].state = 128;          // dormant
    t.records[3].flags = 0x0002;       // not in the update order
    t.records[5].state = 0;            // a dynamic slot before the marker
    t.records[7].state = 0;            // after the marker: never run
    t.records[6].state = 255;
    t.free_count = 0;
    GameState& game = level.play->game;
    ServicesContext ctx = services_context_new(t, level.play->tick.hero, level.play->tick.seed, *level.classes, game, 4);
    MobyRunHolder holder;
    // Filled beforehand so that the check below can see the pass empty the list.
    holder.flagged = {3};
    const uint64_t n = moby_initial_pass(holder, ctx);
    // The update step's bounds refresh advances the change counter of every
    // moby it ran for, and of no other.
    std::vector<uint64_t> ran;
    for (uint64_t slot = 0; slot < t.size(); ++slot)
        if (t.records[slot].change_counter != 0) ran.push_back(slot);
    EXPECT_EQ(ran, (std::vector<uint64_t>{0, 1, 4, 5}));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(holder.order, ran);
    EXPECT_TRUE(holder.flagged.empty());
    // The pass also sizes the blend-snapshot list to one entry for each slot of the table.
    EXPECT_EQ(game.class_anim_slots.size(), t.size());
    // The pass recounts the zeroed counter. Slot 7 counts although it is live, because it comes
    // after the marker in slot 6.
    EXPECT_EQ(t.free_count, 2u);  // slots 6 and 7
}

// The hero's slot comes from the body the hero wears if the record names one, otherwise from the
// first class-0 candidate whose state is below 253. If there is none, hero_found is false and
// hero_slot is the table size, here 3.
TEST(ServicesContext, FindsTheHeroMoby) {
    struct Case {
        const char* name;
        std::function<void(MobyArray&, HeroRecord&)> edit;
        bool found;
        uint64_t slot;
    };
    const Case cases[] = {
        {"the first class-0 candidate", [](MobyArray&, HeroRecord&) {}, true, 0},
        {"removed hero moby", [](MobyArray& t, HeroRecord&) { t.records[0].state = 253; }, false, 3},
        {"state 252 still counts", [](MobyArray& t, HeroRecord&) { t.records[0].state = 252; }, true, 0},
        {"not a candidate", [](MobyArray& t, HeroRecord&) { t.records[0].hero_candidate = 0; }, false, 3},
        {"a later candidate",
         [](MobyArray& t, HeroRecord&) {
             // Slot 2 is built as class 14, so it needs both edits: the candidate flag counts only
             // together with class 0.
             t.records[0].hero_candidate = 0;
             t.records[2].class_id = 0;
             t.records[2].hero_candidate = 1;
         },
         true, 2},
        {"the body the hero wears",
         [](MobyArray&, HeroRecord& h) {
             // Slot 9 lies past this three-slot table, so the expected answer can only come from
             // body_moby and not from a search of the records.
             h.active_body = 2;
             h.body_moby = 9;
         },
         true, 9},
        {"another body without its slot", [](MobyArray&, HeroRecord& h) { h.active_body = 2; }, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SyntheticLevel level = test::SyntheticLevelBuilder().static_moby(13).static_moby(14).build();
        MobyArray& t = level.play->tick.mobys;
        HeroRecord& hero = level.play->tick.hero;
        hero.position = {f(5.0f), f(6.0f), f(7.0f), f(1.0f)};
        c.edit(t, hero);
        const ServicesContext ctx =
            services_context_new(t, hero, level.play->tick.seed, *level.classes, level.play->game, 11);
        EXPECT_EQ(ctx.hero_found, c.found);
        EXPECT_EQ(ctx.hero_slot, c.slot);
        // From here on the checks cover what a new context holds before a caller sets anything:
        // the view at the hero's position, an identity camera rotation, neutral level and
        // inventory tables, and no optional providers.
        EXPECT_EQ(ctx.view_position, hero.position);
        EXPECT_EQ(ctx.frame, 11u);
        EXPECT_EQ(ctx.camera_rotation, (std::array{f(1.0f), f(0.0f), f(0.0f), f(0.0f), f(1.0f), f(0.0f), f(0.0f),
                                                   f(0.0f), f(1.0f)}));
        EXPECT_EQ(ctx.level_groups->entry_state(3, 1), 255);
        EXPECT_EQ(ctx.inventory->item_value(3), -1);
        EXPECT_FALSE(ctx.particles || ctx.sound || ctx.unported || ctx.collision_world || ctx.level_value);
    }
}

TEST(ServicesContext, NeutralAndRealProviders) {
    const LevelGroupTable& neutral = neutral_level_group_table();
    EXPECT_EQ(neutral.entry_byte(0), 255);
    EXPECT_EQ(neutral.entry_state(4, 7), 255);
    EXPECT_EQ(neutral.entry_word(15), 0x7fffffffu);

    LevelGroupRecords level;
    level.level = 6;
    level.bytes[15] = 3;
    level.states[2] = 9;
    level.words[0] = 44;
    EXPECT_EQ(level.entry_byte(15), 3);
    // The tables have 16 entries, so 15 is the last and 16 reads as 0 instead of failing.
    EXPECT_EQ(level.entry_byte(16), 0);
    EXPECT_EQ(level.entry_state(2, 6), 9);
    // The states belong to level 6 only. Asking about entry 2 for level 5 gives 0, although the
    // entry holds 9.
    EXPECT_EQ(level.entry_state(2, 5), 0);
    EXPECT_EQ(level.entry_word(0), 44u);
    EXPECT_EQ(level.entry_word(16), 0u);

    InventoryCopy copy;
    // Item 36 is the last one. Filling it shows that the empty answers for item 37 in the loop
    // come from the range check and not from a blank table.
    copy.bytes[36] = 1;
    copy.values[36] = 8;
    const InventoryView& none = neutral_inventory_view();
    // Both views must answer alike here: an item past the end has value -1 and zeros elsewhere,
    // and the pickup classes and messages don't depend on what the inventory holds.
    for (const InventoryView* view : {static_cast<const InventoryView*>(&copy), &none}) {
        EXPECT_EQ(view->item_byte(37), 0);
        EXPECT_EQ(view->item_amount(37), 0u);
        EXPECT_EQ(view->item_first_word(37), 0);
        EXPECT_EQ(view->item_second_word(37), 0);
        EXPECT_EQ(view->item_value(37), -1);
        // The fixed tables of the weapon items.
        EXPECT_EQ(view->pickup_class(10), 226);
        EXPECT_EQ(view->pickup_class(25), 1449);
        EXPECT_EQ(view->pickup_class(12), 0);
        EXPECT_EQ(view->pickup_class(9), 0);
        EXPECT_EQ(view->pickup_class(26), 0);
        // Item n has a message only if bit n - 10 of the mask is set. Items 10 and 23 use bits 0
        // and 13, which are set; item 18 uses bit 8, which is clear, and so gets 0.
        EXPECT_EQ(view->item_message(10, 1), 21430);
        EXPECT_EQ(view->item_message(23, 0), 21445);
        EXPECT_EQ(view->item_message(12, 1), 0);  // bit 2 of 0xE6EB is clear
        EXPECT_EQ(view->item_message(18, 0), 0);
    }
    EXPECT_EQ(copy.item_byte(36), 1);
    EXPECT_EQ(copy.item_value(36), 8);
    EXPECT_EQ(none.item_pair(), (std::pair<uint64_t, uint32_t>{~uint64_t{0}, ~uint32_t{0}}));
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

TEST(MobyAnimSnapshot, SummariesStatesAndSharedHandles) {
    GameState state = game_state_new();
    MobyArray t = synthetic_moby_table(2, 1);
    MobyRecord& m = t.records[1];
    m.class_id = 500;
    m.bounds = {f(1.0f), f(2.0f), f(3.0f), f(4.0f)};
    m.position = {f(5.0f), f(6.0f), f(7.0f), f(8.0f)};
    // Sixteen neighbouring float values starting at 1.0, all different, so a row built from the
    // wrong elements would show.
    for (size_t i = 0; i < 16; ++i) m.matrix[i] = Ps2Float::from_bits(0x3f800000 + static_cast<uint32_t>(i));
    m.scale = f(0.5f);
    m.rig_word = 0x99;
    m.change_counter = 3;
    m.flags = 0x1040;
    m.kept_in_grid = 1;
    m.anim.target_sequence = 4;

    MobyAnimSnapshot s = moby_anim_snapshot(t, state);
    ASSERT_EQ(s.summaries.size(), 3u);
    // Slot lookup gives an optional, empty past the end as for slot 3 below. The size check before
    // this makes the dereference valid.
    const MobySummary r = *s.summary(1);
    EXPECT_EQ(r.bounds, m.bounds);
    EXPECT_EQ(r.position, (std::array{f(5.0f), f(6.0f), f(7.0f)}));
    // Row 1 is elements 4 to 6. The fourth element of the row is dropped, as is the fourth
    // component of the position.
    EXPECT_EQ(r.rows[1], (std::array{m.matrix[4], m.matrix[5], m.matrix[6]}));
    EXPECT_EQ(r.scale, f(0.5f));
    EXPECT_EQ(r.rig_word, 0x99u);
    // The shift binds before the or, so this is 0x10003, with the change counter of 3 in the low
    // half.
    EXPECT_EQ(r.change_stamp, 3u | 1u << 16);
    EXPECT_EQ(r.flags, 0x1040);
    EXPECT_EQ(r.class_id, 500);
    EXPECT_EQ(r.kept_in_grid, 1);
    EXPECT_FALSE(s.summary(3).has_value());
    EXPECT_EQ(s.anim_states[1].target_sequence, 4);
    EXPECT_EQ(s.class_ids, (std::vector<uint16_t>{0, 500, 0}));
    // Compares handles and not contents: the snapshot shares the grid and the level record with
    // the state.
    EXPECT_EQ(s.spatial_grid, state.spatial_grid);
    EXPECT_EQ(s.level_record, state.shared_level_record);
    // The blend snapshots come along only while one is in use.
    EXPECT_TRUE(s.blend_snapshots.empty());
    // Three empty entries still count as none in use. One filled entry is enough to bring the
    // whole list along, and its size stays 3 so that it can be indexed by slot.
    state.class_anim_slots.resize(3);
    EXPECT_TRUE(moby_anim_snapshot(t, state).blend_snapshots.empty());
    state.class_anim_slots[2] = formats::MobyFrame{};
    EXPECT_EQ(moby_anim_snapshot(t, state).blend_snapshots.size(), 3u);
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// One hero, one static and two dynamic slots make four, with the first dynamic slot at 2. The
// template is given after the moby it applies to, and slot 1 still gets its routine address.
TEST(SyntheticLevel, LaysOutSlotsTemplatesAndClassData) {
    const MobySpawnTemplate bolt{.has_update = 1, .routine_address = 0x2bb758, .priority = 3};
    const test::SyntheticLevel level = test::SyntheticLevelBuilder()
                                           .static_moby(13, {f(2.0f), f(3.0f), f(0.0f), f(1.0f)})
                                           .class_template(13, bolt)
                                           .class_data(13)
                                           .dynamic_slots(2)
                                           .build();
    const MobyArray& t = level.play->tick.mobys;
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t.first_dynamic, 2u);
    EXPECT_EQ(t.free_count, 2u);
    EXPECT_EQ(t.records[0].hero_candidate, 1);
    EXPECT_EQ(t.records[1].routine_address, 0x2bb758u);
    EXPECT_EQ(t.records[1].position.x, f(2.0f));
    EXPECT_EQ(t.records[3].state, 255);
    EXPECT_EQ(level.play->tick.seed, 1234u);
    // The hero record and the hero's moby in slot 0 must start at the same place.
    EXPECT_EQ(level.play->tick.hero.position, t.records[0].position);
    EXPECT_EQ(level.classes->class_spawn_template(13), bolt);
    EXPECT_FALSE(level.classes->class_spawn_template(14).has_value());
    const formats::MobyBindPose* data = level.classes->class_data(13);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->joint_count, 1u);
    ASSERT_EQ(data->sequences.size(), 1u);
    ASSERT_TRUE(data->sequences[0].has_value());
    EXPECT_EQ(data->sequences[0]->frames.size(), 2u);
    EXPECT_EQ(level.classes->class_data(14), nullptr);
}

// The space scenes' and the ship's bytes count once one leaves 0, so that a
// moby without them digests as before they existed.
TEST(MobyDigest, TheSceneAndShipBytesCountOnceSet) {
    // Starts from a default record each time, so two digests differ only through the one edited
    // field.
    const auto digest = [](void (*edit)(MobyRecord&)) {
        MobyRecord m;
        edit(m);
        Digest d;
        digest_fields(d, m);
        return d.finish();
    };
    const uint64_t plain = digest([](MobyRecord&) {});
    // Two of the edits set a different byte to the same value, 1. Their digests must still differ,
    // so the digest has to reflect which field was set and not just the value.
    const std::pair<const char*, void (*)(MobyRecord&)> edits[] = {
        {"scene layer", [](MobyRecord& m) { m.scene_layer = 24; }},
        {"effect byte", [](MobyRecord& m) { m.effect_byte = 1; }},
        {"effects on", [](MobyRecord& m) { m.effects_on = 1; }},
        {"ship-effect spread", [](MobyRecord& m) { m.ship_effect_spread = -1; }},
    };
    // Collects each digest as it goes, so every edit is compared with the plain record and with
    // all the edits before it.
    std::vector<uint64_t> seen{plain};
    for (const auto& [name, edit] : edits) {
        const uint64_t d = digest(edit);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), d), 0) << name;
        seen.push_back(d);
    }
}

}  // namespace
}  // namespace qz::game
