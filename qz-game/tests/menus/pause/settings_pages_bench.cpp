// The frames of the planet select, slot editor, audio and progress pages:
// each page's update (where it has one) and draw, with every planet
// reached or known and every slot, volume and gold bolt in use (target
// under 50 us a page).
#include <benchmark/benchmark.h>

#include <bit>

#include "qz-game/src/menus/pause/audio.hpp"
#include "qz-game/src/menus/pause/planet_select.hpp"
#include "qz-game/src/menus/pause/progress_pages.hpp"
#include "qz-game/src/menus/pause/rules.hpp"
#include "qz-game/src/menus/pause/slot_editor.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game {
namespace {

constexpr uint32_t kSettingsBenchPage = 0x1B8400, kSettingsBenchWidget = 0x1B8500, kSettingsBenchGrid = 0x1B8600;

// One widget of `kind`, 400 x 300, the page's focus.
PauseMenu settings_bench_menu(uint8_t kind) {
    PauseMenu m;
    m.current_page = kSettingsBenchPage;
    // The index operator creates the page entry, so the page needs no separate insert.
    m.page_map[kSettingsBenchPage].focus = kSettingsBenchWidget;
    WidgetEntry w;
    w.kind = kind;
    w.payload[kPayloadRect + 2] = 400;
    w.payload[kPayloadRect + 3] = 300;
    m.widget_map[kSettingsBenchWidget] = w;
    return m;
}

HudData settings_bench_data() {
    HudData d = test::menu_fixture_data({test::menu_message(21010, "Music"), test::menu_message(21011, "Effects"),
                                         test::menu_message(21012, "Sound"), test::menu_message(21013, "Mono"),
                                         test::menu_message(21014, "Stereo")});
    // The group number is stored in a signed 16-bit field; bit_cast keeps its bits as they are.
    d.sequences.insert(d.sequences.begin(), {std::bit_cast<int16_t>(kStarMapImageGroup), 16, 100, 0});
    d.frame_sizes.assign(130, HudFrameSize{8, 4});
    for (size_t c = 0; c < formats::kGlyphCount; ++c) d.fonts[0][4 * c + 3] = 6;
    return d;
}

MenuGameView settings_bench_game() {
    MenuGameView g;
    g.level_reached.assign(20, 1);
    g.planet_known.fill(1);
    g.owned.fill(1);
    g.upgraded.fill(1);
    g.skill_points.fill(1);
    g.level_gold_bolts.assign(20, {1, 1, 1, 1});
    g.volume_1 = 500;
    g.volume_2 = 700;
    // Numbering from 1 leaves no quick-select entry at 0, the value the slot editor treats as
    // empty.
    for (size_t k = 0; k < g.quick_select.size(); ++k) g.quick_select[k] = static_cast<uint32_t>(k + 1);
    return g;
}

void BM_StarMapPageFrame(benchmark::State& bench) {
    PauseMenu m = settings_bench_menu(24);
    m.level_quads.assign(19, {0, 0, 0, 0});
    m.level_texts.assign(20, {0, 0});
    for (uint32_t k = 0; k < 19; ++k) {
        // The last word is a signed -20 kept in an unsigned field. For k = 18 the quad is {360,
        // 180, 30, -20}.
        m.level_quads[k] = {20 * k, 10 * k, 30, std::bit_cast<uint32_t>(-20)};
        // Texts sit one index above their quad, and entry 0 keeps no message. The ids cycle
        // through the five messages of settings_bench_data: k = 7 puts 21012 at index 8.
        m.level_texts[k + 1] = {0, 21010 + k % 5};
    }
    const HudData d = settings_bench_data();
    const MenuGameView g = settings_bench_game();
    uint32_t frame = 0;
    for (auto _ : bench) {
        // Each iteration selects another of the 19 quads, so the time is an average over all
        // selections. The modulo keeps the index inside level_quads.
        m.selection = frame % 19;
        // A new list each time keeps it from growing over the run, and its cost counts as part of
        // the frame.
        MenuDrawList list;
        benchmark::DoNotOptimize(star_map_draw(m, kSettingsBenchWidget, d, g, ++frame, false, list));
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_StarMapPageFrame)->Unit(benchmark::kMicrosecond);

void BM_SlotEditorPageFrame(benchmark::State& bench) {
    PauseMenu m = settings_bench_menu(kWidgetSlotEditor);
    // The editor takes the item from the focused widget, so the focus moves from the ring to a
    // grid whose single cell holds item 5.
    m.page_map[kSettingsBenchPage].focus = kSettingsBenchGrid;
    WidgetEntry grid;
    grid.kind = 13;
    formats::OverlayRow10 cell{};
    cell[3] = 5;
    grid.cells = {cell};
    m.widget_map[kSettingsBenchGrid] = grid;
    for (size_t k = 0; k < 8; ++k) m.widget_map[kSettingsBenchWidget].payload[kSlotFirstWord + k] = uint32_t(k + 1);
    const HudData d = settings_bench_data();
    MenuGameView g = settings_bench_game();
    g.quick_select_usage.uses = -1;  // stopped: the count would overflow over the iterations
    MenuPadInput in;
    // Both buttons are down in every iteration: R1 steps the cursor, then Cross places the item
    // and steps it again. The update therefore does its full work each time, two slots further on.
    in.pressed = kPadR1 | kPadCross;
    // The eight-bit counter wraps from 255 to 0, which is well defined for an unsigned type.
    uint8_t frame = 0;
    for (auto _ : bench) {
        PauseMenuOutput out;
        slot_editor_update(m, kSettingsBenchWidget, in, g, out);
        MenuDrawList list;
        benchmark::DoNotOptimize(slot_editor_draw(m, kSettingsBenchWidget, d, g, ++frame, list));
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_SlotEditorPageFrame)->Unit(benchmark::kMicrosecond);

void BM_AudioPageFrame(benchmark::State& bench) {
    PauseMenu m = settings_bench_menu(kWidgetAudioSettings);
    const HudData d = settings_bench_data();
    MenuGameView g = settings_bench_game();
    MenuPadInput in;
    uint32_t frame = 0;
    for (auto _ : bench) {
        // Bit 6 of the counter flips the direction every 64 frames: left up to frame 63, right
        // from 64 to 127, then left again. Holding one direction for the whole run would push only
        // one way.
        in.held = (++frame & 64) != 0 ? kPadRight : kPadLeft;
        PauseMenuOutput out;
        benchmark::DoNotOptimize(audio_settings_update(m, kSettingsBenchWidget, in, g, out));
        MenuDrawList list;
        benchmark::DoNotOptimize(audio_settings_draw(m, kSettingsBenchWidget, d, g, list));
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_AudioPageFrame)->Unit(benchmark::kMicrosecond);

void BM_ProgressPagesFrame(benchmark::State& bench) {
    PauseMenu m = settings_bench_menu(21);
    const HudData d = settings_bench_data();
    const MenuGameView g = settings_bench_game();
    for (auto _ : bench) {
        // Both pages draw into one list, so the reported time is for two pages together and must
        // be halved before comparing it with a target per page.
        MenuDrawList list;
        benchmark::DoNotOptimize(statistics_draw(m, kSettingsBenchWidget, d, g, list));
        benchmark::DoNotOptimize(gold_bolt_page_draw(m, kSettingsBenchWidget, d, g, list));
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_ProgressPagesFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
