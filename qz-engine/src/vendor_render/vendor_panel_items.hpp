// The draw items of the vendor's panels, as the menus frame asks for them
// each frame: every panel of types 0 to 5 by its type, and the purchase
// panel (type 6) only while it is shown, each at its own size rounded to
// whole pixels. The screen renderer turns the items into primitives.
#pragma once

#include <cstdint>

#include "qz-engine/src/vendor_render/vendor_rt.hpp"
#include "qz-game/src/menus/draw_items.hpp"
#include "qz-game/src/menus/vendor/panels/panels.hpp"

namespace qz::engine::vendor_render {

// Panels of other types keep their items.
void fill_vendor_panel_items(VendorRt& rt, const game::vendor::VendorPanelState& vendor,
                             const game::vendor::VendorPanelGame& game, const game::menus::MenuContext& view,
                             uint32_t blink, bool purchase_shown);

}  // namespace qz::engine::vendor_render
