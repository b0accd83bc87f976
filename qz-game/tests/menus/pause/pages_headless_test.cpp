// Two pages of self-running widgets played through the menu frame for 120
// frames of a scripted pad: the scripted text page opened locked (its label,
// a help-history list as the focus, a description box) and a picture page
// (a timed picture viewer, a two-half picture, the list's picture); and the
// settings pages the player edits (the audio sliders and switch, a toggle
// list, an option list, the quick-select ring over a grid, the port's own
// options), whose changes
// land in the game's values; the star map with a blinking known planet; the
// destination list; the map page's list and map widget; the planet
// panel's choice and its keys, fixed text and button prompt; the progress
// pages (statistics and gold bolts); and the saves page's slot description
// and result text over the card's state.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>

#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/menus/pause/audio.hpp"
#include "qz-game/src/menus/pause/frame/menu_frame.hpp"
#include "qz-game/src/menus/pause/list.hpp"
#include "qz-game/src/menus/pause/map_page/goal_widgets.hpp"
#include "qz-game/src/menus/pause/map_page/map_widget.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/src/menus/pause/options.hpp"
#include "qz-game/src/menus/pause/planet_select.hpp"
#include "qz-game/src/menus/pause/port/port_options.hpp"
#include "qz-game/src/menus/pause/slot_editor.hpp"
#include "qz-game/src/menus/pause/pages.hpp"
#include "qz-game/src/menus/pause/progress_pages.hpp"
#include "qz-game/src/menus/pause/saves/saves_texts.hpp"
#include "qz-game/src/menus/pause/text_panel.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"
#include "qz-game/tests/support/pause_menu_fixture.hpp"

namespace qz::game {
namespace {

constexpr uint32_t kPagesRunScript = 0x1C2000, kPagesRunLabel = 0x1C2100, kPagesRunList = 0x1C2200,
                   kPagesRunBox = 0x1C2300, kPagesRunViewer = 0x1C2400, kPagesRunHalves = 0x1C2500,
                   kPagesRunListPicture = 0x1C2600;

WidgetEntry pages_run_widget(uint8_t kind, uint32_t address, uint32_t enter, uint32_t update, uint32_t draw) {
    WidgetEntry e;
    e.kind = kind;
    e.address = address;
    e.on_enter = enter;
    e.on_update = update;
    e.on_draw = draw;
    return e;
}

// Where the rig's frame model lays the slots out on the 512 x 416 screen
// (x, y, width, height): a main panel, two side panels, a wide strip
// under them and ten small boxes in two rows at the bottom.
constexpr std::array<std::array<int32_t, 4>, kWidgetSlots> kPagesRunSlots = {{
    {32, 40, 288, 200},  {336, 40, 144, 96},  {336, 144, 144, 96}, {32, 248, 448, 40},  {32, 296, 80, 40},
    {120, 296, 80, 40},  {208, 296, 80, 40},  {296, 296, 80, 40},  {384, 296, 80, 40},  {32, 344, 80, 40},
    {120, 344, 80, 40},  {208, 344, 80, 40},  {296, 344, 80, 40},  {384, 344, 80, 40},
}};

// A frame model of four joints (a box's corners) whose sequence k holds
// slot k's corners 0 and 3 still over two frames. The corners stand 1000
// units ahead of the frame's offset, and are placed so that the frame's
// camera projects them onto the slot's top-left and bottom-right corners.
FrameModel pages_run_frame_model() {
    using formats::Ps2Float;
    FrameModel m;
    formats::MobyBindPose& c = m.pose;
    c.joint_count = 4;
    for (uint32_t j = 0; j < 4; ++j) {
        formats::Ps2Mat4 id{};
        for (size_t k = 0; k < 4; ++k)
            id[k] = {Ps2Float::from_host(k == 0), Ps2Float::from_host(k == 1), Ps2Float::from_host(k == 2),
                     Ps2Float::from_host(k == 3)};
        c.bind.push_back(id);
        c.joint_records.push_back({Ps2Float::from_host(1), Ps2Float::from_host(0), Ps2Float::from_host(0)});
        c.joint_words.push_back(0);
    }
    // Screen x = 256 - 406.2 dy / 1000 and y = 208 - 426 dz / 1000 at 1000
    // units ahead (the camera's constants); rounded to whole units.
    const auto across = [](int32_t x) { return static_cast<int16_t>(std::lround((256 - x) * 1000.0 / 406.2)); };
    const auto down = [](int32_t y) { return static_cast<int16_t>(std::lround((208 - y) * 1000.0 / 426.0)); };
    for (const auto& [x, y, w, h] : kPagesRunSlots) {
        formats::test::FrameSpec f;
        f.step = 0.5f;
        f.quats.assign(4, {0, 0, 0, 32767});
        f.translations = {{1000, across(x), down(y), 0}, {1000, across(x + w), down(y), 1},
                          {1000, across(x), down(y + h), 2}, {1000, across(x + w), down(y + h), 3}};
        const formats::MobyFrame frame = *formats::read_moby_frame(formats::test::encode_frame(f), 0);
        formats::MobySequence seq;
        seq.frames = {frame, frame};
        seq.header[16] = 2;
        c.sequences.push_back(seq);
    }
    m.pose_inputs = {{{0}, {1}, {2}, {3}}};
    m.point_scale = Ps2Float::from_host(1024);
    return m;
}

struct PagesRun {
    PauseMenu menu;
    MenuGameView game;
    SavesPageWithoutGame saves;
    NoMenuCheatCodes cheats;
    MapPageViewPrepare map_view;
    HudData text = test::menu_fixture_data({test::menu_message(20505, "nothing chosen"),
                                            test::menu_message(500, "Jump"), test::menu_message(501, "Press X"),
                                            test::menu_message(502, "to jump"), test::menu_message(20649, "Intro"),
                                            test::menu_message(600, "First paragraph of the story"),
                                            test::menu_message(601, "Second one"),
                                            // The progress pages, the planet page's panels, the saves panels.
                                            test::menu_message(21038, "Progress"), test::menu_message(21039, "Bolts %d/%d"),
                                            test::menu_message(21040, "Upgrades %d/%d"),
                                            test::menu_message(21041, "Skills %d/%d"),
                                            test::menu_message(20302, "Gold-bolts buy upgrades"),
                                            test::menu_message(20303, "Found"), test::menu_message(20304, "Spent"),
                                            test::menu_message(20305, "Left"), test::menu_message(20333, "Pick a planet"),
                                            test::menu_message(20287, "Travel"), test::menu_message(21067, "X go"),
                                            test::menu_message(21071, "O back"), test::menu_message(21015, "Empty"),
                                            test::menu_message(20403, "Saved"), test::menu_message(20405, "Saving")});
    PauseMenuNeighbours neighbours{saves, cheats, map_view};
    // The menu's text context, handed to the pages by the rows that draw
    // through it (the destination list).
    menus::MenuContext text_context;

