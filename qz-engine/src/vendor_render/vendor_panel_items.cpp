/*
 * Copies what the panels need out of the vendor menu and the game's progress, then has each
 * panel's items drawn from the copies. vendor_panel_state and vendor_panel_game make the two
 * snapshots, and fill_vendor_panel_items hands both to vendor_panel_draw for one panel after
 * another. The purchase panel and its ammunition line hang on the same substate test, so they come
 * and go together.
 */
#include "qz-engine/src/vendor_render/vendor_panel_items.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"

namespace qz::engine::vendor_render {

using game::saturating_cast;

namespace {

int32_t panel_items_round(float v) { return saturating_cast<int32_t>(game::menu_round(v)); }

// The floor at 0 is applied before the conversion, so no negative value reaches the unsigned type:
// -5 becomes 0.
uint32_t vendor_panel_unsigned(int32_t v) { return game::narrow<uint32_t>(std::max(v, int32_t{0})); }

}  // namespace

game::vendor::VendorPanelState vendor_panel_state(const game::vendor::VendorMenu& menu) {
    game::vendor::VendorPanelState v;
    v.offer = menu.offers.empty() ? 0 : 1;
    // Rows keep the order of the offers, which is what lets the cursor below serve as the selected
    // row unchanged.
    for (const game::vendor::VendorOffer& o : menu.offers)
        v.rows.push_back({o.item, static_cast<uint8_t>(o.ammo != 0 ? game::vendor::kVendorRowAmmo : 0)});
    v.selected = menu.cursor;
    // The loop stops at the shorter of the two tables: prices past the panel's table are dropped,
    // and panel entries past the menu's prices keep their defaults. The names below follow the
    // same rule.
    for (size_t i = 0; i < menu.tables.prices.size() && i < v.items.size(); ++i) {
        const game::vendor::ItemPriceRecord& r = at(menu.tables.prices, i);
        game::vendor::VendorPanelPrices& p = at(v.items, i);
        p.price = vendor_panel_unsigned(r.price);
        p.second_price = vendor_panel_unsigned(r.alt_price);
        p.ammo_unit_price = r.ammo_unit_price[0];
        p.second_ammo_unit_price = r.ammo_unit_price[1];
        p.spare = r.ammo_unit_price[2];
        p.ammo_max = r.max_ammo;
    }
    const std::vector<int32_t>& names = menu.tables.item_ticker_texts;
    for (size_t i = 0; i < names.size() && i < v.name_ids.size(); ++i) at(v.name_ids, i) = at(names, i);
    v.icon_groups = menu.icon_groups;
    v.second_prices = menu.mode != 0 ? 1 : 0;
    v.quantity = menu.quantity;
    v.banner = menu.ticker;
    v.glyph_cells = menu.glyph_cells;
    v.glyph_widths = menu.glyph_widths;
    v.scroll = menu.scroll_offset;
    v.strip_position = menu.strip_position;
    v.selection_frame = menu.selection_frame;
    v.pulse = menu.pulse;
    return v;
}

game::vendor::VendorPanelGame vendor_panel_game(const game::StartState& game) {
    game::vendor::VendorPanelGame g;
    g.bolts = vendor_panel_unsigned(game.bolts);
    g.ammo = game.ammo;
    g.discount = at(game.owned_items, size_t{35}) != 0 ? 1 : 0;
    return g;
}

bool vendor_purchase_shown(const game::vendor::VendorMenu& menu) { return menu.substate == 2 || menu.substate == 3; }

std::optional<game::vendor::VendorAmmoInfo> vendor_purchase_ammo(const game::vendor::VendorMenu& menu,
                                                                 const game::StartState& game) {
    if (!vendor_purchase_shown(menu)) return std::nullopt;
    return game::vendor::vendor_ammo_info(menu, game);
}

std::string vendor_ammo_line(const game::vendor::VendorAmmoInfo& ammo) {
    return fmt::format("vendor: purchase panel: ammo {} of {} (item {})\n", ammo.ammo, ammo.max_ammo, ammo.item);
}

void fill_vendor_panel_items(VendorRt& rt, const game::vendor::VendorPanelState& vendor,
                             const game::vendor::VendorPanelGame& game, const game::menus::MenuContext& view,
                             uint32_t blink, bool purchase_shown) {
    for (VendorPanel& panel : rt.panels) {
        // A purchase panel that is not shown is passed over like the types above it: its items are
        // neither drawn anew nor cleared here.
        if (panel.type > kVendorPurchasePanel || (panel.type == kVendorPurchasePanel && !purchase_shown)) continue;
        // The result replaces the panel's items instead of adding to them, so repeated frames do
        // not pile up.
        panel.items = game::vendor::vendor_panel_draw(vendor, panel.type, panel_items_round(panel.source_size[0]),
                                                      panel_items_round(panel.source_size[1]), game, view, blink);
    }
}

}  // namespace qz::engine::vendor_render
