// Spawning, removal and the bounds refresh of class code.
#include "qz-game/src/moby_update/services/spawning.hpp"

#include <gtest/gtest.h>

#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Checks that spawning, removal and refresh keep a moby's record, its entry in class_anim_slots
// and the grid cells listing its slot in step. Each test builds a small level, edits its records
// directly, makes the call and reads the same level back. The context carries the frame number,
// from which a removal works out when the slot is free again. Grid rectangles pack first column,
// first row, last column and last row from the low byte up, and a cell's index is row * 64 +
// column.
constexpr uint32_t cell_rect(uint32_t c, uint32_t r) { return c | r << 8 | c << 16 | r << 24; }

TEST(SpawnMoby, TakesTheTemplateAndTheFirstSequencesBytes) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(11, 3);  // slots 12..14 dynamic
    level.classes->data[101] = level.classes->data.at(100);       // sequence 0: looping sound 21
    level.classes->data[101].sequences[0]->header[18] = 6;         // six triggers
    // Five entries do not reach slot 12, so the spawn has to grow the list to 12 + 1 = 13 entries,
    // with 5 to 12 empty.
    level.game.class_anim_slots.resize(5);
    level.game.class_anim_slots[2] = formats::MobyFrame{};
    ServicesContext ctx = level.context(40);
    const SlotSpawn s = spawn_moby(ctx, 101);
    ASSERT_TRUE(s.taken);
    EXPECT_EQ(s.slot, 12u);
    const MobyRecord& m = level.table.records[12];
    EXPECT_EQ(m.class_id, 101);
    EXPECT_EQ(m.routine_address, 0x2bb758u) << "from the spawn template";
    EXPECT_EQ(m.priority, 3);
    EXPECT_EQ(m.looping_sound, 21);
    EXPECT_EQ(m.anim.trigger_count, 6);
    ASSERT_EQ(level.game.class_anim_slots.size(), 13u);
    for (size_t i = 5; i < 13; ++i) EXPECT_FALSE(level.game.class_anim_slots[i]) << i;
    EXPECT_TRUE(level.game.class_anim_slots[2]) << "other entries stay";
}

TEST(SpawnMoby, AReusedSlotStartsWithoutSnapshot) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 2);
    level.table.records[2].state = moby_state::kRemoved;
    // The spawn below also runs in frame 3: a slot can be taken from free_since itself on, not one
    // frame later.
    level.table.records[2].free_since = 3;
    level.game.class_anim_slots.assign(4, formats::MobyFrame{});
    ServicesContext ctx = level.context(3);
    const SlotSpawn s = spawn_moby(ctx, 7);  // a class the provider does not know
    ASSERT_TRUE(s.taken);
    EXPECT_EQ(s.slot, 2u);
    EXPECT_FALSE(level.game.class_anim_slots[2]);
    EXPECT_EQ(level.table.records[2].flags, 0x0007) << "spawned without template";
    EXPECT_EQ(level.table.records[2].looping_sound, 255);
}

TEST(SpawnMoby, NoFreeSlotChangesNothing) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 1);
    // Slot 4 is the one dynamic slot here, and state 0 makes it occupied.
    level.table.records[4].state = 0;
    level.game.class_anim_slots.resize(2);
    const MobyArray before = level.table;
    ServicesContext ctx = level.context(3);
    const SlotSpawn s = spawn_moby(ctx, 101);
    EXPECT_FALSE(s.taken);
    // A failed spawn returns a slot outside the table, so taken must be tested before indexing
    // with it.
    EXPECT_GE(s.slot, level.table.size());
    EXPECT_EQ(level.table, before);
    EXPECT_EQ(level.game.class_anim_slots.size(), 2u);
}

