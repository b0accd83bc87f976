#include "qz-engine/src/vendor_render/vendor_panel_items.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"

namespace qz::engine::vendor_render {

using game::saturating_cast;

namespace {

int32_t panel_items_round(float v) { return saturating_cast<int32_t>(game::menu_round(v)); }

}  // namespace

void fill_vendor_panel_items(VendorRt& rt, const game::vendor::VendorPanelState& vendor,
                             const game::vendor::VendorPanelGame& game, const game::menus::MenuContext& view,
                             uint32_t blink, bool purchase_shown) {
    for (VendorPanel& panel : rt.panels) {
        if (panel.type > kVendorPurchasePanel || (panel.type == kVendorPurchasePanel && !purchase_shown)) continue;
        panel.items = game::vendor::vendor_panel_draw(vendor, panel.type, panel_items_round(panel.source_size[0]),
                                                      panel_items_round(panel.source_size[1]), game, view, blink);
    }
}

}  // namespace qz::engine::vendor_render
