// The audio settings widget built in code: the row moves, the sliders held
// to their ends, Cross on each row, and the rows drawn with their labels,
// slider boxes and fill, and the switch's text.
#include <gtest/gtest.h>

#include <bit>

#include "qz-game/src/menus/pause/audio.hpp"
#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/src/menus/pause/rules.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game {
namespace {

constexpr uint32_t kAudioPage = 0x1B8400, kAudioWidget = 0x1B8500;

// Builds a menu whose current page has its focus on one audio settings widget, with the given row
// stored in payload[kAudioRowWord]. The rectangle is 200 by 100, which gives the drawing test its
// middle at 100 and its rows 25 apart; another size moves the coordinates expected there.
PauseMenu audio_menu(uint32_t row) {
    PauseMenu m;
    m.current_page = kAudioPage;
    m.page_map[kAudioPage].focus = kAudioWidget;
    WidgetEntry w;
    w.kind = kWidgetAudioSettings;
    w.payload[kAudioRowWord] = row;
    w.payload[kPayloadRect + 2] = 200;
    w.payload[kPayloadRect + 3] = 100;
    m.widget_map[kAudioWidget] = w;
    return m;
}
// The rows and Cross answer to pressed and the sliders to held, so a case has to put its button in
// the right one: Right given as pressed leaves a slider where it was.
MenuPadInput audio_pad(uint16_t pressed, uint16_t held = 0) {
    MenuPadInput in;
    in.pressed = pressed;
    in.held = held;
    return in;
}

TEST(AudioSettings, RowsSlidersAndTheSwitch) {
    // The fields from row to audio_switch are the state before the update; the _after fields,
    // changed and sounds are what is expected from it. The rows wrap, so Up from row 0 lands on
    // row 2. A slider moves by 3 a frame and stops at its end: 1023 goes to 1024 and 2 goes to 0.
    // changed stays 0 when the slider stood at that end already.
    struct Case {
        const char* what;
        uint32_t row;
        uint16_t pressed, held;
        int32_t v1 = 500, v2 = 500;
        uint8_t audio_switch = 0;
        uint32_t row_after;
        int32_t v1_after = 500, v2_after = 500;
        uint8_t switch_after = 0;
        uint8_t changed = 0;
        // Sound 1 goes with a row move and 0 with Cross, in the order they happen: Down with Cross
        // from row 1 first moves to row 2 and then flips the switch there, which gives {1, 0}.
        std::vector<uint8_t> sounds;
    };
    const Case cases[] = {
        {"up from row 0", 0, kPadUp, 0, 500, 500, 0, 2, 500, 500, 0, 0, {1}},
        {"down from row 2", 2, kPadDown, 0, 500, 500, 0, 0, 500, 500, 0, 0, {1}},
        {"up and down", 1, kPadUp | kPadDown, 0, 500, 500, 0, 1, 500, 500, 0, 0, {}},
        {"right on row 0", 0, 0, kPadRight, 500, 500, 0, 0, 503, 500, 0, 1, {}},
        {"left on row 1", 1, 0, kPadLeft, 500, 500, 0, 1, 500, 497, 0, 1, {}},
        {"right at the top", 0, 0, kPadRight, 1023, 500, 0, 0, 1024, 500, 0, 1, {}},
        {"right at 1024", 0, 0, kPadRight, 1024, 500, 0, 0, 1024, 500, 0, 0, {}},
        {"left from 2", 1, 0, kPadLeft, 500, 2, 0, 1, 500, 0, 0, 1, {}},
        {"left at 0", 1, 0, kPadLeft, 500, 0, 0, 1, 500, 0, 0, 0, {}},
        {"right and left", 0, 0, kPadRight | kPadLeft, 500, 500, 0, 0, 500, 500, 0, 0, {}},
        {"right on row 2", 2, 0, kPadRight, 500, 500, 0, 2, 500, 500, 0, 0, {}},
        {"right pressed is not held", 0, kPadRight, 0, 500, 500, 0, 0, 500, 500, 0, 0, {}},
        {"cross on row 0", 0, kPadCross, 0, 500, 500, 0, 0, 500, 500, 0, 1, {0}},
        {"cross on row 2 flips", 2, kPadCross, 0, 500, 500, 0, 2, 500, 500, 1, 1, {0}},
        {"cross on row 2 flips back", 2, kPadCross, 0, 500, 500, 1, 2, 500, 500, 0, 1, {0}},
        {"down then cross on the new row", 1, kPadDown | kPadCross, 0, 500, 500, 0, 2, 500, 500, 1, 1, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PauseMenu m = audio_menu(c.row);
        MenuGameView g;
        g.volume_1 = c.v1, g.volume_2 = c.v2;
        g.settings.audio_switch = c.audio_switch;
        PauseMenuOutput out;
        EXPECT_FALSE(audio_settings_update(m, kAudioWidget, audio_pad(c.pressed, c.held), g, out));
        EXPECT_EQ(m.widget_map.at(kAudioWidget).payload[kAudioRowWord], c.row_after);
        EXPECT_EQ(g.volume_1, c.v1_after);
        EXPECT_EQ(g.volume_2, c.v2_after);
        EXPECT_EQ(g.settings.audio_switch, c.switch_after);
        EXPECT_EQ(out.changed, c.changed);
        EXPECT_EQ(out.sound_events, c.sounds);
    }
    // 342 frames of Right take a slider from 0 to 1024.
    PauseMenu m = audio_menu(0);
    MenuGameView g;
    PauseMenuOutput out;
    // At 3 a frame, 341 frames give 1023. The next frame has room for 1 more and is held at 1024.
    for (int f = 0; f < 341; ++f) audio_settings_update(m, kAudioWidget, audio_pad(0, kPadRight), g, out);
    EXPECT_EQ(g.volume_1, 1023);
    audio_settings_update(m, kAudioWidget, audio_pad(0, kPadRight), g, out);
    EXPECT_EQ(g.volume_1, 1024);
    // A pending focus sounds; Start closes; another kind does nothing.
    m.page_map[kAudioPage].pending_focus = 0x1B8600;
    out = {};
    audio_settings_update(m, kAudioWidget, audio_pad(0), g, out);
    EXPECT_EQ(out.sound_events, (std::vector<uint8_t>{1}));
    EXPECT_TRUE(audio_settings_update(m, kAudioWidget, audio_pad(kPadStart | kPadCross), g, out));
    // On row 2 Cross would flip the switch, so a switch still at 0 shows that the widget's kind
    // decides before the pad does.
    m = audio_menu(2);
    m.widget_map.at(kAudioWidget).kind = 3;
    audio_settings_update(m, kAudioWidget, audio_pad(kPadCross), g, out);
    EXPECT_EQ(g.settings.audio_switch, 0);
}

TEST(AudioSettings, TheRowsDrawn) {
    HudData d = test::menu_fixture_data({test::menu_message(21010, "Music"), test::menu_message(21011, "Voice"),
                                         test::menu_message(21012, "Mode"), test::menu_message(21013, "Mono"),
                                         test::menu_message(21014, "Stereo")});
    // Makes each glyph 5 wide, so that label positions can be worked out: Music is 25 wide from 67
    // and Mode 20 wide from 72, and both end at 92.
    for (size_t c = 0; c < formats::kGlyphCount; ++c) d.fonts[0][4 * c + 3] = 5;
    // The menu art's frames from 300 on: the sliders fill with 308 and 309.
    d.sequences.insert(d.sequences.begin(), HudSequence{static_cast<int16_t>(kMenuArtSequence - 65536), 12, 300, 0});
    PauseMenu m = audio_menu(1);
    MenuGameView g;
    g.volume_1 = 1024;
    g.volume_2 = 512;
    g.settings.audio_switch = 1;
    MenuDrawList list;
    EXPECT_EQ(audio_settings_draw(m, kAudioWidget, d, g, list), 2);
    // m = 100, q = 25, D = 26: rows at 25, 50 and 75.
    const auto text = [](std::string_view s, int32_t x, int32_t y, uint32_t colour) {
        return MenuDrawItem{HudItem{hud_item::Text{HudText(s.begin(), s.end()), x, y, colour, 0}}};
    };
    const auto rect = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
        return MenuDrawItem{menu_draw::FilledRect{x0, y0, x1, y1, colour}};
    };
    // The fill runs from 109 to 108 plus the volume's share of 26: 1024 gives 134, a width of 25,
    // and 512 gives 121, a width of 12. The frame is 308 plus the slider's number.
    const auto fill = [&](int32_t k, int32_t y, int32_t x1) {
        return MenuDrawItem{HudItem{hud_item::Sprite{int64_t{308} + k, 109, y - 6, x1 - 109, 11, 128, 0}}};
    };
    const MenuDrawList want{
        text("Music", 67, 17, kMenuTextColour),
        rect(107, 17, 137, 33, 0x80696969),
        rect(109, 19, 135, 31, 0x80383838),
        fill(0, 25, 108 + 26),
        text("Voice", 67, 42, kMenuSelectedColour),
        rect(107, 42, 137, 58, 0x80696969),
        rect(109, 44, 135, 56, 0x80383838),
        fill(1, 50, 108 + 13),
        text("Mode", 72, 67, kMenuTextColour),
        text("Stereo", 108, 67, kMenuTextColour),
    };
    EXPECT_EQ(list, want);
    list.clear();
    m.widget_map.at(kAudioWidget).kind = 2;
    // The answer 1 with nothing added means the widget was not drawn, first for its kind and then
    // for an address that is not in the map.
    EXPECT_EQ(audio_settings_draw(m, kAudioWidget, d, g, list), 1);
    EXPECT_EQ(audio_settings_draw(m, kAudioWidget + 4, d, g, list), 1);
    EXPECT_TRUE(list.empty());
}

TEST(AudioSettings, ThroughTheHubs) {
    PauseMenu m = audio_menu(0);
    m.widget_map.at(kAudioWidget).on_update = kAudioSettingsUpdate;
    m.widget_map.at(kAudioWidget).on_draw = kAudioSettingsDraw;
    MenuGameView g;
    SavesPageWithoutGame saves;
    MenuFrameContext context{g, saves};
    context.input.held = kPadRight;
    PauseMenuOutput out;
    EXPECT_FALSE(widget_update(m, kAudioWidget, out, context));
    EXPECT_EQ(g.volume_1, 3);
    MenuDrawList list;
    EXPECT_EQ(widget_draw(m, kAudioWidget, context, list), 1);
    const HudData data = test::menu_fixture_data();
    // The context holds a pointer, so data has to outlive the draw. The draw before it added
    // nothing, which leaves exactly 10 items: 4 for each slider and 2 for the switch.
    context.pages.text = &data;
    EXPECT_EQ(widget_draw(m, kAudioWidget, context, list), 2);
    EXPECT_EQ(list.size(), 10u);
}

}  // namespace
}  // namespace qz::game
