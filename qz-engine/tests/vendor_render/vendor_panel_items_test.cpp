// The vendor panels' items as the menus frame fills them: by each panel's
// type at its rounded size, the purchase panel only while it is shown.
#include "qz-engine/src/vendor_render/vendor_panel_items.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/src/world.hpp"
#include "qz-engine/src/interact_render/vendor_interact.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-engine/src/vendor_render/vendor_render.hpp"
#include "qz-engine/tests/support/vendor_screen_fakes.hpp"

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

// The open menu as the panels read it: its offers, cursor, prices (the
// ammunition unit prices by column, the second in force outside mode 0),
// the tables' item names, quantity, ticker, scroll and what the vendor's
// logic leaves for the panels; the game's bolts (none below 0), ammunition
// and discount (item 35 owned).
TEST(VendorPanelItems, TheOpenMenuAndTheGameAsThePanelsReadThem) {
    gv::VendorMenu m;
    m.offers = {{4, 0, 0}, {6, 1, 0}};
    m.cursor = 1;
    gv::ItemPriceRecord r;
    r.price = 1500;
    r.alt_price = -3;
    r.ammo_unit_price = {2, 5, 9};
    r.max_ammo = 40;
    m.tables.prices = {gv::ItemPriceRecord{}, r};
    m.tables.item_ticker_texts = {21083, 21084, 30012};
    // Prices and names past the 37 items are not read.
    gv::VendorMenu long_tables;
    long_tables.tables.prices.resize(40, r);
    long_tables.tables.item_ticker_texts.assign(40, 5);
    for (const size_t k : {size_t{0}, size_t{36}})
        EXPECT_EQ(vendor_panel_state(long_tables).items[k], (gv::VendorPanelPrices{1500, 0, 2, 5, 9, 40})) << k;
    EXPECT_EQ(vendor_panel_state(long_tables).name_ids[36], 5);
    m.quantity = 12;
    m.ticker = {'A', 'B'};
    m.scroll_offset = 40;
    m.icon_groups[6] = -7;
    m.glyph_cells = {0xFFFFFFFFu, 3};
    m.glyph_widths = {5, 6};
    m.strip_position = 17;
    m.selection_frame = 1;
    m.pulse = 33;
    for (const uint8_t mode : {uint8_t{0}, uint8_t{1}}) {
        m.mode = mode;
        const gv::VendorPanelState v = vendor_panel_state(m);
        EXPECT_EQ(v.offer, 1);
        EXPECT_EQ(v.rows, (std::vector<gv::VendorPanelRow>{{4, 0}, {6, gv::kVendorRowAmmo}}));
        EXPECT_EQ(v.selected, 1u);
        EXPECT_EQ(v.items[0], gv::VendorPanelPrices{});
        EXPECT_EQ(v.items[1], (gv::VendorPanelPrices{1500, 0, 2, 5, 9, 40}));
        EXPECT_EQ(v.items[2], gv::VendorPanelPrices{});
        EXPECT_EQ(v.name_ids[0], 21083);
        EXPECT_EQ(v.name_ids[2], 30012);
        EXPECT_EQ(v.name_ids[3], 0);
        EXPECT_EQ(v.icon_groups[6], -7);
        EXPECT_EQ(v.second_prices, mode);
        EXPECT_EQ(v.quantity, 12);
        EXPECT_EQ(v.banner, m.ticker);
        EXPECT_EQ(v.glyph_cells, m.glyph_cells);
        EXPECT_EQ(v.glyph_widths, m.glyph_widths);
        EXPECT_EQ(v.scroll, 40);
        EXPECT_EQ(v.strip_position, 17);
        EXPECT_EQ(v.selection_frame, 1);
        EXPECT_EQ(v.pulse, 33u);
    }
    m.offers.clear();
    EXPECT_EQ(vendor_panel_state(m).offer, 0) << "nothing on offer";

    game::StartState g;
    g.bolts = 250;
    g.ammo[6] = 14;
    EXPECT_EQ(vendor_panel_game(g).bolts, 250u);
    EXPECT_EQ(vendor_panel_game(g).ammo[6], 14);
    EXPECT_EQ(vendor_panel_game(g).discount, 0);
    g.owned_items[35] = 1;
    g.bolts = -1;
    EXPECT_EQ(vendor_panel_game(g).discount, 1);
    EXPECT_EQ(vendor_panel_game(g).bolts, 0u);

    const struct {
        uint8_t substate;
        bool shown;
    } purchase[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, false}};
    for (const auto& c : purchase) {
        m.substate = c.substate;
        EXPECT_EQ(vendor_purchase_shown(m), c.shown) << int(c.substate);
    }
}

// The vendor's screens given one prompt panel each frame (or none), as the
// screen layout will.
std::shared_ptr<RecordingVendorScreens> panel_items_screens(bool with_panel) {
    return std::make_shared<RecordingVendorScreens>([with_panel](VendorRt& rt) {
        std::shared_ptr<interact_render::VendorInteract> interact = std::move(rt.interact);
        rt = VendorRt{};
        rt.interact = std::move(interact);
        if (with_panel) rt.panels = {panel_items_panel(3, 80, 60)};
    });
}

