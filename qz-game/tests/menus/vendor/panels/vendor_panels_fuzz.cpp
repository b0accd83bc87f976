// Random vendor states for every panel type: nothing may crash, hang or trip
// a sanitizer while the item indices stay within the 37 items (an index
// above 36 is a deliberate stop). A panel whose selected row is past the
// offer draws nothing; the banner ends with its two black bars.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <variant>

#include "qz-game/src/menus/vendor/panels/panels.hpp"

namespace {

struct PanelsFuzzReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    // Past the end of the input every byte reads as 0, so an input of any length, even an empty
    // one, gives a complete state.
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    uint32_t word() {
        uint32_t w = 0;
        // The first byte read ends up highest: 1, 2, 3, 4 give 0x01020304.
        for (int k = 0; k < 4; ++k) w = w << 8 | byte();
        return w;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::game;
    PanelsFuzzReader in{data, size};
    vendor::VendorPanelState v;
    v.offer = in.byte() & 1;
    const size_t rows = in.byte() % 16;
    for (size_t i = 0; i < rows; ++i) v.rows.push_back({uint64_t{in.byte()} % vendor::kVendorPanelItems, in.byte()});
    // Up to 19 while there are at most 15 rows, so selections past the offer do occur.
    v.selected = in.byte() % 20;
    for (auto& p : v.items) {
        const uint32_t a = in.word(), b = in.word();
        // Values in a braced list are evaluated from left to right, so the same input bytes always
        // fill the same fields.
        p = {a, b, static_cast<uint16_t>(in.word()), static_cast<uint16_t>(in.word()), 0,
             static_cast<uint16_t>(in.byte())};
    }
    for (auto& id : v.name_ids) id = static_cast<int32_t>(in.word());
    for (auto& g : v.icon_groups) g = static_cast<int16_t>(in.byte() % 4);
    v.second_prices = in.byte() & 1;
    v.quantity = static_cast<int32_t>(in.word() % 200000);
    const size_t banner = in.byte();
    for (size_t i = 0; i < banner; ++i) v.banner.push_back(in.byte());
    // Cells and widths get separate lengths from 0 to 69, so a character may lie past either table
    // or both.
    v.glyph_cells.resize(in.byte() % 70);
    for (auto& c : v.glyph_cells) c = in.byte() < 32 ? 0xFFFFFFFFu : in.word();
    v.glyph_widths.resize(in.byte() % 70);
    for (auto& w : v.glyph_widths) w = in.byte();
    v.scroll = static_cast<int32_t>(in.word());
    v.strip_position = static_cast<int32_t>(in.word() % 4096) - 2048;
    v.selection_frame = in.byte() & 1;
    v.pulse = in.word();

    vendor::VendorPanelGame game;
    game.bolts = in.word();
    for (auto& a : game.ammo) a = static_cast<int32_t>(in.word());
    game.discount = in.byte() & 1;

    menus::MenuContext view;
    for (size_t c = 0; c < qz::formats::kGlyphCount; ++c) view.tables.fonts[1][4 * c + 3] = in.byte() % 24;
    // Image counts can be 0 and the frame sizes below can be an empty list, which exercises
    // lookups that find nothing.
    view.tables.sequences = {{vendor::kVendorBannerGroup, static_cast<uint16_t>(in.byte() % 3), 1, 0},
                             {1, static_cast<uint16_t>(in.byte() % 5), 2, 0},
                             {-1, 0, 0, 0}};
    view.tables.frame_sizes.assign(in.byte() % 8, HudFrameSize{16, 16});

    const int32_t w = in.byte(), h = in.byte();
    const uint32_t blink = in.word();
    for (uint64_t type = 0; type < 8; ++type) {
        const menus::MenuDrawList list = vendor::vendor_panel_draw(v, type, w, h, game, view, blink);
        if (type == vendor::kVendorBannerPanel) {
            // An abort is what makes the fuzzer report a broken rule. The two bars are expected
            // even for an empty banner and any panel size.
            if (list.size() < 2 || !std::holds_alternative<menus::menu_draw::FilledRect>(list.back())) std::abort();
        } else if (type == 2 || type == 7 || (v.selected >= v.rows.size() && (type != 3 && type != 4))) {
            // Types 3 and 4 are left out when the selection is past the rows, because the prompt
            // and the hint still draw while there is no offer.
            if (!list.empty()) std::abort();
        }
    }
    return 0;
}