    // The page of the opening state `state` holds the widgets.
    PagesRun(uint32_t state, std::vector<WidgetEntry> widgets, uint32_t focus,
             const std::function<void(PagesRun&)>& before_open = {})
        : menu(*pause_menu_new(testing::pause_fixture_image())) {
        for (size_t c = 0; c < formats::kGlyphCount; ++c) text.fonts[0][4 * c + 3] = 7;
        neighbours.pages.text = &text;
        // The panel frames as the menus' set-up makes them: the frame model
        // with the program's camera, one box per slot, posed every frame.
        menu.frame = pause_frame_new(pages_run_frame_model(), false);
        menu.frame->boxes.emplace();
        const uint32_t address = state == 35 ? menu.start_pages[6] : menu.start_pages[0];
        // The main page's entry (its shape and words) with these widgets.
        PageEntry page = menu.page_map.at(menu.start_pages[0]);
        page.address = address;
        page.link = 0;
        page.focus = focus;
        page.slots = {};
        // Each slot's box plays its own sequence of the frame model.
        for (size_t k = 0; k < kWidgetSlots; ++k) page.words[k] = static_cast<uint32_t>(k);
        for (size_t k = 0; k < widgets.size(); ++k) {
            page.slots[k] = widgets[k].address;
            menu.widget_map[widgets[k].address] = widgets[k];
        }
        menu.page_map[address] = page;
        menu.help_pairs = {0x01F40000, 0x01F50001, 0x00000002, 0x01F60003};
        menu.level_texts.assign(20, {0, 0});
        menu.level_texts[0] = {501, 502};
        menu.level_texts[1] = {500, 501};
        menu.script_label = kPagesRunLabel;
        menu.panel_texts[0x1B9618] = {600, 601, 600};
        game.help_count = 4;
        game.help_history = {0, 1, 2, 3};
        game.skill_points[1] = 1;
        menu.menu_state = 0;
        if (before_open) before_open(*this);
        pause_menu_open(menu, state, game);
    }
};

uint64_t pages_run_digest(const PauseMenu& m, const PauseMenuOutput& o, const MenuGameView& g,
                          const MenuDrawList& list) {
    Digest d;
    d.add(m.menu_state, m.current_page, m.pending_page, m.close_command, m.frame_counter, m.selection,
          m.entry_value, m.opened_in_35);
    for (const auto& [k, e] : m.widget_map) {
        d.add(k, e.kind, e.payload, e.flags, e.slot, static_cast<uint64_t>(e.table.size()));
        for (const auto& t : e.table) d.add(t.target, t.id, t.kind);
    }
    for (const auto& [k, p] : m.page_map) d.add(k, p.focus, p.pending_focus);
    for (const auto& [k, n] : m.unhandled_events) d.add(k, n);
    d.add(o.sound_events, o.page_entered, o.entered_page, o.close_kind, o.closed, o.close_value, o.interactive);
    d.add(g.current_level, g.help_count, g.help_history, g.skill_points);
    d.add(static_cast<uint64_t>(list.size()));
    for (const auto& item : list) {
        d.add(static_cast<uint64_t>(item.index()));
        if (const auto* s = std::get_if<menu_draw::HudImageRect>(&item))
            d.add(s->image.set, s->image.entry, s->x, s->y, s->width, s->height, s->u, s->v, s->texture_width,
                  s->texture_height, s->colour);
        if (const auto* h = std::get_if<HudItem>(&item)) d.add(*h);
    }
    return d.finish();
}

struct PagesRunResult {
    std::vector<uint64_t> digests;
    std::vector<std::pair<int, int32_t>> steps;  // (frame, new step) of the scripted text
    // The timed viewer's and the list's pictures by frame, -1 none.
    std::vector<std::array<int64_t, 2>> pictures;
};

PagesRunResult pages_run(PagesRun& r, uint32_t watched, uint16_t held_from, uint16_t held_to) {
    PagesRunResult out;
    int32_t step = 0;
    for (int f = 1; f <= 120; ++f) {
        MenuPadInput in;
        if (f == 30 || f == 60) in.pressed = kPadDown;
        if (f == 100) in.pressed = kPadStart;
        in.held = in.pressed;
        if (f >= held_from && f <= held_to) in.held |= kPadShoulders;
        in.repeat = in.pressed;
        const PauseMenuOutput o = pause_menu_update(r.menu, in, r.game, 0, r.neighbours);
        MenuDrawList list;
        pause_menu_draw(r.menu, r.game, MenuEngineFrame{static_cast<uint32_t>(f), {}}, {}, r.neighbours, list);
        out.digests.push_back(pages_run_digest(r.menu, o, r.game, list));
        if (const auto it = r.menu.widget_map.find(watched); it != r.menu.widget_map.end() && it->second.kind == 11) {
            if (widget_word(it->second, kScriptStep) != step) out.steps.emplace_back(f, step = widget_word(it->second, kScriptStep));
        }
        std::array<int64_t, 2> shown{-1, -1};
        for (const auto& item : list)
            if (const auto* s = std::get_if<menu_draw::HudImageRect>(&item);
                s && (s->image.set == 2616 || s->image.set == 2080))
                shown[s->image.set == 2616 ? 0 : 1] = static_cast<int64_t>(s->image.entry);
        out.pictures.push_back(shown);
    }
    return out;
}

PagesRun pages_script_page() {
    WidgetEntry script = pages_run_widget(11, kPagesRunScript, 0x295DE0, kScriptedTextUpdate, kScriptedTextDraw);
    script.payload[kScriptSingle] = 1;
    WidgetEntry label = pages_run_widget(1, kPagesRunLabel, 0, 0, 0);
    label.payload[kPanelFlagsWord] = panel_flag::kFixed;
    WidgetEntry list = pages_run_widget(0, kPagesRunList, kEnterHelpHistory, kListUpdate, 0);
    WidgetEntry box = pages_run_widget(23, kPagesRunBox, 0, 0, kDescriptionBoxDraw);
    return PagesRun(35, {script, label, list, box}, kPagesRunScript);
}

PagesRun pages_picture_page() {
    WidgetEntry viewer = pages_run_widget(16, kPagesRunViewer, 0x2936E8, kPictureUpdate, kPictureDraw);
    viewer.payload[kPicSection] = 2616;  // skill_images
    viewer.payload[kPicSource] = picture_source::kTimer;
    viewer.payload[kPicSize] = 512;
    viewer.payload[kPicSize + 1] = 256;
    WidgetEntry halves = pages_run_widget(17, kPagesRunHalves, 0x2936E8, 0x294050, kMovesPictureDraw);
    WidgetEntry listed = pages_run_widget(16, kPagesRunListPicture, 0x2936E8, kPictureUpdate, kPictureDraw);
    listed.payload[kPicSection] = 2080;  // goodies_images
    listed.payload[kPicSource] = picture_source::kSkillPoint;
    WidgetEntry list = pages_run_widget(0, kPagesRunList, kEnterHelpHistory, kListUpdate, 0);
    WidgetEntry box = pages_run_widget(23, kPagesRunBox, 0, 0, kDescriptionBoxDraw);
    return PagesRun(0, {viewer, halves, listed, list, box}, kPagesRunList);
}

TEST(PagesHeadless, TheScriptedTextPagePlaysLockedAndTwoRunsAgree) {
    PagesRun a = pages_script_page();
    PagesRun b = pages_script_page();
    const PagesRunResult ra = pages_run(a, kPagesRunScript, 1, 120);
    const PagesRunResult rb = pages_run(b, kPagesRunScript, 1, 120);
    ASSERT_EQ(ra.digests, rb.digests);
    EXPECT_TRUE(a.menu.unhandled_events.empty());
    // The page is in after 12 frames of the page change; step 1's 180
    // frames pass at twice the speed with the shoulders held. The one text
    // of step 2 ends inside the panel, so its scroll ends on its first frame.
    EXPECT_EQ(ra.steps, (std::vector<std::pair<int, int32_t>>{{13, 1}, {103, 2}, {104, 3}}));
    EXPECT_EQ(a.menu.widget_map.at(kPagesRunLabel).payload[kPanelIdTable], 20649u);
    EXPECT_EQ(a.menu.menu_state, 2u) << "Start at frame 100 does not close the locked sequence";
    EXPECT_EQ(a.menu.close_command, 0u);
    // The history list, newest first, without message 2 (its id is 0).
    const auto& table = a.menu.widget_map.at(kPagesRunList).table;
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ((std::array{table[0].id, table[1].id, table[2].id}), (std::array<int16_t, 3>{0x1F6, 0x1F5, 0x1F4}));
    const std::pair<size_t, uint64_t> pins[] = {
        {0, 0xf0fdec89ec02c22}, {59, 0xfeb59a0d80b00d36}, {109, 0x1788dc1d75adecdc}, {119, 0x6e385557b297656c}};
    for (const auto& [frame, pin] : pins)
        EXPECT_EQ(ra.digests[frame], pin) << "frame " << frame + 1 << std::hex << " 0x" << ra.digests[frame];
}

TEST(PagesHeadless, ThePicturePageSwitchesThroughItsBuffersAndTwoRunsAgree) {
    PagesRun a = pages_picture_page();
    PagesRun b = pages_picture_page();
    const PagesRunResult ra = pages_run(a, 0, 0, 0);
    const PagesRunResult rb = pages_run(b, 0, 0, 0);
    ASSERT_EQ(ra.digests, rb.digests);
    EXPECT_TRUE(a.menu.unhandled_events.empty());
    // The page is in at frame 13. The timed viewer: picture 0 once loaded.
    // The list's picture: skill point 0 not earned (30); Down at frame 30 to
    // the entry of earned point 1, loaded into the second buffer and shown
    // two frames later; Down at 60 to point 2, not earned: 30 again, at once
    // from the other buffer. The list closes the menu on Start at frame 100.
    const auto at_frame = [&](size_t f) { return ra.pictures[f - 1]; };
    const std::pair<size_t, std::array<int64_t, 2>> shown[] = {
        {13, {-1, -1}}, {14, {0, 30}}, {31, {0, 30}}, {32, {0, 1}},  {60, {0, 1}},
        {61, {0, 30}},  {99, {0, 30}}, {100, {-1, -1}}};
    for (const auto& [f, pictures] : shown) EXPECT_EQ(at_frame(f), pictures) << "frame " << f;
    const std::pair<size_t, uint64_t> pins[] = {
        {0, 0x5599eaeb7657c7e8}, {14, 0x5252407bb1545e37}, {59, 0x9e55b7568f32348d}, {119, 0x50a4aba23e12a634}};
    for (const auto& [frame, pin] : pins)
        EXPECT_EQ(ra.digests[frame], pin) << "frame " << frame + 1 << std::hex << " 0x" << ra.digests[frame];
}

// ---- the settings pages: one widget each, played by a scripted pad that
// moves, slides, presses Cross and closes with Start.
constexpr uint32_t kPagesRunSetting = 0x1C2700, kPagesRunGrid = 0x1C2800;

struct SettingsRunResult {
    std::vector<uint64_t> digests;
    int closed_from = 0;  // the first frame the menu reports closed
};

SettingsRunResult pages_settings_run(PagesRun& r) {
    SettingsRunResult out;
    for (int f = 1; f <= 120; ++f) {
        MenuPadInput in;
        if (f == 30 || f == 60) in.pressed = kPadDown;
        if (f == 80 || f == 95) in.pressed = kPadCross;
        if (f == 90) in.pressed = kPadUp;
        if (f == 25) in.pressed = kPadR1;
        if (f == 75) in.pressed = kPadL1;
        if (f == 100) in.pressed = kPadStart;
        in.held = in.pressed;
        if (f >= 35 && f <= 50) in.held |= kPadRight;
        if (f >= 65 && f <= 70) in.held |= kPadLeft;
        in.repeat = in.pressed;
        const PauseMenuOutput o = pause_menu_update(r.menu, in, r.game, 0, r.neighbours);
        MenuDrawList list;
        pause_menu_draw(r.menu, r.game, MenuEngineFrame{static_cast<uint32_t>(f), {}}, {}, r.neighbours, list);
        Digest d;
        d.add(pages_run_digest(r.menu, o, r.game, list), o.changed, r.game.volume_1, r.game.volume_2,
              r.game.settings.cheat_switches, r.game.settings.options, r.game.settings.audio_switch);
        out.digests.push_back(d.finish());
        if (o.closed && out.closed_from == 0) out.closed_from = f;
    }
    return out;
}

PagesRun pages_settings_page(uint8_t kind, uint32_t update, uint32_t draw, std::vector<std::array<uint32_t, 6>> records) {
    WidgetEntry w = pages_run_widget(kind, kPagesRunSetting, 0, update, draw);
    w.records = std::move(records);
    w.payload[kPayloadRect + 2] = 200;
    w.payload[kPayloadRect + 3] = 100;
    if (kind == 12)  // the port's page as installed: every value allowed
        for (size_t row = 0; row < kPortOptionCount; ++row) set_widget_word(w, kPortMasksWord + row, -1);
    std::vector<WidgetEntry> widgets{w};
    uint32_t focus = kPagesRunSetting;
    if (kind == kWidgetSlotEditor) {
        // The ring edits the item of the focused grid's cell: item 5.
        WidgetEntry grid = pages_run_widget(13, kPagesRunGrid, 0, 0, 0);
        formats::OverlayRow10 cell{};
        cell[3] = 5;
        grid.cells = {cell};
        widgets.push_back(grid);
        focus = kPagesRunGrid;
    }
    PagesRun r(0, widgets, focus);
    r.game.owned[5] = 1;
    r.game.volume_1 = 500;
    r.game.volume_2 = 1020;
    return r;
}

TEST(PagesHeadless, TheSettingsPagesChangeTheGamesValuesAndTwoRunsAgree) {
    struct Case {
        const char* what;
        uint8_t kind;
        uint32_t update, draw;
        std::vector<std::array<uint32_t, 6>> records;
        int32_t volume_1, volume_2;
        MenuSettingBytes settings;
        int closed_from;  // 0: the focused widget keeps the menu open
        std::array<uint32_t, 9> words;  // the widget's first nine payload words afterwards (ring, port)
        uint64_t pin_first, pin_middle, pin_last;
    };
    MenuSettingBytes audio_after;
    audio_after.audio_switch = 1;
    MenuSettingBytes toggles_after;  // Down twice reaches switch 4; Up back to 3
    toggles_after.cheat_switches[4] = 1;
    toggles_after.cheat_switches[3] = 1;
    MenuSettingBytes options_after;  // the third entry steps once, the second once
    options_after.options[2] = 1;
    options_after.options[1] = 1;
    const Case cases[] = {
        // Row 0 to 1 at frame 30: 16 frames of Right add 3 each up to 1024;
        // row 2 at 60 (Left does nothing there), Cross flips the switch;
        // Up to row 1 at 90, Cross only notes a change.
        {"audio", kWidgetAudioSettings, kAudioSettingsUpdate, kAudioSettingsDraw, {}, 500, 1024, audio_after, 102, {},
         0x6d94eb79a259334e, 0x3ff96b2a42010b04, 0x86531bcf5bdf93b4},
        {"toggles", kWidgetToggleList, kToggleListUpdate, kToggleListDraw,
         {{30, 0x15EDB2, 31, 32, 0, 0}, {33, 0x15EDB3, 31, 32, 0, 0}, {34, 0x15EDB4, 31, 32, 0, 0}}, 500, 1020,
         toggles_after, 102, {}, 0x773f2a57123f0d4a, 0xcefdaa3770b9f7a0, 0xabb61d5556a14f04},
        {"options", kWidgetOptionList, kOptionListUpdate, kOptionListDraw,
         {{50, 51, 0, 0, 60, 0x15EDDC}, {50, 51, 52, 0, 61, 0x15EDE0}, {50, 51, 0, 0, 62, 0x15EDE4}}, 500, 1020,
         options_after, 102, {}, 0x88763f05a9125ad, 0xb6c40237c70d2a1d, 0xabb6be195abd5b1f},
        // R1 at 25 and L1 at 75 leave the cursor on slot 0; Cross at 80
        // puts item 5 there, Cross at 95 moves it on to slot 1.
        {"ring", kWidgetSlotEditor, kSlotEditorUpdate, kSlotEditorDraw, {}, 500, 1020, {}, 0,
         {2, 0, 5, 0, 0, 0, 0, 0, 0}, 0x9cc0522f0ebd3bd4, 0x4de12ffe4819855a, 0xd0ca336918ee8199},
        // Down twice to "Detail distance", Cross steps it to its second
        // value; Up to "Anti-aliasing", Cross steps it too (the value bytes
        // of rows 1 and 2); Start closes.
        {"port options", 12, kPortChoicesUpdate, kPortChoicesDraw, {}, 500, 1020, {}, 102,
         {0x00010100, 0, 0, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u}, 0x3e607de77ace60b5, 0x7f9d7811565b786b, 0x5e935e10376b75aa},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PagesRun a = pages_settings_page(c.kind, c.update, c.draw, c.records);
        PagesRun b = pages_settings_page(c.kind, c.update, c.draw, c.records);
        const SettingsRunResult ra = pages_settings_run(a);
        ASSERT_EQ(ra.digests, pages_settings_run(b).digests);
        EXPECT_TRUE(a.menu.unhandled_events.empty());
        EXPECT_EQ(a.game.volume_1, c.volume_1);
        EXPECT_EQ(a.game.volume_2, c.volume_2);
        EXPECT_EQ(a.game.settings, c.settings);
        EXPECT_EQ(ra.closed_from, c.closed_from) << "Start at frame 100 closes from the focused widget";
        if (c.kind == kWidgetSlotEditor || c.kind == 12) {
            const auto& payload = a.menu.widget_map.at(kPagesRunSetting).payload;
            EXPECT_EQ((std::array<uint32_t, 9>{payload[0], payload[1], payload[2], payload[3], payload[4], payload[5],
                                               payload[6], payload[7], payload[8]}),
                      c.words);
        }
        if (c.kind == kWidgetSlotEditor) {
            EXPECT_EQ(a.game.quick_select_usage.uses, 2) << "two assignments noted";
        }
        const std::pair<size_t, uint64_t> pins[] = {{0, c.pin_first}, {59, c.pin_middle}, {119, c.pin_last}};
        for (const auto& [frame, pin] : pins)
            EXPECT_EQ(ra.digests[frame], pin) << "frame " << frame + 1 << std::hex << " 0x" << ra.digests[frame];
    }
}

// ---- the star map: drawn every frame from the planets' places and the
// game's reached and known planets, the known one blinking with the frame
// count (shown for 22 frames of every 30).
TEST(PagesHeadless, TheStarMapBlinksItsKnownPlanetAndTwoRunsAgree) {
    const auto page = [] {
        WidgetEntry w = pages_run_widget(1, kPagesRunSetting, 0, 0, kStarMapDraw);
        PagesRun r(0, {w}, kPagesRunSetting);
        // Planets 1 to 3 on the map: 1 reached, 2 known, 3 neither.
        r.menu.level_quads.assign(19, {0, 0, 0, 0});
        r.menu.level_quads[0] = {100, 80, 20, std::bit_cast<uint32_t>(-10)};
        r.menu.level_quads[1] = {200, 120, std::bit_cast<uint32_t>(-30), 10};
        r.menu.level_quads[2] = {300, 200, 10, 10};
        r.game.level_reached = {0, 1};
        r.game.planet_known[2] = 1;
        r.menu.selection = 1;
        return r;
    };
    PagesRun a = page();
    PagesRun b = page();
    const PagesRunResult ra = pages_run(a, 0, 0, 0);
    ASSERT_EQ(ra.digests, pages_run(b, 0, 0, 0).digests);
    EXPECT_TRUE(a.menu.unhandled_events.empty());
    // Frames 21 and 22: the last shown and the first hidden of the blink.
    const std::pair<size_t, uint64_t> pins[] = {
        {0, 0xc4cf11fc0d5de155}, {20, 0xdc83adc8b5f67ffa}, {21, 0x8f03d28d471d7c77},
        {59, 0x5d176df9766bba51}, {119, 0xa700502e4528abe5}};
    for (const auto& [frame, pin] : pins)
        EXPECT_EQ(ra.digests[frame], pin) << "frame " << frame + 1 << std::hex << " 0x" << ra.digests[frame];
}

// 120 frames of the pad `pad(f)` through the menu frame, `watch(f, list)`
// after each drawing; the digests of the frames.
template <class Pad, class Watch>
std::vector<uint64_t> pages_scripted_run(PagesRun& r, Pad pad, Watch watch) {
    std::vector<uint64_t> digests;
    for (int f = 1; f <= 120; ++f) {
        MenuPadInput in;
        in.pressed = pad(f);
        in.held = in.pressed;
        in.repeat = in.pressed;
        const PauseMenuOutput o = pause_menu_update(r.menu, in, r.game, 0, r.neighbours);
        MenuDrawList list;
        pause_menu_draw(r.menu, r.game, MenuEngineFrame{static_cast<uint32_t>(f), {}}, {}, r.neighbours, list);
        digests.push_back(pages_run_digest(r.menu, o, r.game, list));
        watch(f, list);
    }
    return digests;
}

std::string pages_unhandled(const PauseMenu& m) {
    std::string out;
    for (const auto& [k, n] : m.unhandled_events) out += k + " x" + std::to_string(n) + "; ";
    return out;
}

void pages_expect_pins(const std::vector<uint64_t>& digests, std::initializer_list<std::pair<size_t, uint64_t>> pins) {
    for (const auto& [frame, pin] : pins)
        EXPECT_EQ(digests.at(frame), pin) << "frame " << frame + 1 << std::hex << " 0x" << digests.at(frame);
}

// ---- the destination list: a list of three planets drawn as wrapped
// texts; Down at frames 30 and 60 walk its cursor to the last planet, whose
// text is drawn in the selected colour from then on.
TEST(PagesHeadless, TheDestinationListWalksToItsLastPlanetAndTwoRunsAgree) {
    const auto page = [] {
        WidgetEntry w = pages_run_widget(0, kPagesRunSetting, 0, kListUpdate, kDestinationListDraw);
        w.table = {{7, 500, 3, 0, 0}, {9, 501, 3, 0, 0}, {11, 502, 3, 0, 0}};
        w.payload[kPayloadRect + 2] = 200;
        w.payload[kPayloadRect + 3] = 100;
        return PagesRun(0, {w}, kPagesRunSetting, [](PagesRun& r) {
            r.text_context.tables = r.text;
            r.neighbours.pages.context = &r.text_context;
        });
    };
    const auto pad = [](int f) -> uint16_t { return f == 30 || f == 60 ? kPadDown : f == 100 ? kPadStart : 0; };
    PagesRun a = page();
    PagesRun b = page();
    std::vector<int32_t> cursors;
    std::vector<std::vector<uint32_t>> colours;
    const std::vector<uint64_t> digests = pages_scripted_run(a, pad, [&](int, const MenuDrawList& list) {
        cursors.push_back(std::bit_cast<int32_t>(a.menu.widget_map.at(kPagesRunSetting).payload[kListCursorWord]));
        std::vector<uint32_t> c;
        for (const MenuDrawItem& item : list)
            if (const auto* h = std::get_if<HudItem>(&item))
                if (const auto* t = std::get_if<hud_item::CaptionText>(h)) c.push_back(t->colour);
        colours.push_back(c);
    });
    ASSERT_EQ(digests, pages_scripted_run(b, pad, [](int, const MenuDrawList&) {}));
    PagesRun c = page();
    ASSERT_EQ(digests, pages_run(c, 0, 0, 0).digests) << "the rig's own script";
    EXPECT_TRUE(a.menu.unhandled_events.empty()) << pages_unhandled(a.menu);
    EXPECT_EQ(cursors[28], 0);
    EXPECT_EQ(cursors[29], 1);
    EXPECT_EQ(cursors[59], 2);
    EXPECT_EQ(cursors[98], 2);
    // The selected planet's text in the selected colour, the others not.
    for (const auto& [frame, selected] : {std::pair<size_t, size_t>{25, 0}, {40, 1}, {70, 2}}) {
        ASSERT_EQ(colours[frame].size(), 3u) << frame;
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(colours[frame][k] == kMenuSelectedColour, k == selected) << frame << " " << k;
    }
    pages_expect_pins(digests, {{0, 0x922fdd433f1818b0}, {59, 0x17de3978a5f16b19}, {119, 0x2bca9c0c36672d36}});
}

// ---- the map page: the map list filled from the game's map ids on entry,
// and the map widget in focus, whose R1 and L1 walk the chosen map along
// those ids (with the move's sound) and whose Circle closes to come back
// on the chosen map.
TEST(PagesHeadless, TheMapPageWalksItsMapIdsAndClosesOnTheChosenOneAndTwoRunsAgree) {
    constexpr uint32_t kMapKey = 0x1C2900;
    const auto page = [] {
        WidgetEntry list = pages_run_widget(0, kPagesRunList, kMapListEnter, kListUpdate, kListDraw);
        WidgetEntry map = pages_run_widget(7, kMapKey, 0, 0x28F868, 0);
        PagesRun r(0, {list, map}, kMapKey, [](PagesRun& p) {
            p.game.map_ids = {1, 2, 0, 9};
            p.text_context.tables = p.text;
            p.neighbours.pages.context = &p.text_context;
        });
        r.menu.selection = 1;  // the chosen map, as the map page's opening leaves it
        return r;
    };
    const auto pad = [](int f) -> uint16_t {
        return f == 20 || f == 40 ? kPadR1 : f == 60 ? kPadL1 : f == 90 ? kPadCircle : 0;
    };
    PagesRun a = page();
    PagesRun b = page();
    std::vector<uint32_t> selections;
    const std::vector<uint64_t> digests =
        pages_scripted_run(a, pad, [&](int, const MenuDrawList&) { selections.push_back(a.menu.selection); });
    ASSERT_EQ(digests, pages_scripted_run(b, pad, [](int, const MenuDrawList&) {}));
    // Only the map picture's streaming, which the page's refresh does.
    ASSERT_EQ(a.menu.unhandled_events.size(), 1u) << pages_unhandled(a.menu);
    EXPECT_GT(a.menu.unhandled_events.at(kMapStreamEvent), 0u);
    // R1 at 20 moves to map 2; R1 at 40 stops at the list's end (the 0);
    // L1 at 60 comes back to map 1.
    EXPECT_EQ(selections[18], 1u);
    EXPECT_EQ(selections[19], 2u);
    EXPECT_EQ(selections[39], 2u);
    EXPECT_EQ(selections[59], 1u);
    EXPECT_EQ(a.menu.command_value, 1u) << "Circle closes to come back on map 1";
    // The list's rows, one per map id before the 0, from the level texts.
    const std::vector<formats::MenuTableEntry> rows = {{0, 500, 1, 501, 0}, {0, 0, 1, 0, 0}};
    EXPECT_EQ(a.menu.widget_map.at(kPagesRunList).table, rows);
    pages_expect_pins(digests, {{0, 0x4f18db264ef488de}, {59, 0xb33cdf316ac31edb}, {119, 0x3efc1dcbeead381c}});
}

// ---- the planet panel's choice: R1 and L1 walk the reachable planets
// (the unlocked ones and the current level), the goal pages' planet
// following.
TEST(PagesHeadless, ThePlanetChoiceWalksTheReachablePlanetsAndTwoRunsAgree) {
    constexpr uint32_t kChoiceKey = 0x1C2A00;
    const GoalProgress progress;
    const auto page = [&progress] {
        WidgetEntry w = pages_run_widget(1, kChoiceKey, 0, kPlanetChoiceUpdate, 0);
        PagesRun r(0, {w}, kChoiceKey, [&progress](PagesRun& p) { p.neighbours.pages.goals = &progress; });
        r.game.current_level = 6;
        r.game.planet_unlocked[2] = r.game.planet_unlocked[4] = r.game.planet_unlocked[9] = 1;
        r.menu.selection = 2;
        r.menu.planet = 2;
        return r;
    };
    const auto pad = [](int f) -> uint16_t { return f == 20 || f == 40 ? kPadR1 : f == 60 ? kPadL1 : 0; };
    PagesRun a = page();
    PagesRun b = page();
    std::vector<std::pair<uint32_t, int32_t>> chosen;
    const std::vector<uint64_t> digests = pages_scripted_run(
        a, pad, [&](int, const MenuDrawList&) { chosen.emplace_back(a.menu.selection, a.menu.planet); });
    ASSERT_EQ(digests, pages_scripted_run(b, pad, [](int, const MenuDrawList&) {}));
    EXPECT_TRUE(a.menu.unhandled_events.empty()) << pages_unhandled(a.menu);
    // 2, R1 to 4, R1 onto the current level 6 (locked but reachable), L1 back to 4.
    const std::pair<size_t, uint32_t> want[] = {{18, 2}, {19, 4}, {39, 6}, {59, 4}, {119, 4}};
    for (const auto& [frame, planet] : want) {
        EXPECT_EQ(chosen[frame].first, planet) << frame;
        EXPECT_EQ(chosen[frame].second, int32_t(planet)) << frame;
    }
    pages_expect_pins(digests, {{0, 0x9879d2eef390f429}, {59, 0x173e70a3eb354702}, {119, 0x76806dc2cc5209b2}});
}


// The texts of a frame's drawing in order (plain and wrapped), with the
// fonts of the plain ones after a '@'.
std::vector<std::string> pages_texts(const MenuDrawList& list) {
    std::vector<std::string> out;
    for (const MenuDrawItem& item : list) {
        const auto* h = std::get_if<HudItem>(&item);
        if (h == nullptr) continue;
        if (const auto* t = std::get_if<hud_item::Text>(h))
            out.push_back(std::string(t->text.begin(), t->text.end()) + "@" + std::to_string(t->font));
        if (const auto* c = std::get_if<hud_item::CaptionText>(h)) out.emplace_back(c->text.begin(), c->text.end());
    }
    return out;
}

// The page's widgets with `w` in slot `slot`: the slots before it hold
// widgets that neither update nor draw.
std::vector<WidgetEntry> pages_in_slot(size_t slot, const WidgetEntry& w) {
    std::vector<WidgetEntry> widgets;
    for (size_t k = 0; k < slot; ++k) widgets.push_back(pages_run_widget(1, 0x1C3200 + 0x10 * static_cast<uint32_t>(k), 0, 0, 0));
    widgets.push_back(w);
    return widgets;
}

size_t pages_ticks(const MenuDrawList& list) {
    size_t n = 0;
    for (const MenuDrawItem& item : list)
        if (const auto* h = std::get_if<HudItem>(&item); h && std::holds_alternative<hud_item::Sprite>(*h)) ++n;
    return n;
}

// ---- the progress pages: the statistics panel (three counts against their
// maxima, a box ticked for each complete one) and the gold bolt page (the
// bolts found, spent and left, and the turning gold bolt's request, which
// follows the menu's spin from the page's entry), drawn from the game's
// bytes while a scripted pad presses what no widget of theirs answers.
TEST(PagesHeadless, TheProgressPagesDrawTheGamesCountsAndTwoRunsAgree) {
    constexpr uint32_t kProgressKey = 0x1C2B00;
    struct Case {
        const char* what;
        uint32_t enter, leave, draw;
        uint8_t kind;
        size_t slot;         // the page's slot (0: the main panel, 4: a small box)
        size_t levels;       // per-level records, every gold bolt byte set
        size_t upgraded;     // item ids 0 .. upgraded - 1 upgraded
        size_t skills;       // skill point bytes set
        std::vector<std::string> texts;  // at frame 60
        size_t ticks;
        bool emblem;
        uint64_t pin_first, pin_middle, pin_last;
    };
    const Case cases[] = {
        // 21 records: only the first 20 count, 80 bolts shown as 40.
        {"statistics, two complete", 0, 0, kStatisticsDraw, 24, 0, 21, 3, 32,
         {"Progress@0", "Bolts 40/40@0", "Upgrades 3/10@0", "Skills 30/30@0"}, 2, false, 0x5d7cefebfc510242, 0xd8887902a6775fd5, 0x8d07d5297994cbd8},
        {"statistics, nothing yet", 0, 0, kStatisticsDraw, 24, 0, 0, 0, 0,
         {"Progress@0", "Bolts 0/40@0", "Upgrades 0/10@0", "Skills 0/30@0"}, 0, false, 0x661e02c7ac982cb4, 0xf14937c55ef06f3b, 0x78bb067e5605ad86},
        // An 80-wide box is narrower than the widest line and 24: font 1.
        {"statistics, a small box", 0, 0, kStatisticsDraw, 24, 4, 0, 10, 0,
         {"Progress@0", "Bolts 0/40@1", "Upgrades 10/10@1", "Skills 0/30@1"}, 1, false, 0xdb46eff6ec6a41f5, 0x677247b2dad3db23, 0x28483b33c1f42d5a},
        // Five records: 20 found; 12 upgraded count as 10, 40 spent, none left.
        {"gold bolts, all spent", 0x292450, 0x2924F8, kGoldBoltPageDraw, 21, 0, 5, 12, 0,
         {"Gold-bolts buy upgrades", "Found@0", "Spent@0", "Left@0", "Found@0", "Spent@0", "Left@0", "20@2", "20@2",
          "40@2", "40@2", "0@2", "0@2"},
         0, true, 0x925cd3a34e67c9b9, 0xe82f521331ddb9c0, 0x1201b9e576981989},
        {"gold bolts, some left", 0x292450, 0x2924F8, kGoldBoltPageDraw, 21, 0, 3, 2, 0,
         {"Gold-bolts buy upgrades", "Found@0", "Spent@0", "Left@0", "Found@0", "Spent@0", "Left@0", "12@2", "12@2",
          "8@2", "8@2", "4@2", "4@2"},
         0, true, 0x925cd3a34e67c9b9, 0xd0ecf98ff7525aa9, 0x25358742e2921746},
    };
    const auto pad = [](int f) -> uint16_t {
        return f == 30 ? kPadDown : f == 50 ? kPadCross : f == 70 ? kPadR1 : f == 100 ? kPadStart : 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto page = [&c] {
            WidgetEntry w = pages_run_widget(c.kind, kProgressKey, c.enter, 0, c.draw);
            w.on_leave = c.leave;
            PagesRun r(0, pages_in_slot(c.slot, w), kProgressKey);
            r.game.level_gold_bolts.assign(c.levels, {1, 1, 1, 1});
            r.game.skill_points = {};
            for (size_t k = 0; k < c.upgraded; ++k) r.game.upgraded[k] = 1;
            for (size_t k = 0; k < c.skills; ++k) r.game.skill_points[k] = 1;
            r.menu.style.shadow_dx = 2;  // the gold bolt page's shadows fall right and down
            r.menu.style.shadow_dy = 1;
            return r;
        };
        PagesRun a = page();
        PagesRun b = page();
        std::vector<std::vector<std::string>> texts;
        std::vector<size_t> ticks;
        std::vector<std::optional<EmblemPreviewRequest>> emblems;
        std::vector<float> angles;
        std::vector<std::vector<menu_draw::FilledRect>> rects;
        const auto watch = [&](int, const MenuDrawList& list) {
            texts.push_back(pages_texts(list));
            std::vector<menu_draw::FilledRect> drawn;
            for (const MenuDrawItem& item : list)
                if (const auto* rect = std::get_if<menu_draw::FilledRect>(&item)) drawn.push_back(*rect);
            rects.push_back(drawn);
            ticks.push_back(pages_ticks(list));
            emblems.push_back(a.menu.emblem_preview);
            angles.push_back(a.menu.spin_angle);
        };
        std::vector<uint64_t> digests = pages_scripted_run(a, pad, watch);
        ASSERT_EQ(digests, pages_scripted_run(b, pad, [](int, const MenuDrawList&) {}));
        EXPECT_TRUE(a.menu.unhandled_events.empty()) << pages_unhandled(a.menu);
        EXPECT_TRUE(texts[11].empty()) << "the page is not in before frame 13";
        EXPECT_EQ(texts[59], c.texts);
        EXPECT_EQ(texts[119], c.texts) << "no button moves the page";
        EXPECT_EQ(ticks[59], c.ticks);
        EXPECT_EQ(a.menu.spin_on, c.emblem ? 1u : 0u);
        if (c.emblem) {
            // The spin starts at the page's entry and turns 0.02 a frame; the
            // request carries the turn of the frame it was drawn in.
            ASSERT_FALSE(emblems[11].has_value());
            for (const size_t f : {12u, 59u, 119u}) {
                ASSERT_TRUE(emblems[f].has_value()) << f;
                EXPECT_EQ(emblems[f]->model_class, 1134u);
                EXPECT_EQ(emblems[f]->angle, angles[f]) << f;
            }
            EXPECT_NE(emblems[59]->angle, emblems[119]->angle);
            // The whole request at frame 60: the slot's rectangle and the
            // bolt's fixed distance, offsets and height.
            const std::array<int32_t, 4> slot = a.menu.slot_rects[0].value();
            EXPECT_EQ(*emblems[59], (EmblemPreviewRequest{slot, 0, 1134, 8.0f, 0.5f, -0.1f, angles[59], -1.9f, 0.0f, 0}));
            // The line over the last total, its shadow first, placed from the
            // panel area's corner (X0, Y0): the area is 512 x 256 for this slot.
            const int32_t x0 = (slot[2] - 512) / 2, y0 = (slot[3] - 256) / 2;
            ASSERT_GE(rects[59].size(), 2u);
            const std::vector<menu_draw::FilledRect> line(rects[59].end() - 2, rects[59].end());
            EXPECT_EQ(line,
                      (std::vector<menu_draw::FilledRect>{{x0 + 210, y0 + 78, x0 + 244, y0 + 81, 0x80000000u},
                                                          {x0 + 208, y0 + 77, x0 + 242, y0 + 80, kMenuTextColour}}));
        } else {
            EXPECT_FALSE(emblems[119].has_value());
        }
        for (const auto& [frame, pin] :
             {std::pair<size_t, uint64_t>{0, c.pin_first}, {59, c.pin_middle}, {119, c.pin_last}})
            EXPECT_EQ(digests[frame], pin) << "frame " << frame + 1 << std::hex << " 0x" << digests[frame];
    }
}

// ---- the planet page's keys: Triangle goes back along the page's link
// (or closes, unless opened from the quick menu), Start closes on the
// current level, Cross closes with the chosen sound, Circle closes asking
// to open again on this page in state 15. The page also holds the fixed
// text panel and the button prompt.
TEST(PagesHeadless, ThePlanetPageKeysCloseOrGoBackAndTwoRunsAgree) {
    constexpr uint32_t kKeysKey = 0x1C2C00, kFixedKey = 0x1C2D00, kPromptKey = 0x1C2E00;
    struct Case {
        const char* what;
        uint16_t button;  // pressed at frame 40
        bool linked, from_quick_menu;
        int32_t prompt_side;  // word 27 of the prompt
        int closed_from;      // the first frame closing (state 20); 0: stays open
        uint32_t selection, command_value, close_command;
        int32_t return_state;
        bool left_page;       // the current page is the link's at the end
        std::vector<uint8_t> sounds;  // frames 40 to 45 (a page change sounds a frame later)
        uint64_t pin_first, pin_middle, pin_last;
    };
    const Case cases[] = {
        {"Triangle, linked", kPadTriangle, true, false, 0, 0, 2, 0, 0, 0, true, {4}, 0x7ac5de0a465e439b, 0xf35e5ea9f18decb5, 0xa6a7b6e268b64143},
        {"Triangle, no link", kPadTriangle, false, false, 1, 40, 2, 0, 1, 0, false, {}, 0xe14b99d718979f27, 0x5e4b2000bc2e478, 0xae2873f8ffd86084},
        {"Triangle, no link, from the quick menu", kPadTriangle, false, true, 0, 0, 2, 0, 0, 0, false, {}, 0x7ac5de0a465e439b, 0xecd99ac97e9f0f60, 0x67d9a94dd9cb71cd},
        {"Start", kPadStart, false, false, 0, 40, 6, 0, 1, 0, false, {}, 0x7ac5de0a465e439b, 0x1a59ae2b82ad27f2, 0xf54046ef015fd43b},
        {"Cross", kPadCross, false, false, 1, 40, 2, 0, 1, 0, false, {0}, 0xe14b99d718979f27, 0x5e4b2000bc2e478, 0xae2873f8ffd86084},
        {"Circle", kPadCircle, false, false, 0, 40, 2, 2, 3, 15, false, {0}, 0x7ac5de0a465e439b, 0x9797acfe6687109d, 0xc2a6405cfe724cbe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto page = [&c] {
            WidgetEntry keys = pages_run_widget(8, kKeysKey, 0, kPlanetKeysUpdate, 0);
            WidgetEntry fixed = pages_run_widget(24, kFixedKey, 0, 0, kFixedTextPanelDraw);
            WidgetEntry prompt = pages_run_widget(24, kPromptKey, 0, 0, kButtonPromptDraw);
            set_widget_word(prompt, kButtonPromptSide, c.prompt_side);
            PagesRun r(0, {keys, fixed, prompt}, kKeysKey, [&c](PagesRun& p) {
                p.game.current_level = 6;
                if (c.linked) p.menu.page_map.at(p.menu.start_pages[0]).link = p.menu.start_pages[1];
            });
            return r;
        };
        const auto pad = [&c](int f) -> uint16_t { return f == 40 ? c.button : 0; };
        PagesRun a = page();
        PagesRun b = page();
        int closed_from = 0;
        std::vector<uint8_t> sounds;
        std::vector<std::vector<std::string>> texts;
        std::vector<menu_draw::LevelQuad> prompt_quads;  // at frame 30
        const auto prepare = [&c](PagesRun& r, int f) {
            // The opening frame clears the quick menu's mark; the chosen planet is 2.
            if (f == 1) {
                r.menu.open_from_quick_menu = c.from_quick_menu ? 1 : 0;
                r.menu.selection = 2;
            }
        };
        std::vector<uint64_t> digests;
        for (PagesRun* r : {&a, &b}) {
            std::vector<uint64_t> run;
            for (int f = 1; f <= 120; ++f) {
                MenuPadInput in;
                in.pressed = in.held = in.repeat = pad(f);
                const PauseMenuOutput o = pause_menu_update(r->menu, in, r->game, 0, r->neighbours);
                prepare(*r, f);
                MenuDrawList list;
                pause_menu_draw(r->menu, r->game, MenuEngineFrame{static_cast<uint32_t>(f), {}}, {}, r->neighbours,
                                list);
                run.push_back(pages_run_digest(r->menu, o, r->game, list));
                if (r != &a) continue;
                if (r->menu.menu_state == 20 && closed_from == 0) closed_from = f;
                if (f >= 40 && f <= 45) sounds.insert(sounds.end(), o.sound_events.begin(), o.sound_events.end());
                texts.push_back(pages_texts(list));
                if (f == 30)
                    for (const MenuDrawItem& item : list)
                        if (const auto* q = std::get_if<menu_draw::LevelQuad>(&item)) prompt_quads.push_back(*q);
            }
            if (r == &a) {
                digests = run;
            } else {
                ASSERT_EQ(run, digests);
            }
        }
        EXPECT_TRUE(a.menu.unhandled_events.empty()) << pages_unhandled(a.menu);
        EXPECT_EQ(closed_from, c.closed_from);
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(a.menu.selection, c.selection);
        EXPECT_EQ(a.menu.command_value, c.command_value);
        EXPECT_EQ(a.menu.close_command, c.close_command);
        EXPECT_EQ(a.menu.return_state, c.return_state);
        if (c.return_state == 15) {
            EXPECT_EQ(a.menu.return_page, std::bit_cast<int32_t>(a.menu.start_pages[0]));
        }
        if (c.left_page) {
            EXPECT_EQ(a.menu.current_page, a.menu.start_pages[1]);
        } else if (c.closed_from == 0) {
            EXPECT_EQ(a.menu.current_page, a.menu.start_pages[0]);
        }
        // Before the key: the fixed panel's four texts, then the prompt's glyph
        // (16 on the left, 17 on the right).
        const std::vector<std::string> drawn = {"Pick a planet", "Travel@0", "X go@0", "O back@0",
                                                std::string(1, char(c.prompt_side != 0 ? 16 : 17)) + "@0"};
        EXPECT_EQ(texts[29], drawn);
        // The prompt's button picture in slot 2, whose odd height (95) puts
        // its centre on a half: the first two corners round up, the last two
        // down; the right-hand layout mirrors the picture.
        ASSERT_EQ(a.menu.slot_rects[2].value()[3], 95);
        ASSERT_EQ(prompt_quads.size(), 1u);
        const menu_draw::LevelQuad& quad = prompt_quads[0];
        using Corners = std::array<MenuPoint, 4>;
        const Corners left{{{48, 32}, {48, 64}, {32, 31}, {32, 63}}}, right{{{4, 64}, {4, 32}, {20, 63}, {20, 31}}};
        EXPECT_EQ(quad.corners, c.prompt_side != 0 ? left : right);
        EXPECT_EQ(quad.uv, (Corners{{{0, 0}, {32, 0}, {0, 16}, {32, 16}}}));
        EXPECT_EQ(quad.colour, 0x80808080u);
        for (const auto& [frame, pin] :
             {std::pair<size_t, uint64_t>{0, c.pin_first}, {59, c.pin_middle}, {119, c.pin_last}})
            EXPECT_EQ(digests[frame], pin) << "frame " << frame + 1 << std::hex << " 0x" << digests[frame];
    }
}

// ---- the saves page's panels over the card's state: the focused slot's
// description (nothing until the card's slot list is ready, which it
// becomes at frame 60) and the page's result text (the running text while
// a card operation of the page runs).
TEST(PagesHeadless, TheSavePanelsFollowTheCardsStateAndTwoRunsAgree) {
    constexpr uint32_t kSlotKey = 0x1C2F00, kResultKey = 0x1C3000, kFocusKey = 0x1C3100;
    struct Case {
        const char* what;
        int32_t slot_word;  // word 29 of the focus; -1: the page's focus is no widget (slot 0)
        int32_t level;      // the saved level of that slot (clamped into 0 .. 4)
        uint8_t busy;
        std::vector<std::string> before, after;  // at frames 30 and 90
        uint64_t pin_first, pin_middle, pin_last;
    };
    const Case cases[] = {
        {"empty slot", 1, -1, 0, {"Saved", "Saved"}, {"Empty@0", "Saved", "Saved"}, 0x37ce4e86c065d6a8, 0xb748657333eed100, 0x53e659da81868805},
        {"level 1", 2, 1, 0, {"Saved", "Saved"}, {"Jump@0", "Press X@0", "Saved", "Saved"}, 0x7e56f398f7e14bd0, 0xb242e4c560f45525, 0xbc2245a61f8636ed},
        {"slot word past the card, level 0", 9, 0, 1, {"Saving", "Saving"},
         {"Press X@0", "to jump@0", "Saving", "Saving"}, 0x53e1670fb239c796, 0xbb43b13db1d9fecd, 0x7037412b1c4d1c07},
        {"no focus widget: slot 0", -1, 1, 0, {"Saved", "Saved"}, {"Jump@0", "Press X@0", "Saved", "Saved"}, 0x5e6a6c96207189ce, 0xd2992c74112d2736, 0x803bdad5f7a7b10e},
        {"level past the level texts", 0, 20, 0, {"Saved", "Saved"}, {"Saved", "Saved"}, 0xe79f96b93a95cb1c, 0xa73277685b6c5142, 0x86cbef671d0f11c9},
    };
    const auto pad = [](int f) -> uint16_t { return f == 30 || f == 60 ? kPadDown : f == 100 ? kPadStart : 0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto page = [&c] {
            WidgetEntry slot = pages_run_widget(24, kSlotKey, 0, 0, kSaveSlotTextDraw);
            WidgetEntry result = pages_run_widget(24, kResultKey, 0, 0, kSaveResultDraw);
            WidgetEntry focus = pages_run_widget(1, kFocusKey, 0, 0, 0);
            set_widget_word(focus, kSaveSlotWord, c.slot_word);
            std::vector<WidgetEntry> widgets{slot, result};
            if (c.slot_word >= 0) widgets.push_back(focus);
            PagesRun r(0, widgets, kFocusKey);
            memcard::MemcardState& card = r.menu.saves_page.card;
            for (auto& s : card.summaries) s.level = 3;
            card.summaries[static_cast<size_t>(std::clamp(c.slot_word, 0, 4))].level = c.level;
            card.card_type = 0;  // not checked yet
            r.menu.saves_page.pages.saves_busy = c.busy;
            return r;
        };
        // The card is found checked and settled (the last settled task state) at frame 60.
        const auto ready_at_60 = [](PagesRun& r, int f) {
            if (f == 59) {
                r.menu.saves_page.card.card_type = 2;
                r.menu.saves_page.card.task_state = 2;
            }
        };
        PagesRun a = page();
        PagesRun b = page();
        std::vector<std::vector<std::string>> texts;
        const std::vector<uint64_t> digests = pages_scripted_run(a, pad, [&](int f, const MenuDrawList& list) {
            texts.push_back(pages_texts(list));
            ready_at_60(a, f);
        });
        ASSERT_EQ(digests, pages_scripted_run(b, pad, [&](int f, const MenuDrawList&) { ready_at_60(b, f); }));
        EXPECT_TRUE(a.menu.unhandled_events.empty()) << pages_unhandled(a.menu);
        EXPECT_EQ(texts[29], c.before);
        EXPECT_EQ(texts[89], c.after);
        EXPECT_EQ(a.menu.menu_state, 2u) << "no widget of the page closes it";
        for (const auto& [frame, pin] :
             {std::pair<size_t, uint64_t>{0, c.pin_first}, {59, c.pin_middle}, {119, c.pin_last}})
            EXPECT_EQ(digests[frame], pin) << "frame " << frame + 1 << std::hex << " 0x" << digests[frame];
    }
}

// ---- the rig's layout: the slots come out where the frame model's boxes
// are posed and projected, and a page drawn in another slot draws apart.
TEST(PagesHeadless, TheSlotsAreLaidOutWhereTheFramesArePosedAndDrawApart) {
    // Frame 60: every slot (slot 6 only when shown) within a pixel of its place.
    PagesRun at60 = pages_script_page();
    for (int f = 1; f <= 60; ++f) {
        MenuPadInput in;
        pause_menu_update(at60.menu, in, at60.game, 0, at60.neighbours);
        MenuDrawList list;
        pause_menu_draw(at60.menu, at60.game, MenuEngineFrame{static_cast<uint32_t>(f), {}}, {}, at60.neighbours, list);
    }
    for (size_t k = 0; k < kWidgetSlots; ++k) {
        SCOPED_TRACE(k);
        if (k == 6 && at60.menu.slot6_shown == 0) {
            EXPECT_FALSE(at60.menu.slot_rects[k].has_value());
            continue;
        }
        ASSERT_TRUE(at60.menu.slot_rects[k].has_value());
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR((*at60.menu.slot_rects[k])[i], kPagesRunSlots[k][i], 1) << i;
    }
    // The widgets of the page get their slot's rectangle.
    const PageEntry& page = at60.menu.page_map.at(at60.menu.current_page);
    for (size_t k = 0; k < 4; ++k) {
        const WidgetEntry& w = at60.menu.widget_map.at(page.slots[k]);
        EXPECT_EQ((std::array{widget_x(w), widget_y(w), widget_width(w), widget_height(w)}), *at60.menu.slot_rects[k])
            << k;
    }
    // The statistics panel in slot 0 and in slot 3 (a wide, low strip): the
    // drawings differ from the page's entry on; so do two slots' layouts.
    const auto stats_in = [](size_t slot) {
        PagesRun p(0, pages_in_slot(slot, pages_run_widget(24, 0x1C3300, 0, 0, kStatisticsDraw)), 0x1C3300);
        return pages_scripted_run(p, [](int) -> uint16_t { return 0; }, [](int, const MenuDrawList&) {});
    };
    const std::vector<uint64_t> in0 = stats_in(0), in3 = stats_in(3);
    for (const size_t f : {12u, 59u, 119u}) EXPECT_NE(in0[f], in3[f]) << f;
}

}  // namespace
}  // namespace qz::game