TEST(DespawnMoby, LeavesTheGridAndTheRenderersCopy) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 2);
    MobyRecord& m = level.table.records[2];
    m.state = 0;
    m.grid_rect = 1 | 1 << 8 | 2 << 16 | 1 << 24;  // columns 1..2 of row 1
    SpatialGrid& grid = *level.game.spatial_grid;
    grid.cells[65] = {2, 9};
    grid.cells[66] = {9, 2, 2};
    // This second owner makes the removal write to a copy. Afterwards level.game.spatial_grid
    // points to a new grid, while the renderer and the reference above still see the old one, so
    // the checks go through the pointer again.
    const SharedSpatialGrid renderer = level.game.spatial_grid;
    ServicesContext ctx = level.context(10);
    despawn_moby(ctx, 2);
    EXPECT_EQ(m.state, moby_state::kRemoved);
    // Removed in frame 10, free again from 10 + 2 = 12.
    EXPECT_EQ(m.free_since, 12u);
    EXPECT_EQ(m.grid_rect, kNoGridCells);
    EXPECT_EQ(level.game.spatial_grid->cells[65], (std::vector<uint16_t>{9}));
    EXPECT_EQ(level.game.spatial_grid->cells[66], (std::vector<uint16_t>{9, 2})) << "the first entry only";
    EXPECT_EQ(renderer->cells[65], (std::vector<uint16_t>{2, 9}));
    // Twice in a frame: still removed, free from the same frame on.
    despawn_moby(ctx, 2);
    EXPECT_EQ(m.state, moby_state::kRemoved);
    EXPECT_EQ(m.free_since, 12u);
    // The first removal left kNoGridCells as the rectangle, so the second has no cells to visit
    // and the remaining 2 stays.
    EXPECT_EQ(level.game.spatial_grid->cells[66], (std::vector<uint16_t>{9, 2}));
    // A static slot is removed for good.
    despawn_moby(ctx, 1);
    EXPECT_EQ(level.table.records[1].state, moby_state::kRemovedStatic);
}

TEST(DespawnMobyDeathTest, ASlotPastTheTableStops) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    ServicesContext ctx = level.context(1);
    EXPECT_DEATH(despawn_moby(ctx, 2), "index out of bounds: the len is 2 but the index is 2");
}

TEST(RefreshGrid, TableOfCases) {
    struct Case {
        const char* name;
        uint8_t kept, state;
        float x;
        uint32_t rect;      // stored afterwards
        bool in_new_cell;   // the slot listed in cell (6, 6)
        bool in_old_cell;   // the slot still listed in cell (1, 1)
    };
    const Case cases[] = {
        {"moved to its new cell", 1, 0, 100.0f, cell_rect(6, 6), true, false},
        {"not kept in the grid", 0, 0, 100.0f, cell_rect(1, 1), false, true},
        {"dormant", 1, 130, 100.0f, cell_rect(1, 1), false, true},
        {"state 128 is already dormant", 1, 128, 100.0f, cell_rect(1, 1), false, true},
        {"state 127 still moves", 1, 127, 100.0f, cell_rect(6, 6), true, false},
        {"outside the grid: the old rectangle and cells stay", 1, 0, 0.5f, cell_rect(1, 1), false, true},
    };
    for (const Case& c : cases) {
        test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
        MobyRecord& m = level.table.records[1];
        m.class_id = 101;
        m.scale = ps2::kOne;
        m.kept_in_grid = c.kept;
        m.state = c.state;
        // With y fixed at row 6, x alone decides: 100 gives column 6, 0.5 is off the grid.
        m.position = {f(c.x), f(100.0f), ps2::kZero, ps2::kOne};
        m.grid_rect = cell_rect(1, 1);
        // Index 65 is 1 * 64 + 1, the cell named by the rectangle stored above.
        level.game.spatial_grid->cells[65] = {1};
        moby_refresh_grid(level.game, level.table, *level.classes, 1);
        EXPECT_EQ(m.grid_rect, c.rect) << c.name;
        const auto& cells = level.game.spatial_grid->cells;
        EXPECT_EQ(cells[6 * 64 + 6] == std::vector<uint16_t>{1}, c.in_new_cell) << c.name;
        EXPECT_EQ(cells[65] == std::vector<uint16_t>{1}, c.in_old_cell) << c.name;
        // The counter rises even where the grid stays untouched, for a moby not kept in it or
        // outside it; states from 128 up skip the recomputation too.
        EXPECT_EQ(m.change_counter, c.state < 128 ? 1 : 0) << c.name << ": the bounds are recomputed";
    }
}

}  // namespace
}  // namespace qz::game
