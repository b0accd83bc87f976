// A frame of the Port Options page: the choices widget's step with Cross
// and its drawing of four rows and both arrows (target under 50 us).
#include <benchmark/benchmark.h>

#include "qz-game/src/menus/pause/port/port_options.hpp"
#include "qz-game/src/menus/pause/port/port_page.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game {
namespace {

void BM_PortPageFrame(benchmark::State& bench) {
    PauseMenu menu;
    WidgetEntry w;
    w.kind = 12;
    for (size_t row = 0; row < kPortOptionCount; ++row) set_widget_word(w, kPortMasksWord + row, -1);
    set_widget_word(w, kPayloadRect + 2, 300);
    set_widget_word(w, kPayloadRect + 3, 200);
    set_widget_word(w, kPortSelectedRow, 5);
    set_widget_word(w, kPortFirstRow, 3);
    menu.widget_map[kPortChoicesWidget] = w;
    PageEntry page;
    page.focus = kPortChoicesWidget;
    menu.page_map[kPortPage] = page;
    menu.current_page = kPortPage;
    const HudData source = test::menu_fixture_data();
    MenuDrawList list;
    for (auto _ : bench) {
        PauseMenuOutput out;
        benchmark::DoNotOptimize(port_page_update(menu, kPortChoicesWidget, {.pressed = kPadCross}, out));
        list.clear();
        benchmark::DoNotOptimize(port_page_draw(menu, kPortChoicesWidget, source, list));
    }
}
BENCHMARK(BM_PortPageFrame);

}  // namespace
}  // namespace qz::game
