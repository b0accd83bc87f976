// A list page's frame: the update and the draw of a focused list of 12
// entries, the cursor moving every frame (target under 50 us).
#include <benchmark/benchmark.h>

#include "qz-game/src/menus/pause/list.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game {
namespace {

void BM_ListWidgetPageFrame(benchmark::State& bench) {
    constexpr uint32_t page = 0x1B6000, widget = 0x1B6100;
    PauseMenu menu;
    menu.current_page = page;
    menu.page_map[page].focus = widget;
    menu.style.highlight_cap = 8;
    WidgetEntry e;
    e.kind = 0;
    for (int16_t k = 0; k < 12; ++k) e.table.push_back({0x1B7000u + uint32_t(k), int16_t(20206 + k % 3), 3, 0, 0});
    e.payload[kListFlagsWord] = list_flag::kWraps;
    e.payload[kPayloadRect + 2] = 200;
    e.payload[kPayloadRect + 3] = 300;
    menu.widget_map[widget] = e;
    menus::MenuContext context;
    context.tables = test::menu_fixture_data();
    const std::vector<uint32_t> values(20, 1);
    MenuPadInput input;
    input.pressed = kPadDown;
    for (auto _ : bench) {
        PauseMenuOutput out;
        list_widget_update(menu, widget, input, 1, values, out);
        MenuDrawList list;
        benchmark::DoNotOptimize(list_widget_draw(menu, widget, context, list));
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_ListWidgetPageFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
