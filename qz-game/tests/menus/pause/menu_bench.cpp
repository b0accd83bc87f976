// The pause menu's costs: one frame of a page of 14 widgets (update and
// draw; target under 0.1 ms), and a level's menu built from its overlay
// (load_menu_data, the two graphs walked together, pause_menu_new) with
// 200 pages and 200 widgets (target under 10 ms).
#include <map>

#include <benchmark/benchmark.h>

#include "qz-formats/src/containers/overlay_menu.hpp"
#include "qz-formats/tests/support/menu_graph_writer.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-game/src/menus/pause/frame/menu_frame.hpp"
#include "qz-game/src/menus/pause/menu.hpp"

namespace qz::game {
namespace {

using G = formats::testing::MenuGraphFixture;

// All the setup is done before the loop, so the time is one update and one draw. The fixture only
// supplies a valid menu; the main page's slots are then filled with widgets made here.
void BM_PauseMenuPageFrame(benchmark::State& bench) {
    PauseMenu menu = *pause_menu_new(formats::load_overlay_image(formats::testing::overlay_file(
                                          formats::testing::menu_graph_sections({})))
                                          .value());
    PageEntry& main = menu.page_map.at(G::kMainPage);
    for (uint32_t k = 0; k < kWidgetSlots; ++k) {
        WidgetEntry e;
        e.kind = 1;
        // The widgets alternate between two update routines, and every third one carries the first
        // pass flag (k = 0, 3, 6, 9, 12), so one frame takes several paths.
        e.on_update = k % 2 == 0 ? 0x295858u : 0x290D40u;
        e.on_draw = 0x291800;
        e.on_enter = 0x28DD20;
        e.flags = k % 3 == 0 ? kWidgetFirstPass : 0;
        menu.widget_map[0x1C0000 + 0x40 * k] = e;
        main.slots[k] = 0x1C0000 + 0x40 * k;
    }
    menu.frame = pause_frame_new(FrameModel{}, false);
    // The boxes are optional and must be created before the loop below fills one for each widget
    // slot.
    menu.frame->boxes.emplace();
    for (size_t k = 0; k < kWidgetSlots; ++k) {
        FrameBox& b = (*menu.frame->boxes)[k];
        b.anim.hold = 1;
        // The boxes start 8 apart and their corners 0 and 3 are 20 apart, so neighbours overlap:
        // slot 0 spans 200 to 220, slot 1 spans 208 to 228.
        const float y = 200.0f + 8.0f * static_cast<float>(k);
        b.corners[0] = {formats::Ps2Float::from_host(288), formats::Ps2Float::from_host(y),
                        formats::Ps2Float::from_host(60), formats::Ps2Float::from_host(1)};
        b.corners[3] = {formats::Ps2Float::from_host(288), formats::Ps2Float::from_host(y + 20),
                        formats::Ps2Float::from_host(80), formats::Ps2Float::from_host(1)};
    }
    menu.slot6_shown = 1;
    menu.current_page = G::kMainPage;
    menu.menu_state = 2;
    MenuGameView game;
    SavesPageWithoutGame saves;
    NoMenuCheatCodes cheats;
    MapPageViewPrepare map_view;
    const PauseMenuNeighbours neighbours{saves, cheats, map_view};
    MenuPadInput pad;
    pad.repeat = kPadRight;
    MenuDrawList list;
    for (auto _ : bench) {
        PauseMenuOutput out = pause_menu_update(menu, pad, game, 0, neighbours);
        // Without this the items of each iteration would pile up, and both the draw time and the
        // items counter would grow with the number of runs.
        list.clear();
        pause_menu_draw(menu, game, MenuEngineFrame{}, {}, neighbours, list);
        // Keeps the compiler from dropping work whose result nobody reads.
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(list.data());
        menu.frame_counter = 1;  // keep the frame counter small
    }
    // The items of the last frame only, as the list is cleared before each draw.
    bench.counters["items"] = static_cast<double>(list.size());
}
BENCHMARK(BM_PauseMenuPageFrame)->Unit(benchmark::kMicrosecond);

// The fixture's graph with 200 further pages in a chain from the linked
// page, each with a widget of its own; `shift` moves everything.
std::vector<uint8_t> menu_bench_overlay(uint32_t shift) {
    auto words = formats::testing::menu_graph_words({shift, 0});
    constexpr uint32_t kPages = 0x1D0000, kWidgets = 0x1E0000;
    words[G::kLinkedPage + shift + 56] = kPages + shift;  // the chain starts at the linked page
    for (uint32_t i = 0; i < 200; ++i) {
        const uint32_t p = kPages + 0x100 * i + shift, w = kWidgets + 0x60 * i + shift;
        // 33 words reach up to offset 128, the last page word the reader needs; a page without it
        // is not accepted. The words that matter are written over the zeros just below.
        for (uint32_t k = 0; k < 33; ++k) words[p + 4 * k] = 0;
        // The next page is 0x100 on, and the 200th page links to 0, which ends the chain.
        words[p + 56] = i + 1 < 200 ? p + 0x100 : 0;
        words[p + 60] = G::kPageShape;
        // The page's single widget is named in both words, and both move with the shift like the
        // page itself.
        words[p + 64] = w;
        words[p + 68] = w;
        for (uint32_t k = 0; k < 20; ++k) words[w + 4 * k] = 0x10 * k;
        words[w] = 0x2921D0;
        words[w + 4] = 0x291800;
    }
    std::vector<formats::testing::OverlaySectionSpec> sections;
    for (const auto& [at, v] : words) {
        // Relies on the words coming in ascending address order, since at - s.address must not go
        // below zero. A page ends at +0x84 and the next starts at +0x100, a gap of 0x7C, so the
        // whole chain shares one section; a gap over 0x100 opens a new one.
        if (sections.empty() || at > sections.back().address + sections.back().data.size() + 0x100)
            sections.push_back({at, {}, 1});
        auto& s = sections.back();
        // Growing the section also fills the gap before this word with zeros.
        s.data.resize(at - s.address + 4, 0);
        for (uint32_t k = 0; k < 4; ++k) s.data[at - s.address + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    return formats::testing::overlay_file(sections);
}

// The two overlays are written once outside the loop. Loading both, matching them and building the
// menu are all timed.
void BM_PauseMenuFromOverlay(benchmark::State& bench) {
    const std::vector<uint8_t> reference = menu_bench_overlay(0);
    const std::vector<uint8_t> level = menu_bench_overlay(0x80);
    size_t pages = 0, widgets = 0;
    for (auto _ : bench) {
        auto image = formats::load_menu_data(level, reference);
        auto ref = formats::load_overlay_image(reference);
        // The walk starts from one known pair, the main page in each overlay, 0x80 apart, and
        // finds the other pairs from there.
        const auto graph = formats::match_menu_graph(*ref, *image, {{G::kMainPage, G::kMainPage + 0x80}});
        for (const auto& [a, t] : graph.pairs) image->address_map[a] = t;
        // The words of the menu's style and its check word, without which pause_menu_new gives no
        // menu. They are mapped by the shift here and must be in the address map before the menu
        // is built.
        for (uint32_t a : {0x160270u, 0x160274u, 0x160278u, 0x16027Cu, 0x160318u, 0x160328u, 0x15F650u})
            image->address_map[a] = a + 0x80;
        // Lets the level's routine words be turned back into the reference's, which the widget
        // kinds are chosen by.
        image->handler_map = graph.handlers;
        const auto menu = pause_menu_new(*image);
        pages = menu->page_map.size();
        widgets = menu->widget_map.size();
        benchmark::DoNotOptimize(menu);
    }
    // Should be a little over 200 each; a far smaller number means the chain was not followed and
    // the time says nothing.
    bench.counters["pages"] = static_cast<double>(pages);
    bench.counters["widgets"] = static_cast<double>(widgets);
}
BENCHMARK(BM_PauseMenuFromOverlay)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::game
