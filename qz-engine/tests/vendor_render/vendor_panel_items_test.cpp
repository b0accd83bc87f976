// The vendor panels' items as the menus frame fills them: by each panel's
// type at its rounded size, the purchase panel only while it is shown.
#include "qz-engine/src/vendor_render/vendor_panel_items.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qz::engine::vendor_render {
namespace {

namespace gv = game::vendor;

game::menus::MenuContext panel_items_view() {
    game::menus::MenuContext view;
    for (size_t c = 0; c < formats::kGlyphCount; ++c) view.tables.fonts[1][4 * c + 3] = 6;
    for (const uint32_t id : {20192u, 21044u, 21048u, 30000u}) {
        const std::string s = "T" + std::to_string(id);
        view.tables.messages.push_back({std::vector<uint8_t>(s.begin(), s.end()), id, 0});
    }
    return view;
}

VendorPanel panel_items_panel(uint64_t type, float w, float h) {
    VendorPanel p;
    p.type = type;
    p.source_size = {w, h};
    p.items.emplace_back(game::menus::menu_draw::Nothing{});  // what was there before
    return p;
}

TEST(VendorPanelItems, EachPanelByItsTypeAtItsRoundedSize) {
    const game::menus::MenuContext view = panel_items_view();
    gv::VendorPanelState vendor;
    vendor.rows = {{3, 0}};
    vendor.name_ids.fill(30000);
    vendor.items[3].price = 500;
    gv::VendorPanelGame game;
    game.bolts = 10;
    VendorRt rt;
    rt.panels = {panel_items_panel(3, 80.5f, 59.4f), panel_items_panel(4, 10, 10), panel_items_panel(2, 10, 10),
                 panel_items_panel(6, 99.6f, 40.5f), panel_items_panel(7, 10, 10), panel_items_panel(1, 128, 128)};
    const VendorRt before = rt;

    VendorRt shown = rt;
    fill_vendor_panel_items(shown, vendor, game, view, 0, true);
    const struct {
        size_t panel;
        int32_t w, h;
    } drawn[] = {{0, 81, 59}, {1, 10, 10}, {2, 10, 10}, {3, 100, 41}, {5, 128, 128}};
    for (const auto& d : drawn) {
        const VendorPanel& p = shown.panels[d.panel];
        EXPECT_EQ(p.items, gv::vendor_panel_draw(vendor, p.type, d.w, d.h, game, view, 0)) << d.panel;
    }
    EXPECT_TRUE(shown.panels[2].items.empty());   // the salesman's panel draws nothing of its own
    EXPECT_FALSE(shown.panels[3].items.empty());  // the purchase panel's "not enough bolts"
    EXPECT_EQ(shown.panels[4], before.panels[4]);

    VendorRt hidden = rt;
    fill_vendor_panel_items(hidden, vendor, game, view, 0, false);
    EXPECT_EQ(hidden.panels[3], before.panels[3]);
    EXPECT_EQ(hidden.panels[0], shown.panels[0]);
}

}  // namespace
}  // namespace qz::engine::vendor_render
