// A weapon or gadget page's frame (target under 50 us each): the update and
// the draw of a focused 5 x 4 item grid in its slot's box, and of a focused
// icon column of 16 owned items, the cursor moving every frame.
#include <benchmark/benchmark.h>

#include <bit>

#include "qz-game/src/menus/pause/grid.hpp"
#include "qz-game/src/menus/pause/icon_column.hpp"
#include "qz-game/src/menus/pause/rules.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game {
namespace {

// Times one frame of two item pages, an update followed by a draw, with Google Benchmark. Both
// functions build their menu once, draw it a first time to see that something comes out, and then
// repeat the frame on that same menu, so the cursor carries over between passes. The output and
// the draw list are new in each pass, and making them is part of the time.
constexpr uint32_t kBenchPage = 0x1B9000, kBenchGrid = 0x1B9100, kBenchColumn = 0x1B9200;
constexpr int16_t kBenchArt = static_cast<int16_t>(kMenuArtSequence - 65536);

void BM_ItemGridPageFrame(benchmark::State& bench) {
    PauseMenu menu;
    menu.current_page = kBenchPage;
    menu.page_map[kBenchPage].focus = kBenchGrid;
    menu.style.menu_colour = 0x80102030;
    ModelPreviewBoxes boxes;
    // Three corners of a box 10 wide and 8 high, at index 2 to match the grid's slot. Five columns
    // of 1.5 + 0.5 come to 10 and four rows to 8.
    boxes.boxes[2] = {{{1, 2, 3}, {11, 2, 3}, {1, 10, 3}}};
    menu.preview_boxes = boxes;
    WidgetEntry g;
    g.kind = kWidgetGrid;
    g.slot = 2;
    set_widget_word(g, kGridColumns, 5);
    set_widget_word(g, kGridRows, 4);
    // The payload holds 32-bit words, so a float goes in as its bits; a plain assignment would
    // turn 0.5 into 0.
    g.payload[kGridMarginX] = std::bit_cast<uint32_t>(0.5f);
    g.payload[kGridMarginY] = std::bit_cast<uint32_t>(0.5f);
    g.payload[kGridCellW] = std::bit_cast<uint32_t>(1.5f);
    g.payload[kGridCellH] = std::bit_cast<uint32_t>(1.5f);
    set_widget_word(g, kPayloadRect + 2, 200);
    set_widget_word(g, kPayloadRect + 3, 160);
    for (int16_t k = 0; k < 20; ++k) g.cells.push_back({kBenchArt, int16_t(k % 3), int16_t(k % 2), int16_t(1 + k), 0});
    menu.widget_map[kBenchGrid] = g;
    menu.item_table = std::make_shared<const std::vector<MenuItemRecord>>(30);
    MenuGameView game;
    // Owns the odd items 1 to 19, so ten of the twenty cells are owned and ten are not.
    for (size_t k = 1; k <= 20; k += 2) game.owned.at(k) = 1;
    game.level_flags.at(5) = 1;
    const HudData source = test::menu_fixture_data();
    MenuDrawList first;
    // A draw that returned early would give a good time for no work. After SkipWithError the timed
    // loop makes no pass.
    if (grid_draw(menu, kBenchGrid, source, game, 0, first) != 2 || first.size() < 10)
        bench.SkipWithError("the grid draws nothing");
    MenuPadInput input;
    input.pressed = kPadRight;
    uint8_t frame = 0;
    for (auto _ : bench) {
        PauseMenuOutput out;
        grid_update(menu, kBenchGrid, input, game, out);
        MenuDrawList list;
        benchmark::DoNotOptimize(grid_draw(menu, kBenchGrid, source, game, frame++, list));
        // Keeps the compiler from dropping the work on a list that is not read afterwards.
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_ItemGridPageFrame)->Unit(benchmark::kMicrosecond);

void BM_IconColumnPageFrame(benchmark::State& bench) {
    PauseMenu menu;
    menu.current_page = kBenchPage;
    menu.page_map[kBenchPage].focus = kBenchColumn;
    menu.page_map[kBenchPage].slots[0] = kBenchColumn;
    menu.style.menu_colour = 0x80123456;
    WidgetEntry w;
    w.kind = kWidgetIconColumn;
    for (int16_t k = 0; k < 16; ++k) w.cells.push_back({kBenchArt, int16_t(k % 3), 0, 0, 0});
    set_widget_word(w, kPayloadRect + 2, 60);
    // 300 pixels are 4800 sixteenths, while 16 icons take 16 * 608 = 9728, so the column has to
    // scroll.
    set_widget_word(w, kPayloadRect + 3, 300);
    menu.widget_map[kBenchColumn] = w;
    const HudData source = test::menu_fixture_data();
    MenuDrawList first;
    if (icon_column_draw(menu, kBenchColumn, source, 0, first) != 2 || first.size() < 5)
        bench.SkipWithError("the column draws nothing");
    MenuPadInput input;
    input.pressed = kPadDown;
    uint8_t frame = 0;
    for (auto _ : bench) {
        PauseMenuOutput out;
        icon_column_update(menu, kBenchColumn, input, out);
        MenuDrawList list;
        benchmark::DoNotOptimize(icon_column_draw(menu, kBenchColumn, source, frame++, list));
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_IconColumnPageFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