// Each frame the feed draws the open menu's panels from the menu and the
// game's bolts, and marks the screen open once it has panels; a closed menu
// or no panels leave the screen closed and the panels as the layout gave them.
TEST(VendorPanelItems, TheFeedDrawsTheOpenMenusPanels) {
    const struct {
        bool panel;
        bool menu;
        uint8_t opened;
        bool drawn;
        bool open;
        bool texts = true;  // the menus' record with its texts
    } cases[] = {
        {true, true, 1, true, true},
        {false, true, 1, false, false},
        {true, true, 0, false, false},
        {true, false, 1, false, false},
        // Without the menus' texts nothing is drawn, but the screen is open.
        {true, true, 1, false, true, false},
    };
    for (const auto& c : cases) {
        platform::World w;
        auto screens = panel_items_screens(c.panel);
        w.insert_resource(VendorFeed{screens});
        if (c.texts) {
            menu_render::MenuRt menus;
            menus.menu_context = panel_items_view();
            w.insert_resource(std::move(menus));
        }
        StartState start;
        start.progress.bolts = 10;
        w.insert_resource(std::move(start));
        VendorRt rt;
        rt.interact = std::make_shared<interact_render::VendorInteract>();
        gv::VendorMenu m;
        m.offers = {{3, 0, 0}};
        m.tables.prices.resize(4);
        m.tables.prices[3].price = 500;
        m.tables.item_ticker_texts.assign(4, 30000);
        if (c.menu) rt.interact->menu = m;
        rt.interact->opened = c.opened;
        w.insert_resource(std::move(rt));
        vendor_feed_system(w);
        const VendorRt& after = w.res<VendorRt>();
        EXPECT_EQ(after.screen_open, c.open) << c.panel << c.menu << int(c.opened);
        if (!c.panel) {
            EXPECT_TRUE(after.panels.empty());
            continue;
        }
        ASSERT_EQ(after.panels.size(), 1u);
        gv::VendorPanelGame g;
        g.bolts = 10;
        const game::menus::MenuDrawList want =
            c.drawn ? gv::vendor_panel_draw(vendor_panel_state(m), 3, 80, 60, g, panel_items_view(), 0)
                    : panel_items_panel(3, 80, 60).items;
        EXPECT_EQ(after.panels[0].items, want) << c.panel << c.menu << int(c.opened);
    }
}

// The purchase panel's ammunition: only while the pop-up shows, for an
// ammunition offer under the cursor; the feed keeps what it printed, so a
// purchase that changes the count prints again.
TEST(VendorPanelItems, ThePurchasePanelPrintsTheAmmunitionOfTheOfferUnderTheCursor) {
    gv::VendorMenu m;
    m.offers = {{3, 1, 0}, {5, 0, 0}};
    m.tables.prices.resize(6);
    m.tables.prices[3].max_ammo = 40;
    game::StartState game;
    game.ammo[3] = 12;
    struct Case {
        uint8_t substate;
        uint64_t cursor;
        std::optional<gv::VendorAmmoInfo> want;
    } cases[] = {
        {2, 0, gv::VendorAmmoInfo{12, 3, 40}}, {3, 0, gv::VendorAmmoInfo{12, 3, 40}},
        {1, 0, std::nullopt},                  {4, 0, std::nullopt},
        {2, 1, std::nullopt},                  {2, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        m.substate = c.substate;
        m.cursor = c.cursor;
        EXPECT_EQ(vendor_purchase_ammo(m, game), c.want) << int(c.substate) << " " << c.cursor;
    }
    EXPECT_EQ(vendor_ammo_line({12, 3, 40}), "vendor: purchase panel: ammo 12 of 40 (item 3)\n");

    platform::World w;
    w.insert_resource(VendorFeed{std::make_shared<NoVendorPanels>()});
    StartState start;
    start.progress.ammo[3] = 12;
    w.insert_resource(std::move(start));
    VendorRt rt;
    rt.interact = std::make_shared<interact_render::VendorInteract>();
    m.substate = 2;
    m.cursor = 0;
    rt.interact->menu = m;
    rt.interact->opened = 1;
    w.insert_resource(std::move(rt));
    vendor_feed_system(w);
    EXPECT_EQ(w.res<VendorRt>().interact->ammo_shown, (gv::VendorAmmoInfo{12, 3, 40}));
    w.res_mut<StartState>().progress.ammo[3] = 20;
    vendor_feed_system(w);
    EXPECT_EQ(w.res<VendorRt>().interact->ammo_shown, (gv::VendorAmmoInfo{20, 3, 40}));
    w.res_mut<VendorRt>().interact->menu->substate = 1;
    vendor_feed_system(w);
    EXPECT_EQ(w.res<VendorRt>().interact->ammo_shown, std::nullopt) << "the closed pop-up shows none";
}

}  // namespace
}  // namespace qz::engine::vendor_render
