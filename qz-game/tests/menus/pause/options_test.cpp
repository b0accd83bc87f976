// The options and cheats pages built in code: the setting bytes by console
// address, the toggle and option lists' updates (input delay, moves, Cross
// on every kind of entry) and drawings, the cheat list filled with the
// cheats found, and the routines reached through the hubs.
#include <gtest/gtest.h>

#include <bit>

#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/src/menus/pause/options.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game {
namespace {

// Keys of the page and the widget in the menu's maps. The widget's key has to differ from 0,
// because these tests write 0 as the page's focus to mean that the list is not focused.
constexpr uint32_t kOptPage = 0x1B7C00, kOptWidget = 0x1B7D00;
// Lies in the gap between the last cheat switch at 0x15EDBB and the first option at 0x15EDDC, so a
// read finds no byte and a write is dropped.
constexpr uint32_t kOptNoByte = 0x15EDD0;

TEST(SettingBytes, EveryAddressAndItsByte) {
    struct Case {
        uint32_t address;
        // Names a byte that stands alone in the struct; null sends the case to array and index
        // instead.
        uint8_t MenuSettingBytes::*byte = nullptr;
        size_t index = 0;  // in the array named below, when byte is null
        int array = 0;     // 1 cheat switches, 2 options
    };
    // The cheat switches are consecutive, so the index is the address less 0x15EDB0: 0x15EDBB
    // gives 11. The options are scattered, with gaps between most of them, so no such sum finds
    // their index and all six are listed.
    const Case cases[] = {
        {0x15EDB0, nullptr, 0, 1},  {0x15EDB5, nullptr, 5, 1},  {0x15EDBB, nullptr, 11, 1},
        {0x15EDDC, nullptr, 0, 2},  {0x15EDE0, nullptr, 1, 2},  {0x15EDE4, nullptr, 2, 2},
        {0x15EE1C, nullptr, 3, 2},  {0x15EE1D, nullptr, 4, 2},  {0x15EE40, nullptr, 5, 2},
        {0x15EDE8, &MenuSettingBytes::audio_switch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        MenuSettingBytes b;
        // A mapped address answers with a value even when the byte is 0, which keeps a zero byte
        // apart from an address of no byte.
        EXPECT_EQ(read_setting_byte(b, c.address), std::optional<uint8_t>{0});
        write_setting_byte(b, c.address, 7);
        MenuSettingBytes want;
        // The expected bytes are set through the members and not by address. A wrong mapping
        // shared by the read and the write would pass the round trip below but fail this
        // comparison.
        if (c.array == 1) want.cheat_switches[c.index] = 7;
        else if (c.array == 2) want.options[c.index] = 7;
        else want.*c.byte = 7;
        EXPECT_EQ(b, want) << "that byte and no other";
        EXPECT_EQ(read_setting_byte(b, c.address), std::optional<uint8_t>{7});
    }
    // The first five are direct neighbours of mapped addresses: one below the first switch, then
    // one past the last switch, option 0, the audio switch and option 5. They catch a range that
    // is one too wide.
    for (const uint32_t none : {0x15EDAFu, 0x15EDBCu, 0x15EDDDu, 0x15EDE9u, 0x15EE41u, 0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(none);
        MenuSettingBytes b;
        EXPECT_EQ(read_setting_byte(b, none), std::nullopt);
        write_setting_byte(b, none, 7);
        EXPECT_EQ(b, MenuSettingBytes{}) << "ignored";
    }
}

using OptRecord = std::array<uint32_t, 6>;

// A focused list of `kind` 2 or 3 with these entries, 200 x 100.
PauseMenu opt_menu(uint8_t kind, std::vector<OptRecord> records, int32_t cursor = 0) {
    PauseMenu m;
    m.current_page = kOptPage;
    // The list updates act on the pad when the current page's focus is the widget, so a test
    // unfocuses the list by changing this word.
    m.page_map[kOptPage].focus = kOptWidget;
    WidgetEntry w;
    w.kind = kind;
    w.records = std::move(records);
    // The two kinds keep their cursor in different payload words. The bits are copied unchanged,
    // so a cursor of -1 comes back as -1 through opt_cursor.
    w.payload[kind == 2 ? kToggleCursorWord : kOptionCursorWord] = std::bit_cast<uint32_t>(cursor);
    // Width and height of the widget's rectangle: the drawings align values to the width and space
    // their rows by the height.
    w.payload[kPayloadRect + 2] = 200;
    w.payload[kPayloadRect + 3] = 100;
    m.widget_map[kOptWidget] = w;
    return m;
}
int32_t opt_cursor(const PauseMenu& m, size_t word) {
    return std::bit_cast<int32_t>(m.widget_map.at(kOptWidget).payload[word]);
}
MenuPadInput opt_pad(uint16_t pressed) {
    MenuPadInput in;
    in.pressed = pressed;
    return in;
}

// Toggles: a cheat switch, one of no byte, one without a port action, one
// with no address, a last one past an entry whose label is 0.
std::vector<OptRecord> toggle_records() {
    // The words are the label's message, the setting's address, the message for on, the message
    // for off and the action; the last word is 0 throughout. The 0 label in the fifth entry ends
    // downward moves before the sixth, though that one has a label.
    return {{30, 0x15EDB2, 31, 32, 0, 0},
            {33, kOptNoByte, 31, 32, 0, 0},
            {34, 0x15EDB3, 31, 32, kToggleNoAction, 0},
            {35, 0, 31, 32, 0, 0},
            {0, 0x15EDB4, 31, 32, 0, 0},
            {36, 0x15EDB4, 31, 32, 0, 0}};
}

TEST(ToggleList, CrossFlipsTheEntrysByte) {
    struct Case {
        const char* what;
        int32_t cursor;
        uint8_t before = 0;
        MenuSettingBytes after{};
        uint64_t unhandled = 0;
    };
    // Address 0x15EDB2 is switch 2, the byte that the first entry toggles.
    MenuSettingBytes on2;
    on2.cheat_switches[2] = 1;
    // The toggle tests for non-zero and does not flip bits: 5 becomes 0, not 4. Cursor 9 is past
    // the six entries and must change nothing.
    const Case cases[] = {
        {"0 becomes 1", 0, 0, on2},
        {"non-zero becomes 0", 0, 5, {}},
        {"an address of no byte: nothing written", 1},
        {"no port action: counted", 2, 0, {}, 1},
        {"no address", 3},
        {"no entry under the cursor", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PauseMenu m = opt_menu(2, toggle_records(), c.cursor);
        MenuSettingBytes b;
        b.cheat_switches[2] = c.before;
        PauseMenuOutput out;
        EXPECT_FALSE(toggle_list_update(m, kOptWidget, opt_pad(kPadCross), b, out));
        EXPECT_EQ(b, c.after);
        // Cross sounds in each of these cases, even when no byte changes, so the sound is no sign
        // that a setting was written.
        EXPECT_EQ(out.sound_events, (std::vector<uint8_t>{0}));
        // The one entry marked kToggleNoAction leaves its byte alone and raises this count
        // instead.
        EXPECT_EQ(m.unhandled_events[kEventCheatToggle], c.unhandled);
    }
}

TEST(ToggleList, MovesDelayFocusAndBack) {
    struct Case {
        const char* what;
        int32_t cursor;
        uint16_t pressed;
        int32_t after;
        std::vector<uint8_t> sounds;
    };
    // A move needs a non-zero label at its target and does not skip over a 0: from entry 3, Down
    // stays at 3 and is silent. Up and Down together leave the cursor in place without a sound.
    // Cross is handled before the move, so its sound 0 comes before the move's sound 1.
    const Case cases[] = {
        {"down", 0, kPadDown, 1, {1}},
        {"down from above the first entry", -1, kPadDown, 0, {1}},
        {"up from above the first entry", -1, kPadUp, -1, {}},
        {"up", 2, kPadUp, 1, {1}},
        {"up at the top", 0, kPadUp, 0, {}},
        {"down onto a label of 0", 3, kPadDown, 3, {}},
        {"down at the end", 5, kPadDown, 5, {}},
        {"up and down", 2, kPadUp | kPadDown, 2, {}},
        {"cross, then the move's sound", 0, kPadDown | kPadCross, 1, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PauseMenu m = opt_menu(2, toggle_records(), c.cursor);
        MenuSettingBytes b;
        PauseMenuOutput out;
        toggle_list_update(m, kOptWidget, opt_pad(c.pressed), b, out);
        EXPECT_EQ(opt_cursor(m, kToggleCursorWord), c.after);
        EXPECT_EQ(out.sound_events, c.sounds);
    }
    // An input delay of 5: five frames of nothing, then Cross acts.
    PauseMenu m = opt_menu(2, toggle_records(), 0);
    // While the delay runs the whole pad is ignored, Start included: the updates return false,
    // where Start would otherwise return true to close the menu.
    m.widget_map.at(kOptWidget).payload[kToggleDelayWord] = 5;
    MenuSettingBytes b;
    for (int f = 0; f < 5; ++f) {
        PauseMenuOutput out;
        EXPECT_FALSE(toggle_list_update(m, kOptWidget, opt_pad(kPadCross | kPadDown | kPadStart), b, out));
        EXPECT_TRUE(out.sound_events.empty());
    }
    // The five frames use up the delay exactly, and the Cross in the next update flips switch 2.
    EXPECT_EQ(m.widget_map.at(kOptWidget).payload[kToggleDelayWord], 0u);
    EXPECT_EQ(b, MenuSettingBytes{});
    PauseMenuOutput out;
    toggle_list_update(m, kOptWidget, opt_pad(kPadCross), b, out);
    EXPECT_EQ(b.cheat_switches[2], 1);
    // Not focused: nothing; Start closes; Triangle goes to the page's link.
    m = opt_menu(2, toggle_records(), 0);
    // Switch 2 is still 1 from the Cross above. If the unfocused list acted, the switch would go
    // back to 0.
    m.page_map[kOptPage].focus = 0;
    toggle_list_update(m, kOptWidget, opt_pad(kPadCross), b, out);
    EXPECT_EQ(b.cheat_switches[2], 1);
    m = opt_menu(2, toggle_records(), 0);
    // Start is handled before Cross and ends the update with true, so the switch keeps its 1.
    EXPECT_TRUE(toggle_list_update(m, kOptWidget, opt_pad(kPadStart | kPadCross), b, out));
    EXPECT_EQ(b.cheat_switches[2], 1) << "the close ends the update";
    // Triangle puts the page's link in pending_page and returns false: the menu changes page and
    // does not close.
    m.page_map[kOptPage].link = 0x1B7E00;
    EXPECT_FALSE(toggle_list_update(m, kOptWidget, opt_pad(kPadTriangle), b, out));
    EXPECT_EQ(m.pending_page, 0x1B7E00u);
}

// Here words 0 to 3 are the messages of the values, word 4 is the label and word 5 the address.
// The number of values is the count of non-zero words before the first 0, and Cross stores (byte +
// 1) mod that count.
TEST(OptionList, CrossStepsTheByteThroughTheValues) {
    struct Case {
        const char* what;
        OptRecord entry;
        uint8_t before;
        std::optional<uint8_t> after;
        bool sound = true;
    };
    // For {50, 51, 52, 0} the count is 3, so 2 becomes 3 mod 3 = 0. For {50, 0, 52, 53} the count
    // is 1, so 0 stays 0, yet the sound plays. With a first word of 0 there is no count to divide
    // by, and the entry does nothing, without a sound.
    const Case cases[] = {
        {"two values: 0 to 1", {50, 51, 0, 0, 60, 0x15EDDC}, 0, 1},
        {"two values: 1 to 0", {50, 51, 0, 0, 60, 0x15EDDC}, 1, 0},
        {"two values: 3 to (3 + 1) mod 2", {50, 51, 0, 0, 60, 0x15EDDC}, 3, 0},
        {"four values: 2 to 3", {50, 51, 52, 53, 60, 0x15EDDC}, 2, 3},
        {"four values: 3 to 0", {50, 51, 52, 53, 60, 0x15EDDC}, 3, 0},
        {"three values: 2 to 0", {50, 51, 52, 0, 60, 0x15EDDC}, 2, 0},
        {"the second 0 stops the count", {50, 0, 52, 53, 60, 0x15EDDC}, 0, 0},
        {"no first value: nothing", {0, 51, 52, 0, 60, 0x15EDDC}, 1, 1, false},
        {"no address: nothing", {50, 51, 0, 0, 60, 0}, 1, 1, false},
        {"an address of no byte", {50, 51, 0, 0, 60, kOptNoByte}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PauseMenu m = opt_menu(3, {c.entry});
        MenuSettingBytes b;
        b.options[0] = c.before;
        PauseMenuOutput out;
        EXPECT_FALSE(option_list_update(m, kOptWidget, opt_pad(kPadCross), b, out));
        // In the case of an address with no byte, this shows that the write did not land on option
        // 0.
        EXPECT_EQ(b.options[0], c.after);
        EXPECT_EQ(out.sound_events, c.sound ? std::vector<uint8_t>{0} : std::vector<uint8_t>{});
    }
    // Moves stop at a label of 0; a move sounds; unfocused does nothing.
    const std::vector<OptRecord> three{{50, 51, 0, 0, 60, 0x15EDDC}, {50, 51, 0, 0, 61, 0x15EDE0},
                                       {50, 51, 0, 0, 0, 0x15EDE4}};
    PauseMenu m = opt_menu(3, three, 0);
    MenuSettingBytes b;
    PauseMenuOutput out;
    // Unlike the toggle list, this one moves first and then handles Cross. Cross therefore steps
    // option 1 of the entry just reached, and the sounds come as 1, then 0.
    option_list_update(m, kOptWidget, opt_pad(kPadDown | kPadCross), b, out);
    EXPECT_EQ(opt_cursor(m, kOptionCursorWord), 1);
    EXPECT_EQ(b.options[1], 1) << "the entry moved onto";
    EXPECT_EQ(out.sound_events, (std::vector<uint8_t>{1, 0}));
    out = {};
    // The third entry has values and an address, but its label in word 4 is 0, so the cursor stays
    // at 1.
    option_list_update(m, kOptWidget, opt_pad(kPadDown), b, out);
    EXPECT_EQ(opt_cursor(m, kOptionCursorWord), 1);
    EXPECT_TRUE(out.sound_events.empty());
    option_list_update(m, kOptWidget, opt_pad(kPadUp), b, out);
    EXPECT_EQ(opt_cursor(m, kOptionCursorWord), 0);
    m.page_map[kOptPage].focus = 0;
    // Either press would show if it acted: Down would move the cursor to 1, and Cross would step a
    // byte.
    option_list_update(m, kOptWidget, opt_pad(kPadCross | kPadDown), b, out);
    EXPECT_EQ(opt_cursor(m, kOptionCursorWord), 0);
    EXPECT_EQ(b.options[0], 0);
    m.page_map[kOptPage].focus = kOptWidget;
    // Select closes from the option list: the update returns true once the focus is back.
    EXPECT_TRUE(option_list_update(m, kOptWidget, opt_pad(kPadSelect), b, out));
}

HudData opt_data() {
    HudData d = test::menu_fixture_data({test::menu_message(0, "zero"), test::menu_message(30, "Sound"),
                                         test::menu_message(31, "On"), test::menu_message(32, "Off"),
                                         test::menu_message(60, "Speed"), test::menu_message(50, "Slow"),
                                         test::menu_message(51, "Quick"), test::menu_message(52, "Fast"),
                                         test::menu_message(53, "Wild")});
    // Gives all glyphs a width of 5, so a text is 5 times its length wide: "On" is 10 and "Quick"
    // 25. The expected x positions rest on this.
    for (size_t c = 0; c < formats::kGlyphCount; ++c) d.fonts[0][4 * c + 3] = 5;
    return d;
}

HudItem opt_text(std::string_view s, int32_t x, int32_t y, uint32_t colour) {
    return HudItem{hud_item::Text{HudText(s.begin(), s.end()), x, y, colour, 0}};
}

// With n entries the rows are s = height / (n + 1) apart in whole numbers, and row i, counted from
// 0, lies at (i + 1) * s - 8. Labels start at x = 12 and values end 12 before the right edge.
TEST(OptionsDrawing, LabelsLeftAndValuesRightAligned) {
    // One toggle entry: y = 100 / 2 - 8; "On" is 10 wide: x = 200 - 10 - 12.
    MenuSettingBytes b;
    // A switch of 4 shows as on: the drawing takes non-zero as on, as the toggle does.
    b.cheat_switches[2] = 4;
    MenuDrawList list;
    EXPECT_EQ(toggle_list_draw(opt_menu(2, {toggle_records()[0]}), kOptWidget, opt_data(), b, list), 2);
    EXPECT_EQ(list, (MenuDrawList{opt_text("Sound", 12, 42, kMenuSelectedColour), opt_text("On", 178, 42, kMenuTextColour)}));
    // Off, and off for an address of no byte; the rows s = 100 / 3 apart.
    b.cheat_switches[2] = 0;
    list.clear();
    // Two entries give s = 33, so the rows are at 33 - 8 = 25 and 66 - 8 = 58. "Off" is 15 wide
    // and starts at 200 - 15 - 12 = 173. The cursor colours the label of its row and leaves the
    // value in the plain colour.
    toggle_list_draw(opt_menu(2, {toggle_records()[0], toggle_records()[1]}, 1), kOptWidget, opt_data(), b, list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], MenuDrawItem{opt_text("Sound", 12, 25, kMenuTextColour)});
    EXPECT_EQ(list[1], MenuDrawItem{opt_text("Off", 173, 25, kMenuTextColour)});
    // The fixture has no message 33, so the colour is checked here and not the text.
    EXPECT_EQ(std::get<hud_item::Text>(std::get<HudItem>(list[2])).colour, kMenuSelectedColour);
    EXPECT_EQ(list[3], MenuDrawItem{opt_text("Off", 173, 58, kMenuTextColour)});

    // Option values by the byte; 4 or more shows message 0, no byte value 0.
    struct Case {
        uint32_t address;
        uint8_t value;
        std::string_view text;
    };
    // The byte picks one of the four value words. 4 and 200 lie past them and fall back to message
    // 0. In the last case option 2 holds 3, but the entry's address has no byte, so value 0 is
    // shown.
    const Case cases[] = {{0x15EDE4, 0, "Slow"}, {0x15EDE4, 1, "Quick"}, {0x15EDE4, 3, "Wild"},
                          {0x15EDE4, 4, "zero"}, {0x15EDE4, 200, "zero"}, {kOptNoByte, 3, "Slow"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        MenuSettingBytes o;
        o.options[2] = c.value;
        list.clear();
        // Cursor 3 is past the single entry, so the label keeps the plain colour.
        EXPECT_EQ(option_list_draw(opt_menu(3, {{50, 51, 52, 53, 60, c.address}}, 3), kOptWidget, opt_data(), o, list), 2);
        const int32_t w = 5 * static_cast<int32_t>(c.text.size());
        EXPECT_EQ(list, (MenuDrawList{opt_text("Speed", 12, 42, kMenuTextColour),
                                      opt_text(c.text, 200 - w - 12, 42, kMenuTextColour)}));
    }
    // Absent, another kind, no entries.
    list.clear();
    // The draws return 1 when the widget is absent or of another kind, and 2 when the list was
    // theirs to draw, even if it had no entries.
    EXPECT_EQ(toggle_list_draw(opt_menu(3, {}), kOptWidget, opt_data(), b, list), 1);
    EXPECT_EQ(option_list_draw(opt_menu(2, {}), kOptWidget, opt_data(), b, list), 1);
    EXPECT_EQ(option_list_draw(opt_menu(3, {}), kOptWidget + 4, opt_data(), b, list), 1);
    EXPECT_EQ(option_list_draw(opt_menu(3, {}), kOptWidget, opt_data(), b, list), 2);
    EXPECT_TRUE(list.empty());
}

TEST(CheatList, OnlyTheCheatsFound) {
    // A description is a cheat's number and its label's message. Number 3 is listed twice, and
    // both entries are kept because they are not merged by number.
    const std::vector<CheatDescription> descriptions{{3, 700}, {0, 701}, {12, 702}, {11, 703}, {3, 704}};
    MenuSettingBytes b;
    EXPECT_TRUE(found_cheats(descriptions, b).empty());
    b.cheat_found[3] = 1;
    // A found byte counts when it is non-zero, not just when it is 1.
    b.cheat_found[11] = 2;
    const std::vector<CheatDescription> want{{3, 700}, {11, 703}, {3, 704}};
    EXPECT_EQ(found_cheats(descriptions, b), want) << "in order; number 12 has no found byte";
    // An entry's address is 0x15EDB0 plus the cheat's number, so number 11 gives 0x15EDBB. Both
    // entries of number 3 therefore toggle the same switch.
    EXPECT_EQ(cheat_list_entries(want), (std::vector<OptRecord>{{700, 0x15EDB3, 20314, 20315, 0, 0},
                                                               {703, 0x15EDBB, 20314, 20315, 0, 0},
                                                               {704, 0x15EDB3, 20314, 20315, 0, 0}}));

    // Entered, the toggle list shows them; no cheat found leaves it empty
    // and Cross only plays its sound.
    PauseMenu m = opt_menu(2, toggle_records());
    m.cheat_descriptions = descriptions;
    // Entering replaces the records whole: none of the toggle_records entries remain.
    enter_cheat_list(m, kOptWidget, b);
    EXPECT_EQ(m.widget_map.at(kOptWidget).records, cheat_list_entries(want));
    PauseMenuOutput out;
    toggle_list_update(m, kOptWidget, opt_pad(kPadCross), b, out);
    EXPECT_EQ(b.cheat_switches[3], 1) << "the first found cheat switched on";
    // Fresh setting bytes have no cheat found, so entering again clears the records left by the
    // first entry.
    enter_cheat_list(m, kOptWidget, MenuSettingBytes{});
    EXPECT_TRUE(m.widget_map.at(kOptWidget).records.empty());
    const MenuSettingBytes before = b;
    out = {};
    toggle_list_update(m, kOptWidget, opt_pad(kPadCross), b, out);
    EXPECT_EQ(b, before);
    EXPECT_EQ(out.sound_events, (std::vector<uint8_t>{0}));
    // Another kind keeps its list.
    PauseMenu other = opt_menu(3, {{50, 0, 0, 0, 60, 0}});
    other.cheat_descriptions = descriptions;
    // Three descriptions count as found with these bytes, so a replaced list would have 3 records
    // and not 1.
    enter_cheat_list(other, kOptWidget, b);
    EXPECT_EQ(other.widget_map.at(kOptWidget).records.size(), 1u);
}

// Through the hubs: the entry, the updates on the game's setting bytes and
// the drawings (unhandled without the texts).
TEST(OptionsDispatch, TheRoutinesByAddress) {
    MenuGameView game;
    game.settings.cheat_found[1] = 1;
    SavesPageWithoutGame saves;
    // The context refers to game and does not copy it: the updates below are checked through
    // game.settings.
    MenuFrameContext context{game, saves};
    PauseMenu m = opt_menu(2, {});
    m.cheat_descriptions = {{1, 705}};
    WidgetEntry& w = m.widget_map.at(kOptWidget);
    // The hubs pick the routine to run by these address words. Entering has to come first, because
    // the widget starts without records and the update and the drawing work on those it fills in.
    w.on_enter = kEnterCheatList;
    w.on_update = kToggleListUpdate;
    w.on_draw = kToggleListDraw;
    widget_enter(m, kOptWidget, 0, context);
    ASSERT_EQ(m.widget_map.at(kOptWidget).records.size(), 1u);
    context.input.pressed = kPadCross;
    PauseMenuOutput out;
    EXPECT_FALSE(widget_update(m, kOptWidget, out, context));
    EXPECT_EQ(game.settings.cheat_switches[1], 1);
    MenuDrawList list;
    // Without the texts the hub returns 1, leaves the list empty and counts a draw event. Once
    // they are set, the same call returns 2 and adds a label and a value.
    EXPECT_EQ(widget_draw(m, kOptWidget, context, list), 1);
    EXPECT_EQ(m.unhandled_events[kEventDraw], 1u);
    const HudData texts = opt_data();
    context.pages.text = &texts;
    EXPECT_EQ(widget_draw(m, kOptWidget, context, list), 2);
    EXPECT_EQ(list.size(), 2u);

    PauseMenu o = opt_menu(3, {{50, 51, 0, 0, 60, 0x15EE40}});
    o.widget_map.at(kOptWidget).on_update = kOptionListUpdate;
    o.widget_map.at(kOptWidget).on_draw = kOptionListDraw;
    // The context still holds Cross from above, so this update steps option 5, at 0x15EE40, from 0
    // to 1. The drawing then shows its second value, "Quick".
    EXPECT_FALSE(widget_update(o, kOptWidget, out, context));
    EXPECT_EQ(game.settings.options[5], 1);
    // The toggle list's two items would otherwise come first, and index 1 would be its value and
    // not this one's.
    list.clear();
    EXPECT_EQ(widget_draw(o, kOptWidget, context, list), 2);
    EXPECT_EQ(list.at(1), MenuDrawItem{opt_text("Quick", 200 - 25 - 12, 42, kMenuTextColour)});
}

}  // namespace
}  // namespace qz::game
