// One frame of the vendor's panels: all seven types over a 40-character
// banner and a scrolling strip of 12 rows (a page's draw: under 50 us).
#include <benchmark/benchmark.h>

#include <string>

#include "qz-game/src/menus/vendor/panels/panels.hpp"

namespace {

void vendor_panels_frame(benchmark::State& state) {
    using namespace qz::game;
    menus::MenuContext view;
    for (size_t c = 0; c < qz::formats::kGlyphCount; ++c) view.tables.fonts[1][4 * c + 3] = 7;
    for (uint32_t id : {20192u, 20317u, 21043u, 21044u, 21046u, 21047u, 21048u, 21049u, 21067u, 21070u}) {
        const std::string s = "Message number " + std::to_string(id);
        view.tables.messages.push_back({std::vector<uint8_t>(s.begin(), s.end()), id, 0});
    }
    view.tables.sequences = {{vendor::kVendorBannerGroup, 1, 3, 0}, {5, 4, 8, 0}, {-1, 0, 0, 0}};
    view.tables.frame_sizes.assign(16, HudFrameSize{64, 64});
    vendor::VendorPanelState v;
    v.offer = 1;
    // Twelve rows are past the eight from which the strip scrolls. The item numbers are multiples
    // of 3 up to 33, within the 37 items.
    for (uint64_t i = 0; i < 12; ++i) v.rows.push_back({i * 3, static_cast<uint8_t>(i % 2)});
    // Row 4 is item 12 with flag 0, so the price panels take the weapon branch, and 100000 bolts
    // cover its price.
    v.selected = 4;
    for (auto& p : v.items) p = {1500, 1200, 40, 30, 0, 100};
    v.icon_groups.fill(5);
    const std::string banner = "WELCOME bTO THE VENDOR: WEAPONS AND AMMO!";
    v.banner.assign(banner.begin(), banner.end());
    // 59 cells reach from ' ' to 'Z', which covers every character of the banner except the
    // control byte 'b'.
    v.glyph_cells.assign(59, 0x00200010);
    v.glyph_widths.assign(59, 5);
    v.quantity = 12;
    vendor::VendorPanelGame game;
    game.bolts = 100000;
    uint32_t blink = 0;
    for (auto _ : state) {
        for (uint64_t type = 0; type < 7; ++type) {
            menus::MenuDrawList list = vendor::vendor_panel_draw(v, type, 232, 66, game, view, blink);
            // Keeps the optimizer from dropping a list that nothing else reads.
            benchmark::DoNotOptimize(list);
        }
        // Moves blink and pulse on by one per frame, so the run passes through their different
        // states.
        ++blink;
        ++v.pulse;
    }
}
BENCHMARK(vendor_panels_frame);

}  // namespace
