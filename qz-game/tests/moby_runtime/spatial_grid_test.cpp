// The spatial grid: cell rectangles of bounding spheres, moving a slot's
// entries between rectangles, and copying the grid before a write while the
// renderer still holds it.
#include "qz-game/src/moby_runtime/spatial_grid.hpp"

#include "qz-game/src/moby_runtime/moby.hpp"

#include <gtest/gtest.h>
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Packs first column, first row, last column and last row from the low byte up, so rect(2, 0, 3,
// 0) is 0x00030002. Each argument must fit in a byte, or it spills into the next field.
constexpr uint32_t rect(uint32_t c0, uint32_t r0, uint32_t c1, uint32_t r1) { return c0 | r0 << 8 | c1 << 16 | r1 << 24; }

TEST(GridCellRect, TableOfSpheres) {
    struct Case {
        const char* name;
        float x, y, r;  // world units x 1024
        uint32_t rect;
        bool storable;
    };
    // A cell is 16384 units wide. For the edge case, x runs from 49052 to 49452, which gives
    // columns 2 and 3. In the truncation case centre and radius lose their fractions before they
    // are added: 16383 + 0 stays in cell 0, while 16383.9 + 0.9 would reach cell 1.
    const Case cases[] = {
        {"x = 100 world units, radius 2: column 6 to 6", 102400.0f, 102400.0f, 2048.0f, rect(6, 6, 6, 6), true},
        {"across a cell edge", 16384.0f * 3 + 100.0f, 500.0f, 200.0f, rect(2, 0, 3, 0), true},
        {"reaching below x = 0", 1000.0f, 50000.0f, 2000.0f, rect(255, 2, 0, 3), false},
        {"reaching below y = 0", 50000.0f, 10.0f, 20.0f, rect(3, 255, 3, 0), false},
        {"fractions truncate toward zero", 16383.9f, 16383.9f, 0.9f, rect(0, 0, 0, 0), true},
        {"last column 63", 1048575.0f, 5.0f, 0.0f, rect(63, 0, 63, 0), true},
        {"column 64 wraps the byte", 1048576.0f + 5.0f, 5.0f, 0.0f, rect(64, 0, 64, 0), false},
        {"a huge x saturates", 3.0e9f, 5.0f, 0.0f, rect(0xff, 0, 0xff, 0), false},
    };
    for (const Case& c : cases) {
        // The fourth component carries the radius. The height of 7.0 has no place in the packed
        // rectangle.
        const uint32_t got = grid_cell_rect(Ps2Vec{f(c.x), f(c.y), f(7.0f), f(c.r)});
        EXPECT_EQ(got, c.rect) << c.name;
        EXPECT_EQ(grid_rect_storable(got), c.storable) << c.name;
    }
}

TEST(GridMoveCells, OnlyTheCellsEnteredOrLeftChange) {
    SpatialGrid g;
    // Cells are indexed as row * 64 + column, so columns 1 to 2 of rows 1 to 2 are cells 65, 66,
    // 129 and 130.
    grid_move_cells(g, 9, kNoGridCells, rect(1, 1, 2, 2));
    for (uint32_t cell : {65u, 66u, 129u, 130u}) EXPECT_EQ(g.cells[cell], (std::vector<uint16_t>{9})) << cell;
    g.cells[66].insert(g.cells[66].begin(), 4);  // another slot in a kept cell
    // The rectangle shifts right by one column: column 1 is left, column 3 is entered, and column
    // 2 belongs to both.
    grid_move_cells(g, 9, rect(1, 1, 2, 2), rect(2, 1, 3, 2));
    EXPECT_TRUE(g.cells[65].empty());
    EXPECT_TRUE(g.cells[129].empty());
    EXPECT_EQ(g.cells[66], (std::vector<uint16_t>{4, 9})) << "column 2 is left alone";
    EXPECT_EQ(g.cells[130], (std::vector<uint16_t>{9}));
    EXPECT_EQ(g.cells[67], (std::vector<uint16_t>{9}));
    EXPECT_EQ(g.cells[131], (std::vector<uint16_t>{9}));
}

TEST(GridMoveCells, RemovalMovesTheLastEntryIntoTheGap) {
    SpatialGrid g;
    g.cells[0] = {3, 9, 5, 9, 7};
    // One call takes out one entry: the first 9 is overwritten by the last element, 7, and the
    // list shrinks by one. The second 9 stays, and the order of a cell's list is not kept.
    grid_move_cells(g, 9, rect(0, 0, 0, 0), kNoGridCells);
    EXPECT_EQ(g.cells[0], (std::vector<uint16_t>{3, 7, 5, 9}));
}

TEST(GridMoveCells, RectanglesOfNoCellAndCellsPastTheGrid) {
    SpatialGrid g;
    grid_move_cells(g, 1, kNoGridCells, rect(1, 1, 1, 128));
    for (const auto& c : g.cells) ASSERT_TRUE(c.empty()) << "a top byte of exactly 128 is no cell";
    // Slot 2 is in no cell yet, so the old rectangle has nothing to give up, and the new cell must
    // still receive its entry.
    grid_move_cells(g, 2, 0x80000000u | rect(1, 1, 1, 1), rect(5, 5, 5, 5));
    EXPECT_EQ(g.cells[5 * 64 + 5].size(), 1u);
    // A last column of 64 reaches into column 0 of the next row; rows past
    // 63 lie outside the 4096 cells and are skipped.
    grid_move_cells(g, 3, kNoGridCells, rect(63, 63, 64, 64));
    EXPECT_EQ(g.cells[4095], (std::vector<uint16_t>{3}));
    size_t total = 0;
    for (const auto& c : g.cells) total += c.size();
    // The two entries are slot 2 in cell 325 and slot 3 in cell 4095.
    EXPECT_EQ(total, 2u);
    grid_move_cells(g, 7, kNoGridCells, rect(64, 0, 64, 0));
    EXPECT_EQ(g.cells[64], (std::vector<uint16_t>{7})) << "column 64 of row 0 is column 0 of row 1";
}

TEST(SpatialGridMakeMut, WritesNeverReachTheRenderersCopy) {
    SharedSpatialGrid game = std::make_shared<SpatialGrid>();
    game->cells[10] = {1};
    SpatialGrid* before = game.get();
    EXPECT_EQ(&spatial_grid_make_mut(game), before) << "the only holder writes in place";
    const SharedSpatialGrid renderer = game;
    // This reference must be taken after the renderer shares the grid: the call points game at a
    // fresh copy, and a reference from before would still lead to the renderer's grid.
    SpatialGrid& mine = spatial_grid_make_mut(game);
    EXPECT_NE(&mine, renderer.get());
    grid_move_cells(mine, 2, kNoGridCells, rect(10, 0, 10, 0));
    EXPECT_EQ(renderer->cells[10], (std::vector<uint16_t>{1}));
    EXPECT_EQ(game->cells[10], (std::vector<uint16_t>{1, 2}));
}

}  // namespace
}  // namespace qz::game
