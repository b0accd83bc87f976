// The quick-select ring editor built in code: L1 and R1 round the ring,
// Cross moving the focused item into the chosen slot with the use noted,
// the items it refuses, and the ring drawn with its icons, frames, arrows and
// shoulder glyphs (mirrored through the centre for a small widget).
#include <gtest/gtest.h>

#include <bit>
#include <memory>

#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/src/menus/pause/rules.hpp"
#include "qz-game/src/menus/pause/slot_editor.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game {
namespace {

// Map keys again. The ring test also uses kRingWidget + 4 as an address with no widget, so nothing
// may be placed there.
constexpr uint32_t kRingPage = 0x1B8000, kRingWidget = 0x1B8100, kRingGrid = 0x1B8200;

// The ring (w x h) with these slots and cursor, and a focused grid whose
// selected cell holds `item`.
PauseMenu ring_menu(std::array<uint32_t, 8> slots, uint32_t cursor, uint16_t item, int32_t w = 200, int32_t h = 200) {
    PauseMenu m;
    m.current_page = kRingPage;
    m.page_map[kRingPage].focus = kRingGrid;
    WidgetEntry ring;
    ring.kind = kWidgetSlotEditor;
    ring.payload[kSlotCursorWord] = cursor;
    for (size_t k = 0; k < 8; ++k) ring.payload[kSlotFirstWord + k] = slots[k];
    // Sizes are signed but the payload holds unsigned words, so bit_cast carries the bits over
    // unchanged.
    ring.payload[kPayloadRect + 2] = std::bit_cast<uint32_t>(w);
    ring.payload[kPayloadRect + 3] = std::bit_cast<uint32_t>(h);
    m.widget_map[kRingWidget] = ring;
    WidgetEntry grid;
    grid.kind = 13;
    formats::OverlayRow10 cell{};
    // The editor reads the item number from element 3 of the cell; the other elements stay zero.
    cell[3] = std::bit_cast<int16_t>(item);
    grid.cells = {cell};
    m.widget_map[kRingGrid] = grid;
    return m;
}
// Copies out just the eight slot words, leaving the cursor and any word after them to separate
// checks.
std::array<uint32_t, 8> ring_slots(const PauseMenu& m) {
    std::array<uint32_t, 8> s{};
    for (size_t k = 0; k < 8; ++k) s[k] = m.widget_map.at(kRingWidget).payload[kSlotFirstWord + k];
    return s;
}
MenuPadInput ring_pad(uint16_t pressed) {
    MenuPadInput in;
    in.pressed = pressed;
    return in;
}

TEST(SlotEditor, ShouldersRoundTheRingAndCrossMovesTheItemIn) {
    struct Case {
        const char* what;
        std::array<uint32_t, 8> slots;
        uint32_t cursor;
        uint16_t item;
        uint16_t pressed;
        std::array<uint32_t, 8> slots_after;
        uint32_t cursor_after;
        std::vector<uint8_t> sounds;
        bool noted = false;
    };
    // Items 3, 7 and 5 sit in slots 0, 3 and 6, and the rest are empty.
    const std::array<uint32_t, 8> s{3, 0, 0, 7, 0, 0, 5, 0};
    // A shoulder step wraps round the eight slots and adds sound event 1; L1 and R1 together
    // cancel out silently. Cross clears the item's old slot, writes it at the cursor and moves the
    // cursor on: item 5 at cursor 2 leaves slot 6 empty, fills slot 2 and ends at cursor 3. With
    // R1 held too, the step comes first, so item 9 lands in slot 1. A refused item changes neither
    // slots, cursor nor usage.
    const Case cases[] = {
        {"R1 from the last slot", s, 7, 5, kPadR1, s, 0, {1}},
        {"L1 from the first slot", s, 0, 5, kPadL1, s, 7, {1}},
        {"L1 and R1", s, 4, 5, kPadL1 | kPadR1, s, 4, {}},
        {"an item moves from its old slot", s, 2, 5, kPadCross, {3, 0, 5, 7, 0, 0, 0, 0}, 3, {}, true},
        {"into the last slot, the cursor wraps", s, 7, 9, kPadCross, {3, 0, 0, 7, 0, 0, 5, 9}, 0, {}, true},
        {"over an item, which goes", s, 0, 9, kPadCross, {9, 0, 0, 7, 0, 0, 5, 0}, 1, {}, true},
        {"R1 then Cross", s, 0, 9, kPadR1 | kPadCross, {3, 9, 0, 7, 0, 0, 5, 0}, 2, {1}, true},
        {"item 36", s, 1, 36, kPadCross, {3, 36, 0, 7, 0, 0, 5, 0}, 2, {}, true},
        {"item 1", s, 4, 1, kPadCross, {3, 0, 0, 7, 1, 0, 5, 0}, 5, {}, true},
        {"not owned", s, 1, 8, kPadCross, s, 1, {}},
        {"item 0", s, 1, 0, kPadCross, s, 1, {}},
        {"item 37", s, 1, 37, kPadCross, s, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PauseMenu m = ring_menu(c.slots, c.cursor, c.item);
        MenuGameView g;
        // These are the items the table expects to be accepted. Item 8 is left out on purpose, for
        // the case that is not owned.
        for (const size_t k : {1, 5, 9, 36}) g.owned[k] = 1;
        g.current_level = 33;
        // The time is chosen just below a boundary: 7199.6 + 0.5 cuts to 7200, and 7200 / 600 =
        // 12. Without the rounding it would give 11. Level 33 adds bit 33 - 32 = 1 to the mask, so
        // 0x10 becomes 0x80000012 together with bit 31.
        g.quick_select_usage = {3, 10, 0x10, 7199.6f};
        PauseMenuOutput out;
        slot_editor_update(m, kRingWidget, ring_pad(c.pressed), g, out);
        EXPECT_EQ(ring_slots(m), c.slots_after);
        EXPECT_EQ(m.widget_map.at(kRingWidget).payload[kSlotCursorWord], c.cursor_after);
        EXPECT_EQ(out.sound_events, c.sounds);
        // Noted: one more use, the mark max(10, 7200 / 600), level 33's bit 1 and bit 31.
        const MenuQuickSelectUsage want = c.noted ? MenuQuickSelectUsage{4, 12, 0x80000012, 7199.6f}
                                              : MenuQuickSelectUsage{3, 10, 0x10, 7199.6f};
        EXPECT_EQ(g.quick_select_usage, want);
    }
    // Only the eight slots are searched: the word after them is not a slot.
    {
        PauseMenu m = ring_menu(s, 0, 9);
        // The word behind the last slot holds the same item. A search running one word too far
        // would clear it as the item's old place.
        m.widget_map.at(kRingWidget).payload[kSlotFirstWord + 8] = 9;
        MenuGameView g;
        g.owned[9] = 1;
        PauseMenuOutput out;
        slot_editor_update(m, kRingWidget, ring_pad(kPadCross), g, out);
        EXPECT_EQ(m.widget_map.at(kRingWidget).payload[kSlotFirstWord + 8], 9u);
        EXPECT_EQ(ring_slots(m)[0], 9u);
    }
    // A stopped count stays stopped; a later mark is kept; no focus, nothing.
    PauseMenu m = ring_menu(s, 0, 5);
    MenuGameView g;
    g.owned[5] = 1;
    // 599.4 + 0.5 cuts to 599, and 599 / 600 = 0, so the larger stored mark 40 stays. The mask
    // still gains bit 31 and bit 0, for level 0, although the count is stopped.
    g.quick_select_usage = {-1, 40, 0, 599.4f};
    PauseMenuOutput out;
    slot_editor_update(m, kRingWidget, ring_pad(kPadCross), g, out);
    EXPECT_EQ(g.quick_select_usage, (MenuQuickSelectUsage{-1, 40, 0x80000001, 599.4f}));
    // The menu is rebuilt because the last call moved item 5 out of slot 6; the comparison with s
    // needs the starting slots.
    m = ring_menu(s, 0, 5);
    m.page_map[kRingPage].focus = 0;
    slot_editor_update(m, kRingWidget, ring_pad(kPadCross), g, out);
    EXPECT_EQ(ring_slots(m), s);
    // 900 / 600 is one and a half, so a mark of 1 shows that the division cuts down and does not
    // round.
    g.quick_select_usage = {0, 0, 0, 900.0f};
    m = ring_menu(s, 0, 5);
    slot_editor_update(m, kRingWidget, ring_pad(kPadCross), g, out);
    EXPECT_EQ(g.quick_select_usage.time_mark, 1) << "trunc(900.5) / 600";
}

// The menu's item records: item k's icon group is 59801 (frames 30 ..).
std::shared_ptr<const std::vector<MenuItemRecord>> ring_items() {
    // 37 records cover items 0 to 36. The icon group is stored low byte first: 59801 becomes 153
    // in byte 24 and 233 in byte 25, and 233 x 256 + 153 gives it back.
    std::vector<MenuItemRecord> r(37);
    for (MenuItemRecord& x : r) x[24] = 59801 & 0xFF, x[25] = 59801 >> 8;
    return std::make_shared<const std::vector<MenuItemRecord>>(std::move(r));
}

TEST(SlotEditor, TheRingOfIcons) {
    // The slots mix a known item, empty places and two numbers beyond the 37 records, 38 and 45,
    // to show that those still draw a sprite and do not index the table.
    PauseMenu m = ring_menu({5, 0, 0, 0, 0, 0, 38, 45}, 1, 0);
    m.item_table = ring_items();
    MenuGameView g;
    g.upgraded[5] = 1;
    MenuDrawList list;
    const HudData data = test::menu_fixture_data();
    EXPECT_EQ(slot_editor_draw(m, kRingWidget, data, g, 16, list), 2);
    // Slot i at angle i x pi/4 - pi/2 on a radius of 60 round (100, 100).
    const std::array<std::array<int32_t, 2>, 8> at{
        {{100, 40}, {142, 57}, {160, 100}, {142, 142}, {100, 160}, {57, 142}, {40, 100}, {57, 57}}};
    // A square reaching `half` pixels from the slot's centre each way: half 19 at (142, 57) runs
    // from (123, 38) to (161, 76).
    const auto box = [](std::array<int32_t, 2> p, int32_t half, uint32_t colour) {
        return MenuDrawItem{menu_draw::FilledRect{p[0] - half, p[1] - half, p[0] + half, p[1] + half, colour}};
    };
    // Icons are 32 x 32 but start 17 left of and above the slot's centre, so slot 0 at (100, 40)
    // has its corner at (83, 23).
    const auto icon = [](std::array<int32_t, 2> p, int64_t image) {
        return MenuDrawItem{HudItem{hud_item::Sprite{image, p[0] - 17, p[1] - 17, 32, 32, 128, 0}}};
    };
    // The comparison is in order, so this is also the drawing sequence: slots 0 to 7, two arrows,
    // then two shoulder glyphs. The chosen slot puts two larger boxes before its own, 19 then 18
    // then 15, so that each smaller one leaves a rim of the one before it.
    const MenuDrawList want{
        icon(at[0], 34),  // upgraded: entry 4 of its group
        box(at[1], 19, menu_pulse_colour(16)),
        box(at[1], 18, kMenuPlainColour),
        box(at[1], 15, kSlotEmptyColour),
        box(at[2], 15, kSlotEmptyColour),
        box(at[3], 15, kSlotEmptyColour),
        box(at[4], 15, kSlotEmptyColour),
        box(at[5], 15, kSlotEmptyColour),
        icon(at[6], 0),  // past the item table: group 0
        icon(at[7], 0),  // past 39
        MenuDrawItem{HudItem{hud_item::Sprite{40, 8, 39, 32, -32, 128, 0}}},
        MenuDrawItem{HudItem{hud_item::Sprite{40, 190, 39, -32, -32, 128, 0}}},
        MenuDrawItem{HudItem{hud_item::Text{HudText{20}, 40, 15, kMenuTextColour, 0}}},
        MenuDrawItem{HudItem{hud_item::Text{HudText{21}, 140, 15, kMenuTextColour, 0}}},
    };
    EXPECT_EQ(list, want);

    // Not upgraded: entry 0. A widget 60 wide: radius -10, slot 0 below the centre.
    g.upgraded[5] = 0;
    // Half of 60 less 40 is -10, just as half of 200 less 40 is 60 above. The negative radius
    // mirrors the ring through (30, 30), putting slot 0 at y = 40 and slot 4 at y = 20. Cursor 9
    // matches no slot, so no frame boxes are added and item 4 of the list is slot 4.
    m = ring_menu({5, 0, 0, 0, 0, 0, 0, 0}, 9, 0, 60, 60);
    m.item_table = ring_items();
    list.clear();
    slot_editor_draw(m, kRingWidget, data, g, 0, list);
    EXPECT_EQ(list.at(0), icon({30, 40}, 30));
    EXPECT_EQ(list.at(4), box({30, 20}, 15, kSlotEmptyColour)) << "slot 4 above it";

    list.clear();
    // Two ways to be turned down with 1 and no drawing: a widget that exists but is of another
    // kind, and an address missing from the map.
    EXPECT_EQ(slot_editor_draw(m, kRingGrid, data, g, 0, list), 1);
    EXPECT_EQ(slot_editor_draw(m, kRingWidget + 4, data, g, 0, list), 1);
    EXPECT_TRUE(list.empty());
}

TEST(SlotEditor, ThroughTheHubs) {
    PauseMenu m = ring_menu({0, 0, 0, 0, 0, 0, 0, 0}, 0, 5);
    WidgetEntry& w = m.widget_map.at(kRingWidget);
    w.on_update = kSlotEditorUpdate;
    w.on_draw = kSlotEditorDraw;
    MenuGameView g;
    g.owned[5] = 1;
    SavesPageWithoutGame saves;
    MenuFrameContext context{g, saves};
    context.input.pressed = kPadCross;
    PauseMenuOutput out;
    // The update returns false although the press was handled, so the moved item in slot 0 is what
    // shows that the handler ran.
    EXPECT_FALSE(widget_update(m, kRingWidget, out, context));
    EXPECT_EQ(ring_slots(m)[0], 5u);
    MenuDrawList list;
    // The draw needs the texts, the update above did not: without them the hub returns 1 and
    // counts the event as unhandled.
    EXPECT_EQ(widget_draw(m, kRingWidget, context, list), 1);
    EXPECT_EQ(m.unhandled_events[kEventDraw], 1u);
    const HudData data = test::menu_fixture_data();
    context.pages.text = &data;
    EXPECT_EQ(widget_draw(m, kRingWidget, context, list), 2);
    // Eight slots, two frame boxes round the chosen one, then two arrows and two glyphs. The exact
    // count also shows that the earlier draw without texts left nothing in the list.
    EXPECT_EQ(list.size(), 8u + 2 + 4);
}

}  // namespace
}  // namespace qz::game
