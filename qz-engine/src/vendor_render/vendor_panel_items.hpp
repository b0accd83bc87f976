// The draw items of the vendor's panels, as the menus frame asks for them
// each frame: every panel of types 0 to 5 by its type, and the purchase
// panel (type 6) only while it is shown, each at its own size rounded to
// whole pixels. The screen renderer turns the items into primitives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qz-engine/src/vendor_render/vendor_rt.hpp"
#include "qz-game/src/menus/draw_items.hpp"
#include "qz-game/src/game_state/progress.hpp"
#include "qz-game/src/menus/vendor/panels/panels.hpp"
#include "qz-game/src/menus/vendor/vendor_menu.hpp"

namespace qz::engine::vendor_render {

// What the panels read of an open vendor menu: its offers as rows (the
// ammunition flag from the offer), the cursor, each item's prices (the
// ammunition unit prices of the first and second column, the second in
// force outside mode 0), the item-name ids of the tables (0 past them), the
// quantity, the ticker as the banner, the scroll and what the vendor's logic
// leaves for the panels (icons, glyphs, strip, pulse).
game::vendor::VendorPanelState vendor_panel_state(const game::vendor::VendorMenu& menu);
// What the panels read of the game: the bolts (0 when negative), the
// ammunition of each item and the discount (item 35 owned).
game::vendor::VendorPanelGame vendor_panel_game(const game::StartState& game);
// The purchase panel shows from the pop-up's opening to its closing.
bool vendor_purchase_shown(const game::vendor::VendorMenu& menu);

// The ammunition the purchase panel prints while it shows an ammunition
// offer under the cursor (none otherwise), and its line.
std::optional<game::vendor::VendorAmmoInfo> vendor_purchase_ammo(const game::vendor::VendorMenu& menu,
                                                                 const game::StartState& game);
std::string vendor_ammo_line(const game::vendor::VendorAmmoInfo& ammo);

// Panels of other types keep their items.
void fill_vendor_panel_items(VendorRt& rt, const game::vendor::VendorPanelState& vendor,
                             const game::vendor::VendorPanelGame& game, const game::menus::MenuContext& view,
                             uint32_t blink, bool purchase_shown);

}  // namespace qz::engine::vendor_render
