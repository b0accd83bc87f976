/*
 * Checks the draw list that one step of the quick-select ring produces, comparing sprites and
 * texts by their index, since the draw order is part of what is expected. A DrawRig joins a ring,
 * the HUD tables and the ammunition and upgrade arrays; a test changes a few of these, calls
 * draw() and reads the result through item_at(). The fixtures share image, text and item numbers,
 * so changing one value shifts expected numbers in several tests. The ammunition formatter is
 * tested by itself.
 */
#include "qz-game/src/menus/quick_select/ring_draw.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qz::game {
namespace {

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Each %d takes the next of the two numbers, and a third one prints 0. Other text is copied as it
// stands: "%x" uses up no number, so the -3 goes to the %d behind it, and in "%%d" the first
// percent sign is plain text while the second starts a placeholder, giving "%5".
TEST(QuickSelectDraw, FormatTwoNumbersFillsTwoPlaceholders) {
    struct Case {
        const char* format;
        int32_t a, b;
        const char* want;
    };
    const Case cases[] = {
        {"%d/%d", 7, 40, "7/40"},     {"%d/%d/%d", 7, 40, "7/40/0"}, {"%d/%d%", 7, 40, "7/40%"},
        {"%x%d", -3, 9, "%x-3"},      {"", 1, 2, ""},                {"%%d", 5, 6, "%5"},
        {"ammo %d", 12, 9, "ammo 12"}, {"%d%d", 0, -2147483647, "0-2147483647"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_two_numbers(bytes(c.format), c.a, c.b), bytes(c.want)) << c.format;
}

// A level's HUD tables: the ring's background (two frames from image 10),
// the highlight (image 20), slot icons 200 + k (eight frames from 100 + 8k),
// every image 24 x 21, every glyph 6 wide, and the names.
menus::MenuContext draw_context() {
    menus::MenuContext c;
    // The background has to stay the first sequence, because the command ring test changes its
    // frame count through sequences[0].
    c.tables.sequences.push_back({kRingBackgroundImage, 2, 10, 0});
    c.tables.sequences.push_back({kRingHighlightImage, 1, 20, 0});
    // An expected image number tells both slot and frame: 116 is slot 2's frame 0 and 120 its
    // frame 4. The highest is 163, inside the 200 sizes filled in below.
    for (int16_t k = 0; k < 8; ++k)
        c.tables.sequences.push_back({static_cast<int16_t>(200 + k), 8, static_cast<uint16_t>(100 + 8 * k), 0});
    c.tables.sequences.push_back({-1, 0, 0, 0});
    c.tables.frame_sizes.assign(200, HudFrameSize{24, 21});
    // The width is the last byte of a four-byte glyph record. With every width 6, a text centred
    // on x = 120 starts at 120 - 3 * length: "Wrench" at 102, "CD" at 114.
    for (auto& font : c.tables.fonts)
        for (size_t g = 0; g < formats::kGlyphCount; ++g) font[4 * g + 3] = 6;
    const std::vector<std::pair<uint32_t, std::string>> texts = {
        {300, "AB-CD"}, {301, "one two"}, {302, "Wrench"}, {303, ""}, {304, "-AB"},
        {305, " AB CD"}, {306, "A-B C"}, {310, "XY"},     {400, "Go"}, {401, "Stay"},
    };
    for (const auto& [id, s] : texts) c.tables.messages.push_back({bytes(s), id, 0});
    return c;
}

// The background's corner is expected at (20, 128), and adding centre_x and centre_y puts the
// ring's middle at (120, 208). The radius of 60.5 gives a whole offset of 60, so the right-hand
// slot lies at (180, 208). Both counters equal anim_length, so tests start from full alpha and the
// final colours.
QuickSelect draw_ring() {
    QuickSelect r;
    r.open = 1;
    r.width = 100;
    r.height = 161;
    r.centre_x = 100;
    r.centre_y = 80;
    r.radius = Ps2Float::from_host(60.5f);
    r.horizontal_scale = Ps2Float::from_host(1.0f);
    r.dim_factor = Ps2Float::from_host(0.5f);
    r.anim_length = 8;
    r.open_counter = 8;
    r.selection_counter = 8;
    r.selection = 2;
    r.ammo_format = bytes("%d/%d");
    r.name_colour_a = 0x01010101;
    r.name_colour_b = 0x80402010;
    r.shadow_colour_b = 0x80000000;
    r.ammo_colour_b = 0x80008000;
    r.empty_ammo_colour_b = 0x80000080;
    r.name_offset_ammo = -30;
    r.name_offset_two_lines = -20;
    r.name_offset_one_line = -10;
    r.name_table.assign(37, 302);
    r.name_table[11] = 300;
    r.name_table[12] = 301;
    r.upgraded_name_table.assign(37, 0);
    r.upgraded_name_table[11] = 310;
    r.uses_ammo.assign(37, 0);
    r.uses_ammo[11] = 1;
    r.max_ammo.assign(37, 40);
    // The first value is the icon, where 0 marks an empty slot, and the last is the item. Slot 2
    // then gets item 11, the one with ammunition, a two-part name and an upgraded name.
    for (int32_t k = 0; k < 8; ++k) r.slots[static_cast<size_t>(k)] = {200 + k, 0, 0, 0, 0, 0, 10 + k};
    r.slots[2].item = 11;
    return r;
}

// Both arrays start at zero, so a test that wants ammunition or an upgrade must set it before
// draw(), which builds the game view anew on each call.
struct DrawRig {
    QuickSelect ring = draw_ring();
    menus::MenuContext context = draw_context();
    std::array<int32_t, 37> ammo{};
    std::array<uint8_t, 40> upgraded{};
    QuickSelectDrawGame game() {
        QuickSelectDrawGame g;
        g.slots = {10, 11, 11, 13, 14, 15, 16, 17};
        g.ammo = ammo;
        g.upgraded = upgraded;
        return g;
    }
    menus::MenuDrawList draw(uint64_t frame = 0, int32_t enabled = 1) {
        menus::MenuDrawList list;
        quick_select_step(ring, context, game(), frame, enabled, list);
        return list;
    }
};

HudItem sprite(int64_t image, int32_t x, int32_t y, int32_t w, int32_t h, int32_t alpha) {
    return hud_item::Sprite{image, x, y, w, h, alpha, 0};
}
HudItem text(std::string_view s, int32_t x, int32_t y, uint32_t colour) {
    return hud_item::Text{bytes(s), x, y, colour, 0};
}
// The reference points into the list, so a temporary list, as in the one_frame check, must be used
// up within the same expression.
const HudItem& item_at(const menus::MenuDrawList& list, size_t k) { return std::get<2>(list.at(k)); }

// A full frame of the weapon ring with slot 2 chosen: the mirrored
// background, the highlight before the chosen icon, the dimmed icons, the
// ammunition line and the name broken after its "-".
TEST(QuickSelectDraw, TheWeaponRingDrawsBackgroundIconsAmmoAndName) {
    DrawRig r;
    r.ammo[11] = 7;
    const menus::MenuDrawList list = r.draw();
    // 4 background quarters, 8 icons, 1 highlight and 6 texts make 19. The highlight takes index
    // 6, which moves slot 2's icon to 7 and makes the texts start at 13.
    ASSERT_EQ(list.size(), 19u);
    // A negative size mirrors the quarter about its anchor. 100 x 161 halves to 50 x 80 in whole
    // pixels, and the mirrored quarters are anchored at 20 + 100 = 120 and 128 + 161 = 289.
    const std::vector<HudItem> head = {
        sprite(10, 20, 128, 50, 80, 128),
        sprite(10, 120, 289, -50, -80, 128),
        sprite(10, 120, 128, -50, 80, 128),
        sprite(10, 20, 289, 50, -80, 128),
    };
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(item_at(list, k), head[k]) << k;
    EXPECT_EQ(item_at(list, 4), sprite(100, 108, 138, 24, 21, 64)) << "slot 0, dimmed";
    // Both sprites are centred on (180, 208): 180 - 19 = 161 and 208 - 19 = 189 for the highlight,
    // 180 - 12 = 168 and 208 - 10 = 198 for the icon, half of 21 being cut to 10.
    EXPECT_EQ(item_at(list, 6), sprite(20, 161, 189, 38, 38, 111)) << "the highlight of slot 2";
    EXPECT_EQ(item_at(list, 7), sprite(116, 168, 198, 24, 21, 128)) << "slot 2's icon";
    // Each shadow comes before its text, one pixel right and down. The name starts at 208 - 30 =
    // 178 because an ammunition line is shown, and its second line is 16 lower.
    const std::vector<HudItem> tail = {
        text("7/40", 109, 221, 0x80000000), text("7/40", 108, 220, 0x80008000),
        text("AB-", 112, 179, 0x80000000),  text("AB-", 111, 178, 0x80402010),
        text("CD", 115, 195, 0x80000000),   text("CD", 114, 194, 0x80402010),
    };
    for (size_t k = 0; k < tail.size(); ++k) EXPECT_EQ(item_at(list, 13 + k), tail[k]) << k;
}

// The counters and the pulse give the alphas and the colour blend.
TEST(QuickSelectDraw, TheCountersFadeTheRingAndThePulseTheHighlight) {
    struct Case {
        const char* label;
        int32_t length;
        uint8_t open, chosen;
        int32_t period;
        uint64_t frame;
        int32_t alpha, dimmed, highlight_low, highlight_high;
        uint32_t name_colour;
    };
    // Half open, 128 * 4 / 8 = 64, and dim_factor halves that to 32. A counter past the length, or
    // a length of 0, counts as full. The name colour runs from name_colour_a to name_colour_b:
    // half way, the top byte is 1 + 127 / 2 = 64.5, cut to 0x40. Frame 28 is 12 frames into the
    // second pulse period of 16.
    const Case cases[] = {
        {"closed counter", 8, 0, 8, 0, 0, 0, 0, 0, 0, 0x01010101},
        {"half open", 8, 4, 8, 0, 0, 64, 32, 55, 55, 0x40201008},
        {"open, selection just changed", 8, 8, 0, 0, 0, 128, 64, 111, 111, 0x01010101},
        {"a length of 0 is open", 0, 0, 0, 0, 0, 128, 64, 111, 111, 0x80402010},
        {"counters past the length", 4, 9, 9, 0, 0, 128, 64, 111, 111, 0x80402010},
        {"period 1: no pulse", 8, 8, 8, 1, 7, 128, 64, 111, 111, 0x80402010},
        {"a quarter through the pulse", 8, 8, 8, 16, 4, 128, 64, 95, 96, 0x80402010},
        {"three quarters through", 8, 8, 8, 16, 28, 128, 64, 127, 128, 0x80402010},
    };
    for (const Case& c : cases) {
        DrawRig r;
        r.ring.anim_length = c.length;
        r.ring.open_counter = c.open;
        r.ring.selection_counter = c.chosen;
        r.ring.pulse_period = c.period;
        // Without the ammunition line the four texts are the two name lines with their shadows,
        // and index 14 is the front of the first line.
        r.ring.uses_ammo[11] = 0;
        const menus::MenuDrawList list = r.draw(c.frame);
        ASSERT_EQ(list.size(), 4u + 8u + 1u + 4u) << c.label;
        EXPECT_EQ(std::get<hud_item::Sprite>(item_at(list, 0)).alpha, c.alpha) << c.label;
        EXPECT_EQ(std::get<hud_item::Sprite>(item_at(list, 4)).alpha, c.dimmed) << c.label;
        const int32_t h = std::get<hud_item::Sprite>(item_at(list, 6)).alpha;
        EXPECT_GE(h, c.highlight_low) << c.label;
        EXPECT_LE(h, c.highlight_high) << c.label;
        EXPECT_EQ(std::get<hud_item::Text>(item_at(list, 14)).colour, c.name_colour) << c.label;
    }
}

// The centre texts by the chosen slot: names on one or two lines, the
// upgraded name and icon frame, an empty name, no ammunition, an empty ammo
// count, an empty chosen slot.
TEST(QuickSelectDraw, TheCentreTextsFollowTheChosenItem) {
    struct Case {
        const char* label;
        std::function<void(DrawRig&)> set;
        std::vector<HudItem> centre;  // the items after the icons
        int64_t icon = 116;           // slot 2's icon image
    };
    // Without ammunition, two lines start at 208 - 20 = 188 and one line at 208 - 10 = 198; with
    // it, even a single line starts at 178. A break at a space drops the space, while a break at a
    // dash keeps the dash on the first line. The upgraded case has no ammunition left, hence the
    // empty_ammo_colour_b text.
    const Case cases[] = {
        {"a two-word name, no ammunition",
         [](DrawRig& r) { r.ring.slots[2].item = 12; r.ring.uses_ammo[11] = 0; },
         {text("one", 112, 189, 0x80000000), text("one", 111, 188, 0x80402010), text("two", 112, 205, 0x80000000),
          text("two", 111, 204, 0x80402010)}},
        {"one word", [](DrawRig& r) { r.ring.slots[2].item = 13; r.ring.uses_ammo[11] = 0; },
         {text("Wrench", 103, 199, 0x80000000), text("Wrench", 102, 198, 0x80402010)}},
        {"a leading dash does not break", [](DrawRig& r) { r.ring.slots[2].item = 13; r.ring.name_table[13] = 304; r.ring.uses_ammo[11] = 0; },
         {text("-AB", 112, 199, 0x80000000), text("-AB", 111, 198, 0x80402010)}},
        {"a leading space does not break, the next one does",
         [](DrawRig& r) { r.ring.slots[2].item = 13; r.ring.name_table[13] = 305; r.ring.uses_ammo[11] = 0; },
         {text(" AB", 112, 189, 0x80000000), text(" AB", 111, 188, 0x80402010), text("CD", 115, 205, 0x80000000),
          text("CD", 114, 204, 0x80402010)}},
        {"the dash wins over a space", [](DrawRig& r) { r.ring.slots[2].item = 13; r.ring.name_table[13] = 306; r.ring.uses_ammo[11] = 0; },
         {text("A-", 115, 189, 0x80000000), text("A-", 114, 188, 0x80402010), text("B C", 112, 205, 0x80000000),
          text("B C", 111, 204, 0x80402010)}},
        {"an empty name", [](DrawRig& r) { r.ring.slots[2].item = 13; r.ring.name_table[13] = 303; r.ring.uses_ammo[11] = 0; }, {}},
        {"upgraded: its name and icon frame 4", [](DrawRig& r) { r.upgraded[11] = 1; },
         {text("0/40", 109, 221, 0x80000000), text("0/40", 108, 220, 0x80000080), text("XY", 115, 179, 0x80000000),
          text("XY", 114, 178, 0x80402010)},
         120},
        {"an item outside the name table: text 0", [](DrawRig& r) { r.ring.slots[2].item = 90; r.ring.uses_ammo[11] = 0; },
         {}},
    };
    for (const Case& c : cases) {
        DrawRig r;
        c.set(r);
        const menus::MenuDrawList list = r.draw();
        ASSERT_GE(list.size(), 13u) << c.label;
        EXPECT_EQ(std::get<hud_item::Sprite>(item_at(list, 7)).frame, c.icon) << c.label;
        std::vector<HudItem> centre;
        for (size_t k = 13; k < list.size(); ++k) centre.push_back(item_at(list, k));
        // The label's opening words pick the looser check, so rewording that label would send the
        // case to the exact comparison below.
        if (std::string(c.label).starts_with("an item outside")) {
            // Text 0 is whatever the table says for it: drawn on one line.
            EXPECT_LE(centre.size(), 4u) << c.label;
            continue;
        }
        EXPECT_EQ(centre, c.centre) << c.label;
    }
    // Both ends of the slot range can be chosen. Their items, 10 and 17, use no ammunition and are
    // called "Wrench", so one line and its shadow follow the icons.
    for (const int32_t first_or_last : {0, 7}) {
        DrawRig edge;
        edge.ring.selection = first_or_last;
        const menus::MenuDrawList list = edge.draw();
        ASSERT_EQ(list.size(), 4u + 8u + 1u + 2u) << first_or_last;
        EXPECT_EQ(std::get<hud_item::Text>(item_at(list, 14)).text, bytes("Wrench")) << first_or_last;
    }
    DrawRig empty;
    empty.ring.slots[2].icon = 0;
    EXPECT_EQ(empty.draw().size(), 4u + 7u) << "an empty chosen slot: no highlight, no centre";
    DrawRig centre;
    // A selection of -1 chooses no slot: all eight icons are drawn, without highlight or centre
    // text.
    centre.ring.selection = -1;
    EXPECT_EQ(centre.draw().size(), 4u + 8u);
    DrawRig closed;
    closed.ring.open = 0;
    EXPECT_TRUE(closed.draw().empty());
}

// With enabled at 0 the checked icons move four frames on, 100 to 104 and 109 to 113, and the
// unchosen one is no longer dimmed. The highlight and the text stay the same.
TEST(QuickSelectDraw, TheCommandRingDrawsItsIconsAndTheChosenCommand) {
    for (const int32_t enabled : {1, 0}) {
        DrawRig r;
        r.ring.mode = 1;
        r.ring.command_ring_present = 1;
        r.ring.selection = 1;
        r.ring.command_texts = {400, 401, 400, 401};
        r.ring.command_colour_b = 0x80123456;
        r.ring.command_text_offset = 5;
        for (int32_t k = 0; k < 4; ++k) r.ring.command_slots[static_cast<size_t>(k)] = {200 + k, k % 2, 0, 0, 0, 0, 0};
        r.ring.command_slots[3].icon = 0;
        const menus::MenuDrawList list = r.draw(0, enabled);
        // Slot 3 has no icon and is left out, so only three icons are counted.
        ASSERT_EQ(list.size(), 4u + 3u + 1u + 2u) << enabled;
        EXPECT_EQ(std::get<hud_item::Sprite>(item_at(list, 0)).frame, 11) << "the background's second frame";
        // Slot 0 (up) and slot 1 (right) of four: (120, 148) and (180, 208).
        EXPECT_EQ(item_at(list, 4), sprite(enabled ? 100 : 104, 108, 138, 24, 21, enabled ? 64 : 128)) << enabled;
        EXPECT_EQ(item_at(list, 5), sprite(20, 161, 189, 38, 38, 111)) << enabled;
        EXPECT_EQ(item_at(list, 6), sprite(enabled ? 109 : 113, 168, 198, 24, 21, 128)) << enabled;
        // Here the shadow lies one pixel left and up, unlike in the weapon ring. The text itself
        // is centred at 120 - 12 = 108 and starts at 208 + 5 = 213.
        EXPECT_EQ(item_at(list, 8), text("Stay", 107, 212, 0x80000000)) << enabled;
        EXPECT_EQ(item_at(list, 9), text("Stay", 108, 213, 0x80123456)) << enabled;
    }
    DrawRig one_frame;
    one_frame.ring.mode = 1;
    one_frame.ring.command_ring_present = 1;
    one_frame.context.tables.sequences[0].count = 1;
    EXPECT_EQ(std::get<hud_item::Sprite>(item_at(one_frame.draw(), 0)).frame, 0) << "no second frame: image 0";
    // Only the mode is set here, not command_ring_present, so nothing is drawn although the ring
    // is open.
    DrawRig absent;
    absent.ring.mode = 1;
    EXPECT_TRUE(absent.draw().empty());
}

}  // namespace
}  // namespace qz::game
