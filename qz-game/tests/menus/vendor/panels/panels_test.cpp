/*
 * Runs vendor_panel_draw on states built by hand and compares the draw list it returns. One helper
 * builds the view with its messages, glyph widths and image groups, another the vendor state; a
 * test changes a few fields, draws a panel and filters the list into texts, rectangles or images,
 * which keep their drawing order. Expected coordinates are mostly literal numbers that rest on the
 * view's 8-pixel characters and on the prices of items 4 and 9, so changing a helper shifts many
 * expectations at once.
 */
#include "qz-game/src/menus/vendor/panels/panels.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qz::game::vendor {
namespace {

using menus::MenuDrawList;
namespace md = menus::menu_draw;

constexpr int16_t kIconGroup = 100;
constexpr int32_t kNameId = 30001;

// Font 1 advances 8 pixels a character (so a text's width is 8 per byte);
// each message's text is "M<id>".
menus::MenuContext panels_view() {
    menus::MenuContext view;
    for (size_t c = 0; c < formats::kGlyphCount; ++c) view.tables.fonts[1][4 * c + 3] = 8;
    for (const uint32_t id : {20192u, 20317u, 21043u, 21044u, 21046u, 21047u, 21048u, 21049u, 21067u, 21070u,
                              uint32_t{kNameId}}) {
        const std::string s = "M" + std::to_string(id);
        view.tables.messages.push_back({std::vector<uint8_t>(s.begin(), s.end()), id, 0});
    }
    // Each entry gives a group, its image count and its first image. The icon group thus holds
    // images 20 to 22, and the entry with group -1 closes the table.
    view.tables.sequences = {{3, 1, 1, 0}, {kVendorBannerGroup, 1, 7, 0}, {kIconGroup, 3, 20, 0}, {-1, 0, 0, 0}};
    view.tables.frame_sizes.assign(40, HudFrameSize{64, 32});
    return view;
}

// selected is an index into rows, not an item number; the row it points to names the item. Items
// other than 4 and 9 keep their default prices, while names and icon groups are the same for every
// item.
VendorPanelState panels_vendor(std::vector<VendorPanelRow> rows, uint64_t selected) {
    VendorPanelState v;
    v.offer = 1;
    v.rows = std::move(rows);
    v.selected = selected;
    v.items[4] = {999, 1000, 30, 20, 0, 50};
    v.items[9] = {1500, 1200, 5, 4, 0, 40};
    v.name_ids.fill(kNameId);
    v.icon_groups.fill(kIconGroup);
    v.quantity = 3;
    return v;
}

// A text item as (text, x, y, colour); wrapped texts give their box anchor y
// and flags in x.
struct PanelText {
    std::string text;
    int32_t x = 0, y = 0;
    // Cases may leave the colour at 0 and fill it in before comparing, as the purchase test does.
    uint32_t colour = 0;
    bool wrapped = false;
    // Compares wrapped as well, so a plain text never equals a wrapped one with the same numbers.
    friend bool operator==(const PanelText&, const PanelText&) = default;
};
// Lets a failed comparison print readable texts. std::hex stays set on a stream, so std::dec puts
// it back for whatever is printed next.
std::ostream& operator<<(std::ostream& o, const PanelText& t) {
    return o << (t.wrapped ? "wrapped '" : "'") << t.text << "' " << t.x << "," << t.y << " " << std::hex << t.colour
             << std::dec;
}

std::vector<PanelText> panel_texts(const MenuDrawList& list) {
    std::vector<PanelText> out;
    for (const auto& item : list) {
        const HudItem* h = std::get_if<HudItem>(&item);
        // Rectangles and image quads are other alternatives of the list's variant and are passed
        // over here.
        if (h == nullptr) continue;
        if (const auto* t = std::get_if<hud_item::Text>(h)) {
            // Checks the font on the way, for plain texts only; the font of a wrapped text is
            // checked in WrappedTextsFillThePanelBox.
            EXPECT_EQ(t->font, 1);
            out.push_back({std::string(t->text.begin(), t->text.end()), t->x, t->y, t->colour, false});
        } else if (const auto* c = std::get_if<hud_item::CaptionText>(h)) {
            out.push_back({std::string(c->text.begin(), c->text.end()), c->style, c->layout[5], c->colour, true});
        }
    }
    return out;
}

std::vector<md::FilledRect> panel_rects(const MenuDrawList& list) {
    std::vector<md::FilledRect> out;
    for (const auto& item : list)
        if (const auto* r = std::get_if<md::FilledRect>(&item)) out.push_back(*r);
    return out;
}

std::vector<md::ImageQuad> panel_images(const MenuDrawList& list) {
    std::vector<md::ImageQuad> out;
    for (const auto& item : list)
        if (const auto* r = std::get_if<md::ImageQuad>(&item)) out.push_back(*r);
    return out;
}

TEST(VendorPanels, NumbersTakeACommaFromAThousand) {
    // The lower three digits are padded with zeros, as in 1,007. Only one comma is ever placed,
    // before the last three digits, so 1000005 becomes 1000,005.
    const struct {
        int64_t value;
        const char* text;
    } cases[] = {{0, "0"}, {7, "7"}, {999, "999"}, {1000, "1,000"}, {1500, "1,500"}, {1007, "1,007"},
                 {12345, "12,345"}, {1000005, "1000,005"}};
    for (const auto& c : cases) {
        const HudText t = vendor_number_text(c.value);
        EXPECT_EQ(std::string(t.begin(), t.end()), c.text) << c.value;
    }
}

// Panel types 3 and 4 over the offer, the row kind, the ammunition, the
// bolts, the price column and the discount. Item 4: price 999, second 1000,
// unit prices 30 and 20, maximum 50.
TEST(VendorPanels, PromptAndHintFollowTheBoltsAndTheAmmunition) {
    // Each price is tried at the exact amount and one bolt below it: 30 and 29, 20 and 19, 999 and
    // 998. The full-ammunition cases have 5000 bolts, so that a lack of bolts cannot be what
    // causes their prompt. The discounted weapon costs the second price, 1000, and 999 bolts no
    // longer do.
    const struct {
        const char* name;
        uint8_t offer, ammo_row, second_prices, discount;
        int32_t ammo;
        uint32_t bolts;
        // The prompt is set in every case and is dereferenced without a check below; an empty hint
        // means that the hint panel draws nothing.
        std::optional<uint32_t> prompt, hint;
    } cases[] = {
        {"no offer", 0, 0, 0, 0, 0, 0, 21044, 20192},
        {"ammo full", 1, 1, 0, 0, 50, 5000, 21043, std::nullopt},
        {"ammo over full", 1, 1, 0, 0, 51, 5000, 21043, std::nullopt},
        {"ammo affordable", 1, 1, 0, 0, 49, 30, 21044, 20192},
        {"ammo short", 1, 1, 0, 0, 0, 29, 21043, std::nullopt},
        {"ammo second column", 1, 1, 1, 0, 0, 20, 21044, 20192},
        {"ammo second column short", 1, 1, 1, 0, 0, 19, 21043, std::nullopt},
        {"weapon affordable", 1, 0, 0, 0, 0, 999, 21070, 21067},
        {"weapon short", 1, 0, 0, 0, 0, 998, 21043, std::nullopt},
        {"weapon discounted price", 1, 0, 0, 1, 0, 999, 21043, std::nullopt},
        {"weapon discounted affordable", 1, 0, 0, 1, 0, 1000, 21070, 21067},
    };
    const menus::MenuContext view = panels_view();
    for (const auto& c : cases) {
        VendorPanelState v = panels_vendor({{4, c.ammo_row}}, 0);
        v.offer = c.offer;
        v.second_prices = c.second_prices;
        VendorPanelGame g;
        g.bolts = c.bolts;
        g.discount = c.discount;
        g.ammo[4] = c.ammo;
        const auto prompt = panel_texts(vendor_panel_draw(v, kVendorPromptPanel, 100, 40, g, view, 0));
        const auto hint = panel_texts(vendor_panel_draw(v, kVendorHintPanel, 100, 40, g, view, 0));
        ASSERT_EQ(prompt.size(), 1u) << c.name;
        const std::string p = "M" + std::to_string(*c.prompt);
        // Six characters are 48 pixels wide, so the prompt is centred in the panel of 100 at x 26.
        EXPECT_EQ(prompt[0], (PanelText{p, (100 - 48) / 2, 13, kVendorTextColour})) << c.name;
        if (c.hint) {
            const std::string h = "M" + std::to_string(*c.hint);
            // The hint is centred on x 40 and not on the panel's middle: 40 less half of 48 gives
            // 16.
            EXPECT_EQ(hint, (std::vector<PanelText>{{h, 40 - 24, 20, kVendorTextColour}})) << c.name;
        } else {
            EXPECT_TRUE(hint.empty()) << c.name;
        }
    }
}

TEST(VendorPanels, ItemPanelStrikesTheReplacedPrice) {
    const menus::MenuContext view = panels_view();
    VendorPanelGame g;
    const PanelText name{"M30001", 6, 8, kVendorTextColour};
    // 999 is three characters (24 pixels), 1,000 five (40).
    VendorPanelState v = panels_vendor({{4, 0}}, 0);
    MenuDrawList plain = vendor_panel_draw(v, kVendorItemInfoPanel, 128, 128, g, view, 0);
    // Prices end at x 118, so their start depends on their length: 118 - 24 = 94 for 999 and 118 -
    // 40 = 78 for 1,000.
    EXPECT_EQ(panel_texts(plain), (std::vector<PanelText>{name, {"999", 94, 101, kVendorTextColour}}));
    EXPECT_TRUE(panel_rects(plain).empty());

    // With the discount the old price turns grey in its place and the second price appears 16
    // pixels above it. For item 4 that second price is the higher one, which shows that the panel
    // picks by column and not by amount.
    g.discount = 1;
    MenuDrawList discounted = vendor_panel_draw(v, kVendorItemInfoPanel, 128, 128, g, view, 0);
    EXPECT_EQ(panel_texts(discounted), (std::vector<PanelText>{name,
                                                               {"999", 94, 101, kVendorGreyColour},
                                                               {"1,000", 78, 85, kVendorTextColour}}));
    const auto struck = panel_rects(discounted);
    ASSERT_EQ(struck.size(), 2u);
    for (const auto& r : struck) {
        // The strokes reach one pixel past the price on both sides, from 93 to 119 around a text
        // from 94 to 118.
        EXPECT_EQ(r.x0, 117 - 24);
        EXPECT_EQ(r.x1, 119);
        EXPECT_GT(r.y0, 101);
    }

    // Ammunition: the discount does not matter, the price column does.
    v.rows = {{9, kVendorRowAmmo}};
    const PanelText label{"M20317", 24, 24, kVendorTextColour};
    EXPECT_EQ(panel_texts(vendor_panel_draw(v, kVendorItemInfoPanel, 128, 128, g, view, 0)),
              (std::vector<PanelText>{name, label, {"5", 110, 101, kVendorTextColour}}));
    v.second_prices = 1;
    MenuDrawList second = vendor_panel_draw(v, kVendorItemInfoPanel, 128, 128, g, view, 0);
    // Unlike a weapon's, the replaced ammunition price keeps the normal text colour and is only
    // struck through.
    EXPECT_EQ(panel_texts(second), (std::vector<PanelText>{name,
                                                           label,
                                                           {"5", 110, 101, kVendorTextColour},
                                                           {"4", 110, 85, kVendorTextColour}}));
    ASSERT_EQ(panel_rects(second).size(), 2u);
    EXPECT_EQ(panel_rects(second)[0].x0, 117 - 8);
}

// Glyph cells for ' ' (32) .. 'C' (67); 'B' has no glyph; widths from 32 up
// cover only ' ' .. 'A', so 'C' advances 20.
struct BannerCase {
    const char* name;
    std::string text;
    // The first character is placed at -4 - scroll, so a positive scroll moves the text left.
    int32_t scroll;
    uint32_t blink;
    std::vector<int32_t> xs;  // the drawn characters' x
};

TEST(VendorPanels, BannerWalksTheTextWithControlBytesAndBlinks) {
    // An 'A' advances twice its width of 5 and a space twice its 7, so in "A A" the second 'A' is
    // at -4 + 10 + 14 = 20. A character after 'b' is hidden at counters 0 and 49 and drawn at 50;
    // while hidden it still advances, which is why "bAA" leaves one at 6. Positions from -8 to 255
    // are drawn, both ends included: scroll 5 drops the first character at -9, and -250 drops the
    // second at 256.
    const BannerCase cases[] = {
        {"plain", "AA", 0, 0, {-4, 6}},
        {"space advances, is not drawn", "A A", 0, 0, {-4, 20}},
        {"no glyph: no advance", "ABA", 0, 0, {-4, 6}},
        {"beyond the widths: 20", "CA", 0, 0, {-4, 16}},
        {"beyond the cells: skipped", "A[A", 0, 0, {-4, 6}},
        {"control bytes do not advance", "A\x01xA", 0, 0, {-4, 6}},
        {"ends in a control byte", "AAb", 0, 0, {-4, 6}},
        {"blink hidden at 9", "AbA", 0, 49, {-4}},
        {"blink shown at 10", "AbA", 0, 50, {-4, 6}},
        {"blink only the next", "bAA", 0, 0, {6}},
        {"scroll, left edge -8 kept", "AAA", 4, 0, {-8, 2, 12}},
        {"scroll past -8", "AAA", 5, 0, {1, 11}},
        {"right edge 255 kept", "AAA", -249, 0, {245, 255}},
        {"past 255", "AAA", -250, 0, {246}},
    };
    const menus::MenuContext view = panels_view();
    for (const auto& c : cases) {
        VendorPanelState v = panels_vendor({}, 0);
        v.banner.assign(c.text.begin(), c.text.end());
        // Each 16-bit half holds a coordinate times 16: 0x0450 / 16 is 0x45 and 0x1230 / 16 is
        // 0x123.
        v.glyph_cells.assign(36, 0x12300450);  // u 0x045, v 0x123
        v.glyph_cells['B' - 32] = 0xFFFFFFFFu;
        // The filler width 3 differs from those of ' ' and 'A', so a lookup that is off by one
        // shows up as a wrong x.
        v.glyph_widths.assign(34, 3);
        v.glyph_widths[0] = 7;
        v.glyph_widths['A' - 32] = 5;
        v.scroll = c.scroll;
        const MenuDrawList list = vendor_panel_draw(v, kVendorBannerPanel, 232, 66, VendorPanelGame{}, view, c.blink);
        std::vector<int32_t> xs;
        for (const auto& q : panel_images(list)) {
            xs.push_back(q.x);
            // q.x is taken from the quad itself, so this checks the other fields only; the
            // positions are compared as a list after the loop.
            EXPECT_EQ(q, (md::ImageQuad{7, q.x, 8, 18, 18, 0x45, 0x123, 9, 9, kVendorBannerColour})) << c.name;
        }
        EXPECT_EQ(xs, c.xs) << c.name;
        // The two bars must come last, because they cover the panel's left and right edges and so
        // hide the parts of characters that stick out there.
        ASSERT_GE(list.size(), 2u);
        EXPECT_EQ(list[list.size() - 2], (MenuDrawList::value_type{md::FilledRect{1, 1, 5, 65, kVendorBlack}}));
        EXPECT_EQ(list.back(), (MenuDrawList::value_type{md::FilledRect{227, 1, 231, 65, kVendorBlack}}));
    }
    // A space without a glyph is skipped without advancing.
    VendorPanelState v = panels_vendor({}, 0);
    v.banner = {'A', ' ', 'A'};
    v.glyph_cells.assign(36, 0x12300450);
    // All widths are 5 here, so a space that did advance would put the second 'A' at 16 and not at
    // 6.
    v.glyph_cells[0] = 0xFFFFFFFFu;
    v.glyph_widths.assign(34, 5);
    std::vector<int32_t> xs;
    for (const auto& q : panel_images(vendor_panel_draw(v, kVendorBannerPanel, 232, 66, VendorPanelGame{}, view, 0)))
        xs.push_back(q.x);
    EXPECT_EQ(xs, (std::vector<int32_t>{-4, 6}));
}

TEST(VendorPanels, SelectionColourPulses) {
    // In the pulses 9 and 15 the second-highest byte is 0x20 + 4 * pulse and the lower two are
    // 0x40 + 8 * pulse: 9 gives 0x80448888 and 15 gives 0x805CB8B8. At 8 the same sums give
    // 0x80408080, the colour that 0 and 16 also have.
    const struct {
        uint32_t pulse, colour;
    } cases[] = {{0, 0x80408080}, {8, 0x80408080}, {16, 0x80408080},
                 {9, 0x80000000u | (0x20u + 36) << 16 | (0x40u + 72) << 8 | (0x40u + 72)},
                 {15, 0x80000000u | (0x20u + 60) << 16 | (0x40u + 120) << 8 | (0x40u + 120)}};
    const menus::MenuContext view = panels_view();
    for (const auto& c : cases) {
        VendorPanelState v = panels_vendor({{4, 0}}, 0);
        v.pulse = c.pulse;
        const auto rects = panel_rects(vendor_panel_draw(v, kVendorStripPanel, 400, 64, {}, view, 0));
        ASSERT_EQ(rects.size(), 2u);
        // The first rectangle is the coloured outer box; the black one drawn after it leaves only
        // a frame visible.
        EXPECT_EQ(rects[0].colour, c.colour) << c.pulse;
        EXPECT_EQ(rects[1].colour, kVendorBlack);
    }
}

std::vector<VendorPanelRow> panels_rows(size_t n) {
    std::vector<VendorPanelRow> rows;
    // Row i names item i, and the flags run 0, 1, 2 so that three neighbouring rows ask for
    // different images.
    for (size_t i = 0; i < n; ++i) rows.push_back({i, static_cast<uint8_t>(i % 3)});
    return rows;
}

TEST(VendorPanels, StripScrollsFromEightRows) {
    const menus::MenuContext view = panels_view();
    // Seven rows: a box around the selected row, every icon in its place.
    VendorPanelState seven = panels_vendor(panels_rows(7), 2);
    // Must have no effect, since seven rows do not scroll: the icons below still start at x 12.
    seven.strip_position = 500;
    const MenuDrawList a = vendor_panel_draw(seven, kVendorStripPanel, 400, 64, {}, view, 0);
    const auto ar = panel_rects(a);
    ASSERT_EQ(ar.size(), 2u);
    // Row 2 has its icon at 56 * 2 + 12 = 124, and the box starts 3 pixels before it at 121 and is
    // one 56-pixel step wide. The inner box is 2 pixels smaller on each side.
    EXPECT_EQ((std::array<int32_t, 4>{ar[0].x0, ar[0].y0, ar[0].x1, ar[0].y1}),
              (std::array<int32_t, 4>{121, 3, 177, 59}));
    EXPECT_EQ((std::array<int32_t, 4>{ar[1].x0, ar[1].y0, ar[1].x1, ar[1].y1}),
              (std::array<int32_t, 4>{123, 5, 175, 57}));
    const auto ai = panel_images(a);
    ASSERT_EQ(ai.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(ai[i].x, 56 * static_cast<int32_t>(i) + 12);
        // Flags 0 -> image 20, 1 -> 22, 2 -> 4 is past the group's 3: image 0.
        EXPECT_EQ(ai[i].image, (std::array<uint64_t, 3>{20, 22, 0})[i % 3]) << i;
    }

    // Eight rows: 11 icons from row selected - 5 (modulo), from the strip position.
    VendorPanelState eight = panels_vendor(panels_rows(8), 2);
    eight.strip_position = 500;
    const auto bi = panel_images(vendor_panel_draw(eight, kVendorStripPanel, 400, 64, {}, view, 0));
    ASSERT_EQ(bi.size(), 11u);
    // Selected row 2 less 5 is -3, which wraps to row 5 of eight. The selected row is then the
    // sixth icon, and rows 5, 6 and 7 appear twice.
    const uint64_t rows[11] = {5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
    for (size_t j = 0; j < 11; ++j) {
        EXPECT_EQ(bi[j].x, 400 + 56 * static_cast<int32_t>(j)) << j;
        EXPECT_EQ(bi[j].image, (std::array<uint64_t, 3>{20, 22, 0})[rows[j] % 3]) << j;
    }
    EXPECT_TRUE(panel_rects(vendor_panel_draw(eight, kVendorStripPanel, 400, 64, {}, view, 0)).empty());
    // A scrolling strip shows the box only while this is set. The box does not follow the strip:
    // it is at 177 to 233 although the selected row's icon is at 680.
    eight.selection_frame = 1;
    const auto br = panel_rects(vendor_panel_draw(eight, kVendorStripPanel, 400, 64, {}, view, 0));
    ASSERT_EQ(br.size(), 2u);
    EXPECT_EQ((std::array<int32_t, 4>{br[0].x0, br[0].y0, br[0].x1, br[0].y1}),
              (std::array<int32_t, 4>{177, 3, 233, 59}));
    EXPECT_EQ((std::array<int32_t, 4>{br[1].x0, br[1].y0, br[1].x1, br[1].y1}),
              (std::array<int32_t, 4>{179, 5, 231, 57}));
}

TEST(VendorPanels, PurchasePanelByRowAndBolts) {
    const menus::MenuContext view = panels_view();
    const auto wrapped = [](uint32_t id, int32_t flags, int32_t y) {
        return PanelText{"M" + std::to_string(id), flags, y, kVendorTextColour, true};
    };
    // Full ammunition is decided before the bolts, so rich and poor get the same message. The
    // bolts are held against the price of one unit: 30 are enough to show the quantity although
    // three units cost 90. Totals end at x 64, as in 64 - 40 = 24 for 1,260. The quantity starts 7
    // pixels further left per extra digit, 37, 30, 23, and stays at 23 from three digits on.
    const struct {
        const char* name;
        uint8_t ammo_row;
        int32_t ammo, quantity;
        uint32_t bolts;
        std::vector<PanelText> texts;
    } cases[] = {
        {"ammo full, rich", 1, 50, 3, 100000, {wrapped(21046, 3, 30)}},
        {"ammo full, poor", 1, 60, 3, 0, {wrapped(21046, 3, 30)}},
        {"ammo short", 1, 0, 3, 29, {wrapped(21048, 3, 30)}},
        {"ammo, one digit", 1, 0, 3, 30,
         {wrapped(21047, 1, 6), {"3", 37, 50}, {"<", 12, 50}, {">", 64, 50}, {"90", 48, 76}}},
        {"ammo, two digits", 1, 0, 42, 30,
         {wrapped(21047, 1, 6), {"42", 30, 50}, {"<", 12, 50}, {">", 64, 50}, {"1,260", 24, 76}}},
        {"ammo, three digits", 1, 0, 100, 30,
         {wrapped(21047, 1, 6), {"100", 23, 50}, {"<", 12, 50}, {">", 64, 50}, {"3,000", 24, 76}}},
        {"ammo, four digits", 1, 0, 1000, 30,
         {wrapped(21047, 1, 6), {"1,000", 23, 50}, {"<", 12, 50}, {">", 64, 50}, {"30,000", 16, 76}}},
        {"weapon affordable", 0, 0, 3, 999, {{"M21049", 6, 6}, {"M21070", 2, 32}, {"M21067", 2, 62}}},
        {"weapon short", 0, 0, 3, 998, {wrapped(21048, 3, 30)}},
    };
    for (const auto& c : cases) {
        VendorPanelState v = panels_vendor({{4, c.ammo_row}}, 0);
        v.quantity = c.quantity;
        VendorPanelGame g;
        g.bolts = c.bolts;
        g.ammo[4] = c.ammo;
        std::vector<PanelText> want = c.texts;
        for (auto& t : want) t.colour = kVendorTextColour;
        EXPECT_EQ(panel_texts(vendor_panel_draw(v, kVendorPurchaseInfoPanel, 80, 60, g, view, 0)), want) << c.name;
    }
}

TEST(VendorPanels, WrappedTextsFillThePanelBox) {
    const menus::MenuContext view = panels_view();
    VendorPanelState v = panels_vendor({{4, 0}}, 0);
    // The default game cannot pay 999, so the one item drawn is the wrapped message. The odd
    // height shows that the anchor rounds down, 61 / 2 = 30.
    const MenuDrawList list = vendor_panel_draw(v, kVendorPurchaseInfoPanel, 80, 61, VendorPanelGame{}, view, 0);
    ASSERT_EQ(list.size(), 1u);
    const auto& c = std::get<hud_item::CaptionText>(std::get<HudItem>(list[0]));
    EXPECT_EQ(c.layout, (std::array<int16_t, 8>{0, 61, 0, 80, 40, 30, 0, 0}));
    EXPECT_EQ(c.font, 1);
}

// A row index past the offer draws nothing; panel 2 and unknown types never draw.
TEST(VendorPanels, NothingPastTheOfferOrForOtherTypes) {
    const menus::MenuContext view = panels_view();
    // Plenty of bolts rule out a shortage as the reason for an empty list.
    VendorPanelGame rich;
    rich.bolts = 1000000;
    // Three rows have the indices 0 to 2, so 3 is the first one past the end. The banner panel is
    // missing from the loop below because it draws its two bars even without rows.
    const VendorPanelState past = panels_vendor(panels_rows(3), 3);
    for (const uint64_t type : {kVendorItemInfoPanel, kVendorPromptPanel, kVendorHintPanel, kVendorStripPanel,
                                kVendorPurchaseInfoPanel})
        EXPECT_TRUE(vendor_panel_draw(past, type, 80, 60, rich, view, 0).empty()) << type;
    // The selected row is valid here, so an empty list can only come from the panel type.
    const VendorPanelState good = panels_vendor({{4, 0}}, 0);
    for (const uint64_t type : {2ull, 7ull, 1000ull})
        EXPECT_TRUE(vendor_panel_draw(good, type, 80, 60, rich, view, 0).empty()) << type;
    // With no offer yet the prompt and the hint do not need a row.
    VendorPanelState closed = past;
    closed.offer = 0;
    EXPECT_EQ(vendor_panel_draw(closed, kVendorPromptPanel, 80, 60, rich, view, 0).size(), 1u);
    EXPECT_EQ(vendor_panel_draw(closed, kVendorHintPanel, 80, 60, rich, view, 0).size(), 1u);
}

TEST(VendorPanelsDeathTest, ItemIndexAbove36Stops) {
    const menus::MenuContext view = panels_view();
    const VendorPanelState v = panels_vendor({{37, 0}}, 0);
    // EXPECT_DEATH runs each call in a child process, so the stop ends that process and the loop
    // goes on to the next type.
    for (const uint64_t type : {kVendorItemInfoPanel, kVendorPromptPanel, kVendorStripPanel, kVendorPurchaseInfoPanel})
        EXPECT_DEATH((void)vendor_panel_draw(v, type, 80, 60, VendorPanelGame{}, view, 0), "index out of bounds")
            << type;
    // 36 is the last valid index of the 37 items and must still draw.
    const VendorPanelState last = panels_vendor({{36, 0}}, 0);
    EXPECT_FALSE(vendor_panel_draw(last, kVendorPromptPanel, 80, 60, VendorPanelGame{}, view, 0).empty());
}

}  // namespace
}  // namespace qz::game::vendor
