/*
 * Gives the pause menu's widget routines their common lookups, text helpers and drawing pieces.
 * The focus lookups go from the current page to its focus and on to the widget map, and a break
 * anywhere in that chain means nothing is focused. The text helpers build new texts and leave
 * their input unchanged. Nothing here keeps state between calls.
 */
#include "qz-game/src/menus/pause/rules.hpp"

#include <bit>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/draw_items.hpp"

namespace qz::game {

namespace {

// The pointer leads into the menu's widget map, so it must not be kept once that entry may be
// erased.
const WidgetEntry* rules_focus_widget(const PauseMenu& menu) {
    const auto page = menu.page_map.find(menu.current_page);
    if (page == menu.page_map.end()) return nullptr;
    const auto w = menu.widget_map.find(page->second.focus);
    return w == menu.widget_map.end() ? nullptr : &w->second;
}

// The menu's caption line height.
constexpr int16_t kShadowedLineHeight = 16;

}  // namespace

FocusedItem focused_item(const PauseMenu& menu) {
    const WidgetEntry* w = rules_focus_widget(menu);
    if (w == nullptr) return {};
    size_t word = 0;
    // The two kinds keep their cursor in different payload words, 7 and 12, while the cell lookup
    // after that is shared.
    if (w->kind == kWidgetIconColumn) {
        word = 7;
    } else if (w->kind == kWidgetGrid) {
        word = 12;
    } else {
        return {};
    }
    // The payload word is unsigned, so a cursor of -1 is stored as 0xFFFFFFFF and has to be
    // reinterpreted before the test for negatives.
    const int32_t cursor = std::bit_cast<int32_t>(at(w->payload, word));
    const uint64_t index = cursor < 0 ? 0 : static_cast<uint64_t>(cursor);
    // A widget without cells also ends here, reporting found with item 0, which is different from
    // having no such widget.
    if (index >= w->cells.size()) return {true, 0};
    return {true, std::bit_cast<uint16_t>(at(at(w->cells, static_cast<size_t>(index)), 3))};
}

const WidgetEntry* focused_list_entry(const PauseMenu& menu) {
    const WidgetEntry* w = rules_focus_widget(menu);
    return w != nullptr && w->kind == 0 ? w : nullptr;
}

HudText format_message_numbers(const HudData& source, int32_t id, int32_t first, int32_t second) {
    const HudText text = port_menu_text(source, id);
    HudText out;
    out.reserve(text.size());
    int32_t used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // The length test lets a '%' at the very end through as an ordinary character. A text of
        // "%d/%d" with 7 and 40 becomes "7/40".
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd') {
            const int32_t value = used == 0 ? first : used == 1 ? second : 0;
            used = used < 2 ? used + 1 : used;
            const HudText digits = push_number_text(value);
            out.insert(out.end(), digits.begin(), digits.end());
            ++i;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

HudText strip_colour_codes(std::span<const uint8_t> text) {
    HudText out;
    out.reserve(text.size());
    for (const uint8_t b : text)
        if (b < 8 || b > 15) out.push_back(b);
    return out;
}

uint32_t menu_pulse_colour(uint32_t frame) {
    const uint32_t t = frame % 64;
    const uint32_t v = t < 32 ? 32 - t : t - 32;
    // One multiplication moves all three channels. At v = 32 the colour is 0x8060C0C0 and at v = 0
    // it is 0x80408080; no channel exceeds 0xC0, so none carries into the next.
    return 0x80000000u | (v * 0x010202u + 0x408080u);  // red and green 0x80 + 2v, blue 0x40 + v
}

int64_t menu_button_image(const HudData& source, int32_t k) { return hud_frame(source, wrapping_cast<int16_t>(kMenuArtSequence), k); }

void draw_shadowed_text_box(MenuDrawList& list, const HudData& source, int32_t width, int32_t height,
                            std::span<const uint8_t> text) {
    const int16_t w = narrow<int16_t>(width), h = narrow<int16_t>(height);
    TextBox box;
    box.clip_top = 1;
    box.clip_bottom = narrow<int16_t>(strict_add(height, 1));
    box.left = 1;
    box.right = narrow<int16_t>(strict_add(width, 1));
    box.x = narrow<int16_t>(width / 2);
    box.line_height = kShadowedLineHeight;
    box.flags = kTextBoxCentreX;
    wrap_text_lines(box, text, -1, at(source.fonts, kHudFontCaption), true);
    // Half the space the wrapped block leaves over. A height of 60 with a block of 32 gives 14, so
    // the black copy starts at 14 and the coloured one at 13.
    const int16_t y = narrow<int16_t>((int32_t{h} - box.height) / 2);
    for (const int32_t shift : {0, 1}) {
        hud_item::CaptionText caption;
        caption.text.assign(text.begin(), text.end());
        const auto d = [&](int32_t v) { return narrow<int16_t>(strict_sub(v, shift)); };
        caption.layout = {d(1), d(int32_t{h} + 1), d(1), d(int32_t{w} + 1), d(w / 2), d(y), 0, 0};
        caption.size = kShadowedLineHeight;
        caption.style = kTextBoxCentreX;
        caption.zero = 0;
        caption.colour = shift == 0 ? 0x80000000u : kMenuTextColour;
        caption.font = static_cast<uint8_t>(kHudFontCaption);
        list.emplace_back(HudItem{std::move(caption)});
    }
}

std::vector<uint32_t> overlay_word_run(const formats::OverlayImage& image, uint32_t base, uint32_t stride,
                                       int64_t first, int64_t end) {
    std::vector<uint32_t> out;
    if (end <= first) return out;
    out.reserve(static_cast<size_t>(end - first));
    for (int64_t i = first; i < end; ++i) {
        // The offset is rounded, not the address. A stride of 6 reads offsets 0, 4, 12 and 16 for
        // i from 0 to 3. A negative i wraps around and so reaches below the base.
        const uint64_t offset = wrapping_mul(static_cast<uint64_t>(i), uint64_t{stride}) & ~uint64_t{3};
        const uint32_t address = wrapping_add(base, wrapping_cast<uint32_t>(offset));
        // An unreadable word still takes its place, so entry n of the result belongs to index
        // first + n.
        out.push_back(formats::overlay_u32(image, address).value_or(0));
    }
    return out;
}

}  // namespace qz::game
