/*
 * Lays a widget out as raw overlay words, wraps them in an overlay file and reads the widget back
 * through the pause menu's own reader, so tests get an entry that went through real parsing.
 * Tables the widget points at become sections of their own, and menu_table_words makes the words
 * for one.
 */
#include "qz-game/tests/support/widget_overlay.hpp"

#include <bit>
#include <cstdlib>

#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-game/src/menus/pause/menu.hpp"

namespace qz::game::test {

WidgetEntry widget_from_overlay(const OverlayWidget& layout) {
    // The record is 20 words: five named ones, then P0 to P7 in words 12 to 19. Words 5 to 11 stay
    // zero.
    std::vector<uint32_t> words(20, 0);
    words[0] = layout.update;
    words[1] = layout.draw;
    words[2] = layout.enter;
    words[3] = layout.leave;
    words[4] = layout.flags;
    for (size_t k = 0; k < layout.p.size(); ++k) words[12 + k] = layout.p[k];
    std::vector<formats::testing::OverlaySectionSpec> sections{{kOverlayWidgetAt, formats::testing::word_bytes(words), 1}};
    for (const auto& [address, table] : layout.tables)
        sections.push_back({address, formats::testing::word_bytes(table), 1});
    const auto image = formats::load_overlay_image(formats::testing::overlay_file(sections));
    if (!image) std::abort();
    std::optional<WidgetEntry> entry = read_widget_entry(*image, kOverlayWidgetAt);
    if (!entry) std::abort();
    return *entry;
}

WidgetEntry drawn_widget_from_overlay(const OverlayWidget& layout, int32_t x, int32_t y, int32_t w, int32_t h) {
    WidgetEntry e = widget_from_overlay(layout);
    const std::array<int32_t, 4> rect = {x, y, w, h};
    // The rectangle is written after the read, over payload words; negative coordinates keep their
    // bits.
    for (size_t k = 0; k < rect.size(); ++k) e.payload[kPayloadRect + k] = std::bit_cast<uint32_t>(rect[k]);
    return e;
}

std::vector<uint32_t> menu_table_words(const std::vector<formats::MenuTableEntry>& entries) {
    std::vector<uint32_t> out;
    // Going through uint16_t stops sign extension: -1 becomes 0x0000FFFF and cannot spill into the
    // other half.
    const auto half = [](int16_t v) { return uint32_t{std::bit_cast<uint16_t>(v)}; };
    for (const formats::MenuTableEntry& e : entries) {
        out.push_back(half(e.id) | half(e.kind) << 16);
        out.push_back(e.target);
        out.push_back(half(e.param_a) | half(e.param_b) << 16);
    }
    out.insert(out.end(), {0, 0, 0});
    return out;
}

}  // namespace qz::game::test
