// A frame of the self-running pages' widgets (target under 50 us a page's
// update and draw): the scripted text panel scrolling three paragraphs,
// and the picture viewer following a focused list beside its description
// box and the two-half picture.
#include <benchmark/benchmark.h>

#include "qz-game/src/menus/pause/pages.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game {
namespace {

// Both benchmarks build their menu around these two keys: the page's entry in the page map, and
// the widget that page names as its focus. Only the picture benchmark puts a widget at the focus
// address, the list its viewer follows.
constexpr uint32_t kPagesBenchPage = 0x1B5000, kPagesBenchFocus = 0x1B5200;

void pages_bench_rect(WidgetEntry& e, int32_t w, int32_t h) {
    set_widget_word(e, kPayloadRect + 2, w);
    set_widget_word(e, kPayloadRect + 3, h);
}

// Files each widget under its own address, so two widgets sharing one would leave only the later.
// The menu is never opened here, so a caller that needs a widget's entry step must run it itself.
PauseMenu pages_bench_menu(std::vector<WidgetEntry> widgets) {
    PauseMenu m;
    PageEntry p;
    p.address = kPagesBenchPage;
    p.focus = kPagesBenchFocus;
    m.page_map[kPagesBenchPage] = p;
    m.current_page = kPagesBenchPage;
    for (WidgetEntry& e : widgets) m.widget_map[e.address] = e;
    return m;
}

HudData pages_bench_text() {
    HudData d = test::menu_fixture_data(
        {test::menu_message(600, "The first paragraph of the story, long enough to wrap over a few lines of the panel"),
         test::menu_message(601, "A second, shorter paragraph"),
         test::menu_message(602, "And a third one that ends the list of texts shown on this page"),
         test::menu_message(20505, "Nothing chosen"), test::menu_message(31, "Jump"), test::menu_message(32, "Press X")});
    // Sets the last byte of each four-byte glyph record in font 0, so glyph 2 is written at index
    // 11.
    for (size_t c = 0; c < formats::kGlyphCount; ++c) d.fonts[0][4 * c + 3] = 7;
    return d;
}

void BM_ScriptedTextPageFrame(benchmark::State& bench) {
    WidgetEntry script;
    script.kind = 11;
    script.address = 0x1B5100;
    set_widget_word(script, kScriptStep, 2);
    script.payload[kScriptText] = 0x1B9618;
    set_widget_word(script, kPayloadRect, 40);
    set_widget_word(script, kPayloadRect + 1, 60);
    pages_bench_rect(script, 400, 300);
    PauseMenu menu = pages_bench_menu({script});
    // The key must equal the script widget's text word, and the ids must exist in the fixture's
    // messages.
    menu.panel_texts[0x1B9618] = {600, 601, 602};
    const HudData text = pages_bench_text();
    const MenuPadInput in{};
    for (auto _ : bench) {
        WidgetEntry& e = menu.widget_map.at(0x1B5100);
        set_widget_word(e, kScriptStep, 2);  // keeps scrolling from the top
        // Scroll and end mark are cleared with the step, otherwise one iteration's progress would
        // carry into the next and the measured work would drift.
        set_widget_word(e, kScriptScroll, 0);
        e.payload[kScriptEndReached] = 0;
        MenuDrawList list;
        benchmark::DoNotOptimize(scripted_text_update(menu, 0x1B5100, in));
        benchmark::DoNotOptimize(scripted_text_draw(menu, 0x1B5100, text, list));
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_ScriptedTextPageFrame);

void BM_PicturePageFrame(benchmark::State& bench) {
    WidgetEntry viewer;
    viewer.kind = 16;
    viewer.address = 0x1B5100;
    viewer.payload[kPicSection] = 2080;
    viewer.payload[kPicSource] = picture_source::kSkillPoint;
    pages_bench_rect(viewer, 256, 192);
    WidgetEntry halves;
    halves.kind = 17;
    halves.address = 0x1B5300;
    halves.payload[0] = 4;
    pages_bench_rect(halves, 480, 200);
    WidgetEntry box;
    box.kind = 23;
    box.address = 0x1B5400;
    pages_bench_rect(box, 300, 80);
    WidgetEntry list;
    list.kind = 0;
    list.address = kPagesBenchFocus;
    // Targets alternate 0 and 1 while ids cycle through 600 to 602, so entry 5 gets target 1 and
    // id 602.
    for (uint32_t k = 0; k < 8; ++k) list.table.push_back({k % 2, static_cast<int16_t>(600 + k % 3), 3, 0, 0});
    PauseMenu menu = pages_bench_menu({viewer, halves, box, list});
    menu.level_texts.assign(20, {31, 32});
    // Runs once before the loop, so its cost stays out of the timing.
    picture_enter(menu, 0x1B5100);
    MenuGameView game;
    game.skill_points.fill(1);
    const HudData text = pages_bench_text();
    int32_t cursor = 0;
    for (auto _ : bench) {
        // Holds each of the eight entries for 16 frames: frames 0 to 15 give entry 0, 16 to 31
        // entry 1, and frame 128 wraps to 0. The timing thus mixes picture changes with steady
        // frames.
        set_widget_word(menu.widget_map.at(kPagesBenchFocus), 4, cursor++ / 16 % 8);
        MenuDrawList items;
        picture_update(menu, 0x1B5100, game);
        benchmark::DoNotOptimize(picture_draw(menu, 0x1B5100, game, items));
        benchmark::DoNotOptimize(moves_picture_draw(menu, 0x1B5300, items));
        benchmark::DoNotOptimize(description_box_draw(menu, 0x1B5400, text, items));
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_PicturePageFrame);

}  // namespace
}  // namespace qz::game
