// The draw items of the vendor's screens: the running banner (panel 0), the
// item panel with its prices (1), the prompt (3), the hint (4), the item
// strip (5) and the purchase panel (6). The engine asks for each active
// panel every frame, in the panel's own pixels, and hands the items to the
// screen renderer.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/menus/draw_items.hpp"

namespace qz::game::vendor {

inline constexpr size_t kVendorPanelItems = 37;

// One item's prices as the vendor keeps them.
struct VendorPanelPrices {
    uint32_t price = 0;
    uint32_t second_price = 0;
    uint16_t ammo_unit_price = 0;
    uint16_t second_ammo_unit_price = 0;
    uint16_t spare = 0;
    uint16_t ammo_max = 0;
    friend bool operator==(const VendorPanelPrices&, const VendorPanelPrices&) = default;
};

struct VendorPanelRow {
    uint64_t item = 0;  // 0 .. 36
    uint8_t flags = 0;  // bit 0: the item's ammunition
    friend bool operator==(const VendorPanelRow&, const VendorPanelRow&) = default;
};
inline constexpr uint8_t kVendorRowAmmo = 1;

// What the panels read of the vendor.
struct VendorPanelState {
    uint8_t offer = 0;  // 0: nothing on offer yet
    std::vector<VendorPanelRow> rows;
    uint64_t selected = 0;
    std::array<VendorPanelPrices, kVendorPanelItems> items{};
    std::array<int32_t, kVendorPanelItems> name_ids{};
    std::array<int16_t, kVendorPanelItems> icon_groups{};
    uint8_t second_prices = 0;  // 1: the second column is in force
    int32_t quantity = 0;
    std::vector<uint8_t> banner;
    std::vector<uint32_t> glyph_cells;  // from character 32 up; 0xFFFFFFFF: no glyph
    std::vector<uint8_t> glyph_widths;  // from character 32 up
    int32_t scroll = 0;
    int32_t strip_position = 0;
    uint8_t selection_frame = 0;
    uint32_t pulse = 0;
};

// What the panels read of the game.
struct VendorPanelGame {
    uint32_t bolts = 0;
    std::array<int32_t, kVendorPanelItems> ammo{};
    uint8_t discount = 0;
};

inline constexpr uint64_t kVendorBannerPanel = 0, kVendorItemInfoPanel = 1, kVendorPromptPanel = 3,
                          kVendorHintPanel = 4, kVendorStripPanel = 5, kVendorPurchaseInfoPanel = 6;
inline constexpr int16_t kVendorBannerGroup = static_cast<int16_t>(59701 - 65536);
inline constexpr uint32_t kVendorTextColour = 0x80F0F0F0, kVendorGreyColour = 0x80808080,
                          kVendorBannerColour = 0x80404040, kVendorBlack = 0x80000000;

// Below 1000 plain digits; from 1000 on the thousands, a comma and three digits.
HudText vendor_number_text(int64_t value);

// The price a weapon costs: the second price with the discount.
uint32_t vendor_panel_weapon_price(const VendorPanelState& vendor, uint64_t item, uint8_t discount);

// The items of panel `type` (w x h pixels); nothing for the other types and
// for a selected row past the offer. An item index above 36 stops.
menus::MenuDrawList vendor_panel_draw(const VendorPanelState& vendor, uint64_t type, int32_t width, int32_t height,
                                      const VendorPanelGame& game, const menus::MenuContext& view, uint32_t blink);

}  // namespace qz::game::vendor
