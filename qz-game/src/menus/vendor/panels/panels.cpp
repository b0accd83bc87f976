/*
 * Builds the draw list of one vendor panel per call, reading the vendor and game state without
 * changing either. vendor_panel_draw picks the panel by type, and the helpers append texts,
 * rectangles and images to the list it returns. Backdrops go in before the icons that sit on them,
 * so the order of the appends matters. The prompt, hint and purchase panels share the same price
 * and full-ammunition tests, which keeps their answers in step.
 */
#include "qz-game/src/menus/vendor/panels/panels.hpp"

#include <optional>
#include <string>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hud/hud_data.hpp"

namespace qz::game::vendor {

namespace {

// Measures in the same font that panels_text draws with; right alignment and centring depend on
// the two matching.
int32_t panels_width(const menus::MenuContext& view, std::span<const uint8_t> text) {
    return hud_text_width(view.tables, kHudFontCaption, text);
}

HudText panels_message(const menus::MenuContext& view, uint32_t id) {
    const std::span<const uint8_t> t = hud_message(view.tables, id);
    return HudText(t.begin(), t.end());
}

void panels_text(menus::MenuDrawList& list, int32_t x, int32_t y, uint32_t colour, std::span<const uint8_t> text) {
    menus::push_menu_text(list, static_cast<uint8_t>(kHudFontCaption), x, y, colour, text);
}

void panels_right(menus::MenuDrawList& list, const menus::MenuContext& view, int32_t x, int32_t y, uint32_t colour,
                  std::span<const uint8_t> text) {
    // Here x is the right edge: a text 30 wide at x 118 starts at 88.
    panels_text(list, strict_sub(x, panels_width(view, text)), y, colour, text);
}

// One wrapped text of the message in the box (0, 0, w, h) at y; flags 1
// centre it horizontally, 3 both ways.
void panels_centred(menus::MenuDrawList& list, int32_t w, int32_t h, const menus::MenuContext& view, uint32_t id,
                    int32_t y, int16_t flags) {
    hud_item::CaptionText c;
    c.text = panels_message(view, id);
    // The box and the anchor (w / 2, y) are stored as 16-bit values, and larger ones wrap.
    c.layout = {0, wrapping_cast<int16_t>(h), 0, wrapping_cast<int16_t>(w), wrapping_cast<int16_t>(w / 2),
                wrapping_cast<int16_t>(y), 0, 0};
    c.size = 16;
    c.style = flags;
    c.zero = 0;
    c.colour = kVendorTextColour;
    c.font = static_cast<uint8_t>(kHudFontCaption);
    list.emplace_back(HudItem{std::move(c)});
}

void panels_rect(menus::MenuDrawList& list, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    list.emplace_back(menus::menu_draw::FilledRect{x0, y0, x1, y1, colour});
}

// Two thin bars across the price drawn right-aligned at (118, 101).
void panels_strike(menus::MenuDrawList& list, int32_t text_width) {
    // The bars reach one pixel past the text on both sides: a price 30 wide spans 88 to 118, the
    // bars 87 to 119. The width passed in must be that of the struck price, not of the new one.
    const int32_t x = strict_sub(117, text_width);
    panels_rect(list, x, 108, 119, 110, kVendorTextColour);
    panels_rect(list, x, 110, 119, 111, kVendorBlack);
}

const VendorPanelRow* panels_row(const VendorPanelState& vendor) {
    // Also catches an empty offer, since selected 0 is then already past the end. Callers test for
    // null before they look up an item.
    if (vendor.selected >= vendor.rows.size()) return nullptr;
    return &at(vendor.rows, static_cast<size_t>(vendor.selected));
}

bool panels_is_ammo(const VendorPanelRow& row) { return (row.flags & kVendorRowAmmo) != 0; }

bool panels_ammo_full(const VendorPanelGame& game, uint64_t item, const VendorPanelPrices& prices) {
    // Ammunition above the maximum counts as full too.
    return at(game.ammo, static_cast<size_t>(item)) >= int32_t{prices.ammo_max};
}

uint32_t panels_unit_price(const VendorPanelState& vendor, const VendorPanelPrices& prices) {
    // Ammunition prices switch on the vendor's second_prices, while weapon prices switch on the
    // game's discount; the two flags are independent.
    return vendor.second_prices != 0 ? prices.second_ammo_unit_price : prices.ammo_unit_price;
}

void panels_banner(menus::MenuDrawList& list, const VendorPanelState& vendor, const menus::MenuContext& view,
                   uint32_t blink) {
    const uint64_t picture = narrow<uint64_t>(hud_frame(view.tables, kVendorBannerGroup, 0));
    // Pen position of the first character; a growing scroll moves the text left.
    int64_t x = -int64_t{vendor.scroll} - 4;
    bool blinking = false;
    for (const uint8_t c : vendor.banner) {
        if (c < 32 || c > 'Z') {
            // A lowercase 'b' is a mark, not a letter: it takes no room and makes the next
            // character from space to 'Z' blink. Other characters outside that range are skipped.
            if (c == 'b') blinking = true;
            continue;
        }
        // The mark is used up here, before the glyph test, so a space or a character without a
        // glyph spends it as well.
        const bool blinks = blinking;
        blinking = false;
        const size_t k = size_t{c} - 32;
        const bool in_table = k < vendor.glyph_cells.size();
        // Characters without a glyph are dropped without moving the pen, but a space passes even
        // when the table is too short to hold it.
        if (in_table ? at(vendor.glyph_cells, k) == 0xFFFFFFFFu : c != ' ') continue;
        // Hidden characters still advance the pen below, so the text does not shift while a letter
        // blinks. A blinking letter is off for the first 10 of every 40 counts.
        const bool hidden = c == ' ' || (blinks && blink % 40 <= 9) || x < -8 || x > 255;
        if (!hidden) {
            // Within the table, because only a space can get past the test above from outside it,
            // and spaces are hidden.
            const uint32_t cell = at(vendor.glyph_cells, k);
            // The cell packs the source position: 0x01200340 gives x 0x034 = 52 and y 0x012 = 18.
            // The 9 by 9 glyph is drawn at 18 by 18, which is why the advance below doubles the
            // width.
            list.emplace_back(menus::menu_draw::ImageQuad{picture, narrow<int32_t>(x), 8, 18, 18,
                                                          narrow<int32_t>(cell >> 4 & 0xFFFu),
                                                          narrow<int32_t>(cell >> 20), 9, 9,
                                                          kVendorBannerColour});
        }
        x += k < vendor.glyph_widths.size() ? 2 * int64_t{at(vendor.glyph_widths, k)} : 20;
    }
    // Appended after the letters to mask them at the left and right edges of the banner.
    panels_rect(list, 1, 1, 5, 65, kVendorBlack);
    panels_rect(list, 227, 1, 231, 65, kVendorBlack);
}

void panels_item(menus::MenuDrawList& list, const VendorPanelState& vendor, const VendorPanelGame& game,
                 const menus::MenuContext& view) {
    const VendorPanelRow* row = panels_row(vendor);
    if (row == nullptr) return;
    const size_t item = static_cast<size_t>(row->item);
    const VendorPanelPrices& prices = at(vendor.items, item);
    panels_text(list, 6, 8, kVendorTextColour, menus::port_menu_text(view, at(vendor.name_ids, item)));
    if (panels_is_ammo(*row)) {
        panels_text(list, 24, 24, kVendorTextColour, panels_message(view, 20317));
        // The ordinary price stays on the lower line; when the second price is in force, the
        // ordinary one is struck out and the second goes above it.
        const HudText first = vendor_number_text(prices.ammo_unit_price);
        panels_right(list, view, 118, 101, kVendorTextColour, first);
        if (vendor.second_prices != 0) {
            panels_strike(list, panels_width(view, first));
            panels_right(list, view, 118, 85, kVendorTextColour, vendor_number_text(prices.second_ammo_unit_price));
        }
        return;
    }
    const HudText price = vendor_number_text(prices.price);
    // Unlike the ammunition price, a struck weapon price also turns grey.
    panels_right(list, view, 118, 101, game.discount != 0 ? kVendorGreyColour : kVendorTextColour, price);
    if (game.discount != 0) {
        panels_strike(list, panels_width(view, price));
        panels_right(list, view, 118, 85, kVendorTextColour, vendor_number_text(prices.second_price));
    }
}

// The prompt's and the hint's message; none for nothing.
std::optional<uint32_t> panels_prompt(const VendorPanelState& vendor, const VendorPanelGame& game, bool hint) {
    // Tested before the row, so an empty offer still gets a message.
    if (vendor.offer == 0) return hint ? 20192u : 21044u;
    const VendorPanelRow* row = panels_row(vendor);
    if (row == nullptr) return std::nullopt;
    const VendorPanelPrices& prices = at(vendor.items, static_cast<size_t>(row->item));
    if (panels_is_ammo(*row)) {
        const bool full = panels_ammo_full(game, row->item, prices);
        const bool affordable = game.bolts >= panels_unit_price(vendor, prices);
        // The hint appears only when at least one unit can be bought; the prompt has a message
        // either way.
        if (hint) return !full && affordable ? std::optional<uint32_t>{20192u} : std::nullopt;
        return full || !affordable ? 21043u : 21044u;
    }
    const bool affordable = game.bolts >= vendor_panel_weapon_price(vendor, row->item, game.discount);
    if (hint) return affordable ? std::optional<uint32_t>{21067u} : std::nullopt;
    return affordable ? 21070u : 21043u;
}

uint32_t panels_selection_colour(uint32_t pulse) {
    const uint32_t p = pulse % 16;
    // Steady at 32 for nine counts, then climbing from 36 to 60 before dropping back. Count 0
    // gives 0x80408080 and count 15 gives 0x805CB8B8, so no channel overflows its byte.
    const uint32_t v = p < 9 ? 32 : 4 * p;
    const uint32_t rg = 0x40 + 2 * v;
    return 0x80000000u | (0x20 + v) << 16 | rg << 8 | rg;
}

void panels_icon(menus::MenuDrawList& list, const VendorPanelState& vendor, const VendorPanelRow& row, int32_t x,
                 const menus::MenuContext& view) {
    const int16_t group = at(vendor.icon_groups, static_cast<size_t>(row.item));
    // Ammunition, with flags 1, takes frame 2 of the item's group; flags 0 takes frame 0. The
    // whole frame is scaled to 50 by 50.
    const int64_t image = hud_frame(view.tables, group, 2 * int32_t{row.flags});
    const HudFrameSize size = hud_frame_size(view.tables, image);
    list.emplace_back(menus::menu_draw::ImageQuad{narrow<uint64_t>(image), x, 6, 50, 50, 0, 0, size.width,
                                                  size.height, kVendorGreyColour});
}

void panels_strip(menus::MenuDrawList& list, const VendorPanelState& vendor, const menus::MenuContext& view) {
    if (panels_row(vendor) == nullptr) return;
    const uint32_t colour = panels_selection_colour(vendor.pulse);
    const uint64_t count = vendor.rows.size();
    // More than seven rows make a wrapping strip that moves under a fixed frame; with fewer, the
    // icons stay put and the frame moves.
    if (count > 7) {
        if (vendor.selection_frame != 0) {
            panels_rect(list, 177, 3, 233, 59, colour);
            panels_rect(list, 179, 5, 231, 57, kVendorBlack);
        }
        for (uint64_t j = 0; j < 11; ++j) {
            // Adding count * 5 keeps the unsigned sum from going below zero: with 8 rows and row 0
            // selected, j 0 gives 35 % 8 = 3, five places back. With 8 to 10 rows some icons
            // appear twice.
            const uint64_t r = (vendor.selected + count * 5 - 5 + j) % count;
            // The selected row is j 5, at strip_position + 180, which centres it in the frame when
            // strip_position is 0.
            const int32_t x = strict_add(strict_sub(vendor.strip_position, 100), 56 * narrow<int32_t>(j));
            panels_icon(list, vendor, at(vendor.rows, static_cast<size_t>(r)), x, view);
        }
        return;
    }
    const int32_t s = narrow<int32_t>(vendor.selected);
    // For row 2 the frame spans 121 to 177 and its icon 124 to 174.
    panels_rect(list, 56 * s + 9, 3, 56 * s + 65, 59, colour);
    panels_rect(list, 56 * s + 11, 5, 56 * s + 63, 57, kVendorBlack);
    for (size_t i = 0; i < vendor.rows.size(); ++i)
        panels_icon(list, vendor, at(vendor.rows, i), 56 * static_cast<int32_t>(i) + 12, view);
}

void panels_purchase(menus::MenuDrawList& list, const VendorPanelState& vendor, int32_t w, int32_t h,
                     const VendorPanelGame& game, const menus::MenuContext& view) {
    const VendorPanelRow* row = panels_row(vendor);
    if (row == nullptr) return;
    const VendorPanelPrices& prices = at(vendor.items, static_cast<size_t>(row->item));
    if (panels_is_ammo(*row)) {
        const uint32_t unit = panels_unit_price(vendor, prices);
        // Full ammunition is tested before the money, so a player short of both sees the full
        // message.
        if (panels_ammo_full(game, row->item, prices)) {
            panels_centred(list, w, h, view, 21046, h / 2, 3);
        } else if (game.bolts >= unit) {
            panels_centred(list, w, h, view, 21047, 6, 1);
            const HudText quantity = vendor_number_text(vendor.quantity);
            // Each extra digit starts the number 7 pixels further left, up to three digits, to
            // keep it centred between the arrows.
            const int32_t x = quantity.size() == 1 ? 37 : quantity.size() == 2 ? 30 : 23;
            panels_text(list, x, 50, kVendorTextColour, quantity);
            panels_text(list, 12, 50, kVendorTextColour, hud_text("<"));
            panels_text(list, 64, 50, kVendorTextColour, hud_text(">"));
            // Widened before the multiplication so that the total cannot wrap at 32 bits.
            panels_right(list, view, 64, 76, kVendorTextColour, vendor_number_text(int64_t{vendor.quantity} * unit));
        } else {
            panels_centred(list, w, h, view, 21048, h / 2, 3);
        }
        return;
    }
    if (game.bolts >= vendor_panel_weapon_price(vendor, row->item, game.discount)) {
        panels_text(list, 6, 6, kVendorTextColour, panels_message(view, 21049));
        panels_text(list, 2, 32, kVendorTextColour, panels_message(view, 21070));
        panels_text(list, 2, 62, kVendorTextColour, panels_message(view, 21067));
    } else {
        panels_centred(list, w, h, view, 21048, h / 2, 3);
    }
}

}  // namespace

HudText vendor_number_text(int64_t value) {
    std::string s = std::to_string(value);
    if (value >= 1000) {
        const std::string rest = std::to_string(value % 1000);
        // The remainder is padded to three digits: 1005 leaves 5 and becomes "1,005". There is a
        // single comma, so 1234567 reads "1234,567".
        s = std::to_string(value / 1000) + "," + std::string(3 - rest.size(), '0') + rest;
    }
    return HudText(s.begin(), s.end());
}

uint32_t vendor_panel_weapon_price(const VendorPanelState& vendor, uint64_t item, uint8_t discount) {
    const VendorPanelPrices& prices = at(vendor.items, static_cast<size_t>(item));
    // The prompt, hint and purchase panels compare the bolts with this price, so a discount
    // changes all three together.
    return discount != 0 ? prices.second_price : prices.price;
}

menus::MenuDrawList vendor_panel_draw(const VendorPanelState& vendor, uint64_t type, int32_t width, int32_t height,
                                      const VendorPanelGame& game, const menus::MenuContext& view, uint32_t blink) {
    menus::MenuDrawList list;
    switch (type) {
    case kVendorBannerPanel: panels_banner(list, vendor, view, blink); break;
    case kVendorItemInfoPanel: panels_item(list, vendor, game, view); break;
    case kVendorPromptPanel:
    case kVendorHintPanel: {
        const std::optional<uint32_t> id = panels_prompt(vendor, game, type == kVendorHintPanel);
        if (!id) break;
        const HudText text = panels_message(view, *id);
        const int32_t tw = panels_width(view, text);
        // The prompt is centred in the panel, so a text 80 wide in 200 starts at 60; the hint is
        // centred on x 40 whatever the panel's width.
        if (type == kVendorPromptPanel)
            panels_text(list, strict_sub(width, tw) / 2, strict_sub(height / 2, 7), kVendorTextColour, text);
        else
            panels_text(list, strict_sub(40, tw / 2), 20, kVendorTextColour, text);
        break;
    }
    case kVendorStripPanel: panels_strip(list, vendor, view); break;
    case kVendorPurchaseInfoPanel: panels_purchase(list, vendor, width, height, game, view); break;
    default: break;
    }
    return list;
}

}  // namespace qz::game::vendor
