// One front-end tick of the main menu: the step and the draw list of six rows
// with their two GUI sprites each (budget: 20 µs, a thousandth of the frame).
#include <benchmark/benchmark.h>

#include "qz-game2/src/front_end/menu.hpp"

namespace qz::game2 {
namespace {

formats::GuiSprite bench_menu_sprite() {
    formats::GuiSprite s;
    s.scale = 1.0f;
    s.frames = {{formats::GuiJoint{}}, {formats::GuiJoint{}}};
    s.frames[0][0].rotation = {0, 0, 0, 1};
    s.frames[1][0].rotation = {0, 0, 0.3f, 0.95f};
    for (uint8_t i = 0; i < 16; ++i) {
        formats::GuiVertex v;
        v.x = float(i % 4) * 8.0f;
        v.y = float(i / 4) * 4.0f;
        v.c = 0x80808080;
        s.vertices.push_back(v);
    }
    for (uint8_t q = 0; q < 9; ++q) {
        const uint8_t at = uint8_t(q + q / 3);
        s.quads.push_back({0, {at, uint8_t(at + 1), uint8_t(at + 4), uint8_t(at + 5)}});
    }
    return s;
}

void BM_MenuTickSixRows(benchmark::State& state) {
    Kep2FrontEndData data;
    for (size_t c = 0; c < 256; ++c) data.font_a[4 * c + 3] = 12;
    for (uint32_t i = 0; i < 6; ++i) {
        data.menu_rows.push_back({1.0f, 100 + i, i, i});
        data.strings[100 + i] = "Menu row " + std::to_string(i);
    }
    data.gui_sprites[115] = bench_menu_sprite();
    data.gui_sprites[116] = bench_menu_sprite();
    Kep2Menu menu = kep2_menu_new(1);
    front_end_shuffle(menu);
    (void)front_end_step(menu, kKep2PadCross, false, data.menu_rows);
    uint32_t tick = 0;
    for (auto _ : state) {
        const uint16_t buttons = (++tick % 30) == 0 ? kKep2PadDown : 0;
        auto events = front_end_step(menu, buttons, false, data.menu_rows);
        menu.idle = 0;  // stay in the menu
        auto items = front_end_draw_list(menu, data);
        benchmark::DoNotOptimize(events);
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_MenuTickSixRows);

}  // namespace
}  // namespace qz::game2
