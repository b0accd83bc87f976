#include "qz-game/src/menus/pause/frame/menu_frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/tests/support/map_view_fakes.hpp"
#include "qz-game/tests/support/pause_menu_fixture.hpp"
#include "qz-game/tests/support/saves_page_fakes.hpp"

namespace qz::game {
namespace {

using testing::PauseGraph;
using Call = SavesPageWithoutGame::Call;

// A widget of the saves page on slot 5 of the main page: its leave and step
// reach the stand-in, which keeps them in order; its entry resets it.
constexpr uint32_t kFrameSavesWidget = 0x1B5000;

struct FrameRig {
    PauseMenu menu;
    MenuGameView game;
    SavesPageWithoutGame saves;
    NoMenuCheatCodes cheats;
    test::RecordingMapView map_view;
    PauseMenuNeighbours neighbours{saves, cheats, map_view};

    // Each rig takes its own copy of the menu built from the fixture image, so a test may change
    // pages and widgets freely. The result is dereferenced at once, so the image has to yield a
    // menu.
    FrameRig() : menu(*pause_menu_new(testing::pause_fixture_image())) {
        WidgetEntry e;
        e.kind = 10;
        e.address = kFrameSavesWidget;
        // The expected calls repeat these numbers: a leave is recorded with 0x293780 and a step
        // with 0x293398, each next to the widget's address.
        e.on_enter = 0x2936E8, e.on_leave = 0x293780, e.on_update = 0x293398;
        menu.widget_map[kFrameSavesWidget] = e;
        menu.page_map.at(PauseGraph::kMainPage).slots[5] = kFrameSavesWidget;
        // The four equipment values differ from one another and from zero, so a copy that misses a
        // slot or swaps two shows up. Level 4 also becomes the selection on opening.
        game.current_level = 4;
        game.equipment = {1, 2, 3, 4};
    }
    // Held follows pressed, but repeat stays 0 unless given, so a press passed here does not also
    // act as a repeat step.
    PauseMenuOutput frame(uint16_t pressed = 0, uint16_t repeat = 0) {
        MenuPadInput in;
        in.pressed = pressed;
        in.held = pressed;
        in.repeat = repeat;
        return pause_menu_update(menu, in, game, 0, neighbours);
    }
    size_t count(const char* what) const {
        size_t n = 0;
        for (const Call& c : saves.calls) n += c.what == what;
        return n;
    }
};

// Follows one opening from first frame to entry. The timer is set to 12 on frame 1, frames 2 to 12
// pass with no page current, and frame 13 enters the page.
TEST(PauseMenuFrame, OpeningIsAPageChangeToTheStartPageThatLastsTwelveFrames) {
    FrameRig r;
    pause_menu_open(r.menu, 0, r.game);
    const PauseMenuOutput first = r.frame();
    EXPECT_EQ(r.menu.equipment, r.game.equipment);
    EXPECT_TRUE(first.transition_started);
    // There is no page to come from when the menu opens, so the start page is named on both sides
    // of the transition.
    EXPECT_EQ(first.transition, (std::array<uint32_t, 2>{PauseGraph::kMainPage, PauseGraph::kMainPage}));
    EXPECT_EQ(first.sound_events, (std::vector<uint8_t>{3}));
    EXPECT_EQ(r.saves.calls, (std::vector<Call>{{"leave", 0x293780, kFrameSavesWidget}}))
        << "the start page's widgets are left before their first entry";
    EXPECT_EQ(r.menu.menu_state, 1u);
    // Page 0 means that no page is current, which is how the menu looks for the whole length of a
    // page change.
    EXPECT_EQ(r.menu.current_page, 0u);
    EXPECT_EQ(r.menu.transition_timer, 12);
    EXPECT_EQ(r.menu.previous_page, PauseGraph::kMainPage);
    // The same page again, not kept: the header keeps the page's words, changed.
    EXPECT_EQ(r.menu.header[0], (std::pair<uint32_t, bool>{0x100, true}));
    EXPECT_EQ(r.menu.header[13], (std::pair<uint32_t, bool>{0x10D, true}));
    EXPECT_EQ(r.menu.widget_map.at(PauseGraph::kBackClose).slot, 3u);
    // Start is pressed on each waiting frame to show that the input is dropped, not queued:
    // close_command is still 0 afterwards.
    for (int f = 2; f <= 12; ++f) {
        const PauseMenuOutput out = r.frame(kPadStart);
        EXPECT_FALSE(out.page_entered) << f;
        EXPECT_EQ(r.menu.current_page, 0u) << f;
        EXPECT_EQ(r.count("step"), 0u) << "no widget update while the page changes, frame " << f;
    }
    EXPECT_EQ(r.menu.close_command, 0u);
    const PauseMenuOutput entered = r.frame();
    EXPECT_TRUE(entered.page_entered);
    EXPECT_EQ(entered.entered_page, PauseGraph::kMainPage);
    EXPECT_EQ(r.menu.menu_state, PauseGraph::kPageShape);
    // The whole call list is compared, so this also proves there was exactly one leave and one
    // step: the first step comes on the same frame as the entry.
    EXPECT_EQ(r.saves.calls, (std::vector<Call>{{"leave", 0x293780, kFrameSavesWidget},
                                                {"step", 0x293398, kFrameSavesWidget}}));
    // The entry reset the picture widget (no picture, none before it), then
    // its first step took the focused list's selection as its picture.
    const WidgetEntry& picture = r.menu.widget_map.at(kFrameSavesWidget);
    const WidgetEntry& focus = r.menu.widget_map.at(r.menu.page_map.at(r.menu.current_page).focus);
    // Word 4 is read below as a list's selection, which holds for a focus of kind 0, so another
    // kind stops the test here.
    ASSERT_EQ(focus.kind, 0);
    EXPECT_EQ(widget_word(picture, kPicturePhase), 1);
    // A negative selection counts as picture 0, hence the maximum with 0.
    EXPECT_EQ(widget_word(picture, kPictureCurrent), std::max(widget_word(focus, 4), 0));
    EXPECT_EQ(widget_word(picture, kPicturePrevious), -1);
    EXPECT_EQ(r.menu.frame_counter, 13);
    // The list's update and the grid's entry and update are all in the hubs.
    EXPECT_FALSE(r.menu.unhandled_events.contains("widget update")) << "the list's and the grid's updates";
    EXPECT_FALSE(r.menu.unhandled_events.contains("widget enter")) << "the grid's entry";
    EXPECT_EQ(r.frame().interactive, 1);
}

// Every field of every track set to something a reset clears or keeps.
MenuModelTracks frame_dirty_tracks() {
    MenuModelTracks tracks;
    for (MenuModelTrack& t : tracks) {
        t.anim.fill(0x5A);
        // The values differ from what a reset writes, so a field that was cleared can be told from
        // one that was kept.
        t.word = 77, t.blend = 0.25f, t.rate = 3.0f, t.half = 0x1234, t.hold = 5;
        t.model = 9, t.sequence = 8, t.model_again = 7, t.start_sequence = 6;
        t.track_flags = 0xFF, t.model_flags = 0x11;
    }
    return tracks;
}

// On entry each of the page's 14 children is tried as an index into the model list, and the track
// of the same number is set from that model's last sequence. Where that fails the track is just
// reset.
TEST(PauseMenuFrame, EnteringAPageResetsTheModelTracksWithItsChildren) {
    FrameRig r;
    // Models 0, 2 and 3 (3 has fewer rates than its last sequence), none at 1.
    r.menu.model_list = {MenuModelSlot{2, 0, 0x21, {0.5f, 0.75f}}, std::nullopt,
                         MenuModelSlot{1, 0x80, 9, {2.0f}}, MenuModelSlot{3, 0, 4, {1.5f}}};
    auto& slots = r.menu.page_map.at(PauseGraph::kMainPage).slots;
    // Position is the track and value is the child. Values 255 and 256 sit on both sides of a
    // byte's range, 4 is one past the four-entry list, and 0, an empty slot, still selects model
    // 0.
    const std::array<uint32_t, kWidgetSlots> children = {2, kFrameSavesWidget, 1, 3, 0, 256, 255, 4,
                                                         2, 2, 2, 2, 2, 2};
    slots = children;
    // Filled before the opening, so the check after twelve frames covers the opening itself as
    // well as the wait.
    r.menu.model_tracks = frame_dirty_tracks();
    pause_menu_open(r.menu, 0, r.game);
    for (int f = 1; f <= 12; ++f) r.frame();
    EXPECT_EQ(r.menu.model_tracks, frame_dirty_tracks()) << "not while the page changes";
    ASSERT_TRUE(r.frame().page_entered);
    // A reference, not a copy: the checks after the second entry at the end read the new tracks
    // through it.
    const MenuModelTracks& t = r.menu.model_tracks;
    // A reset alone keeps the model fields and the track flags.
    MenuModelTrack reset = frame_dirty_tracks()[0];
    reset.anim = {};
    reset.word = 0, reset.blend = 1.0f, reset.rate = 1.0f, reset.half = 0, reset.hold = 0;
    MenuModelTrack two = reset;
    // The last sequence is the count minus one. Model 2 has one sequence, giving sequence 0 and
    // rate 2.0; model 0 has two, giving sequence 1 and rate 0.75. Model 3 would need the rate at
    // index 2 but has a single rate, so its track is left at the reset values.
    two.model = 2, two.sequence = 0, two.model_again = 2, two.start_sequence = 0, two.rate = 2.0f;
    // Setting a model clears bit 1 of the track flags and leaves the others: 0xFF becomes 0xFD.
    // The model flags are replaced by the model's own.
    two.track_flags = 0xFD, two.model_flags = 9;
    MenuModelTrack zero = reset;
    zero.model = 0, zero.sequence = 1, zero.model_again = 0, zero.start_sequence = 1, zero.rate = 0.75f;
    zero.track_flags = 0xFD, zero.model_flags = 0x21;
    const struct {
        size_t track;
        MenuModelTrack want;
        const char* why;
    } cases[] = {
        {0, two, "model 2's last sequence"},
        {1, reset, "a widget's address is no model"},
        {2, reset, "model 1 is not used"},
        {3, reset, "model 3 has no rate for its last sequence"},
        {4, zero, "an empty child is model 0"},
        {5, reset, "256 is past the models"},
        {6, reset, "255 is past the list"},
        {7, reset, "4 is past the list"},
        {13, two, "the last child"},
    };
    for (const auto& c : cases) EXPECT_EQ(t[c.track], c.want) << c.track << ": " << c.why;
    // Entering the same page again resets the tracks again.
    r.menu.model_tracks = frame_dirty_tracks();
    r.menu.model_list = {MenuModelSlot{1, 0x80, 0, {4.0f}}};
    // Asking for the page that is already current still runs a full page change, so the entry
    // again falls on the thirteenth frame.
    r.menu.pending_page = PauseGraph::kMainPage;
    for (int f = 1; f <= 12; ++f) r.frame();
    EXPECT_EQ(r.menu.model_tracks, frame_dirty_tracks());
    ASSERT_TRUE(r.frame().page_entered);
    EXPECT_EQ(t[4].blend, 0.0f) << "a lone model of one sequence: no blend";
    EXPECT_EQ(t[4].hold, 1) << "and its held pose";
    EXPECT_EQ(t[4].rate, 4.0f);
    // Child 2 is past the one-entry list, so track 0 gets no model and its rate stays at the reset
    // value 1.0, yet its hold is 1 too. The hold therefore does not depend on the track finding a
    // model.
    EXPECT_EQ(t[0].hold, 1);
    EXPECT_EQ(t[0].rate, 1.0f);
}

// A close command set during the opening is held back until frame 10, when the state becomes 20
// and the timer 2. Frame 11 counts down and frame 12 reports the close. The start page is never
// entered, since that would have taken until frame 13.
TEST(PauseMenuFrame, ACloseAskedEarlyWaitsForTheTenthFrameThenTakesTwo) {
    FrameRig r;
    pause_menu_open(r.menu, 0, r.game);
    r.frame();
    r.game.equipment = {1, 9, 3, 4};  // the game changed slot 1 meanwhile
    r.menu.close_command = 2;  // as a widget asks
    for (int f = 2; f <= 9; ++f) {
        r.frame();
        EXPECT_NE(r.menu.menu_state, 20u) << f;
    }
    // Changed on the menu's side, while slot 1 was changed on the game's side, so the report is
    // tested for a difference from either direction.
    r.menu.equipment[0] = 0;
    const PauseMenuOutput tenth = r.frame();
    EXPECT_EQ(r.menu.menu_state, 20u);
    EXPECT_EQ(r.menu.transition_timer, 2);
    // Each pair is a changed flag and the menu's value. Slot 0 holds 0 in the menu against 1 in
    // the game and is reported as 38; slot 1 holds 2 against 9, so the menu's 2 is reported; slots
    // 2 and 3 agree and carry flag 0 with their values 3 and 4.
    EXPECT_EQ(tenth.equipment_changes, (std::array<std::array<uint32_t, 2>, 4>{{{1, 38}, {1, 2}, {0, 3}, {0, 4}}}));
    EXPECT_FALSE(tenth.closed);
    const PauseMenuOutput eleventh = r.frame();
    EXPECT_FALSE(eleventh.closed);
    EXPECT_EQ(r.menu.menu_open, 1);
    // Changed after the close has begun, and still what close_value reports: the selection is read
    // on the closing frame, not when the close was asked.
    r.menu.selection = 6;
    const PauseMenuOutput twelfth = r.frame();
    EXPECT_TRUE(twelfth.closed);
    EXPECT_EQ(twelfth.close_kind, 1);
    EXPECT_EQ(twelfth.close_value, 6u);
    EXPECT_EQ(r.menu.menu_open, 0);
    EXPECT_EQ(r.menu.transition_timer, 0);
}

// With the tenth frame already past there is no wait: the press on frame 14 sets the command,
// leaves the page and enters state 20 in one update, and the close is reported two frames later.
TEST(PauseMenuFrame, StartOnTheBackAndCloseWidgetClosesAtOnceAfterTheTenthFrame) {
    FrameRig r;
    pause_menu_open(r.menu, 0, r.game);
    for (int f = 1; f <= 13; ++f) r.frame();
    // Counted beforehand because the opening has already recorded a leave, so only the difference
    // belongs to the close.
    const size_t leaves = r.count("leave");
    const PauseMenuOutput out = r.frame(kPadStart);
    EXPECT_EQ(r.menu.close_command, 1u);
    EXPECT_EQ(r.menu.menu_state, 20u);
    EXPECT_EQ(r.menu.current_page, 0u);
    EXPECT_EQ(r.count("leave"), leaves + 1) << "the page's widgets are left";
    EXPECT_FALSE(out.closed);
    EXPECT_FALSE(r.frame().closed);
    const PauseMenuOutput closed = r.frame();
    EXPECT_TRUE(closed.closed);
    EXPECT_EQ(closed.close_kind, 0);
}

// A widget's close asked in the states 15 and 16 is close command 2, in any
// other state 1.
TEST(PauseMenuFrame, AWidgetsCloseInStates15And16IsCommandTwo) {
    const std::pair<uint32_t, uint32_t> cases[] = {{2, 1}, {15, 2}, {16, 2}, {30, 1}};
    for (const auto& [state, command] : cases) {
        FrameRig r;
        pause_menu_open(r.menu, 0, r.game);
        for (int f = 1; f <= 13; ++f) r.frame();
        // Overwritten after the page has been entered, so the main page's widgets are still in
        // place to take Start and only the state number varies between the cases.
        r.menu.menu_state = state;
        r.frame(kPadStart);
        EXPECT_EQ(r.menu.close_command, command) << "state " << state;
    }
}

// The frame's value steps from the repeat mask: a 12-value widget moves one
// on Right or Cross and eleven (one back) otherwise; a 30-value list moves
// one on Cross and twenty-nine (one back) on Circle.
TEST(PauseMenuFrame, TheValueStepsComeFromTheFramesRepeatMask) {
    // Both widgets start at 0, so one step back wraps to the top value: 0 + 11 stays 11 within 12
    // values, and 0 + 29 stays 29 within 30. The list does not react to Left or Right, so its
    // value stays 0 there.
    constexpr uint32_t kTwelve = 0x1B5100, kThirty = 0x1B5200;
    struct Case {
        const char* label;
        uint16_t repeat;
        uint32_t twelve, thirty;
    };
    const Case cases[] = {
        {"Right", kPadRight, 1, 0},
        {"Left", kPadLeft, 11, 0},
        {"Cross", kPadCross, 1, 1},
        {"Circle", kPadCircle, 11, 29},
    };
    for (const Case& c : cases) {
        FrameRig r;
        WidgetEntry twelve;
        twelve.kind = 1;
        twelve.address = kTwelve;
        twelve.on_update = 0x295858;
        WidgetEntry thirty;
        thirty.kind = 0;
        thirty.address = kThirty;
        thirty.on_update = 0x295770;
        r.menu.widget_map[kTwelve] = twelve;
        r.menu.widget_map[kThirty] = thirty;
        r.menu.page_map.at(PauseGraph::kMainPage).slots[8] = kTwelve;
        r.menu.page_map.at(PauseGraph::kMainPage).slots[9] = kThirty;
        // State and page are written directly, which skips the opening, so the very first frame
        // already updates the widgets.
        r.menu.menu_state = 2;
        r.menu.current_page = PauseGraph::kMainPage;
        // Pressed is 0 here, so a step can come from the repeat mask alone.
        r.frame(0, c.repeat);
        // The two kinds keep their value in different places: the 12-value widget writes a word
        // override at its address plus 84, here 0x1B5154, while the list writes word 4 of its own
        // payload.
        EXPECT_EQ(r.menu.word_overrides.at(kTwelve + 84), c.twelve) << c.label;
        EXPECT_EQ(r.menu.widget_map.at(kThirty).payload[4], c.thirty) << c.label;
    }
}

// The press stores the linked page as pending, and the next frame starts the change. Both pages
// share the back-and-close widget, whose slot number is rewritten when the change starts, before
// the new page is entered: 1 on the linked page, 3 on the main page.
TEST(PauseMenuFrame, TriangleFollowsTheLinkCycleAndTheSharedWidgetTakesEachPagesSlot) {
    FrameRig r;
    pause_menu_open(r.menu, 0, r.game);
    for (int f = 1; f <= 13; ++f) r.frame();
    r.frame(kPadTriangle);
    EXPECT_EQ(r.menu.pending_page, PauseGraph::kLinkedPage);
    const PauseMenuOutput change = r.frame();
    EXPECT_EQ(change.sound_events, (std::vector<uint8_t>{4}));
    EXPECT_EQ(change.transition, (std::array<uint32_t, 2>{PauseGraph::kMainPage, PauseGraph::kLinkedPage}));
    // The link of the page left: the header keeps the page left's words.
    EXPECT_EQ(r.menu.header[2], (std::pair<uint32_t, bool>{0x102, true}));
    EXPECT_EQ(r.menu.widget_map.at(PauseGraph::kBackClose).slot, 1u);
    // The frame that started the change was the first, so eleven quiet ones follow and the next
    // enters: thirteen again, as on opening.
    for (int f = 0; f < 11; ++f) EXPECT_FALSE(r.frame().page_entered);
    EXPECT_EQ(r.frame().entered_page, PauseGraph::kLinkedPage);
    r.frame(kPadTriangle);
    r.frame();
    EXPECT_EQ(r.menu.widget_map.at(PauseGraph::kBackClose).slot, 3u);
    EXPECT_EQ(r.menu.previous_page, PauseGraph::kLinkedPage);
    // A page change to a page that is not there: state 2, header words 0.
    for (int f = 0; f < 12; ++f) r.frame();
    // An address missing from the page map goes through the same timed change and still becomes
    // the current page; the missing page data shows as a cleared, unchanged header and the plain
    // state 2.
    r.menu.pending_page = 0x123400;
    r.frame();
    EXPECT_EQ(r.menu.header[0], (std::pair<uint32_t, bool>{0, false}));
    for (int f = 0; f < 12; ++f) r.frame();
    EXPECT_EQ(r.menu.current_page, 0x123400u);
    EXPECT_EQ(r.menu.menu_state, 2u);
}

TEST(PauseMenuFrame, OpeningStates) {
    struct Case {
        uint32_t state;
        size_t start;  // index of the start page
        uint8_t quick;
        int prepared;
        bool header_changed;  // the opening page change keeps the header (state 35 does not flip)
    };
    // The columns are the state, the start page's index, the quick-menu flag, the number of map
    // view preparations and whether the header flips. State 33 alone sets the quick flag here, 10
    // and 14 alone prepare the map view, and 35 alone keeps the header.
    const Case cases[] = {{0, 0, 0, 0, true},  {17, 0, 0, 0, true}, {10, 1, 0, 1, true}, {14, 3, 0, 1, true},
                          {33, 5, 1, 0, true}, {35, 6, 0, 0, false}, {45, 7, 0, 0, true}};
    for (const Case& c : cases) {
        FrameRig r;
        // Every start page its own (absent) address: the transition names the one chosen.
        for (size_t k = 0; k < 8; ++k) r.menu.start_pages[k] = 0x1F0000 + 0x100 * static_cast<uint32_t>(k);
        pause_menu_open(r.menu, c.state, r.game);
        const PauseMenuOutput out = r.frame();
        EXPECT_EQ(out.transition[1], r.menu.start_pages[c.start]) << c.state;
        EXPECT_EQ(out.transition[0], r.menu.start_pages[c.start]) << c.state;
        EXPECT_EQ(r.menu.open_from_quick_menu, c.quick) << c.state;
        EXPECT_EQ(r.map_view.prepared, c.prepared) << c.state;
        EXPECT_EQ(r.menu.header[0].second, c.header_changed) << c.state;
        EXPECT_EQ(r.menu.opened_in_35, c.state == 35 ? 1 : 0);
    }
    // A return page replaces the start page; return state 15 takes the command value.
    FrameRig r;
    pause_menu_open(r.menu, 0, r.game);
    // The return fields work once: the first frame uses them and sets both back to 0, so the next
    // opening goes to its normal start page. Here command value 8 replaces the selection 4 taken
    // from the level, and return state 15 prepares the map view although the menu opened in state
    // 0.
    r.menu.return_page = static_cast<int32_t>(PauseGraph::kLinkedPage);
    r.menu.return_state = 15;
    r.menu.command_value = 8;
    const PauseMenuOutput out = r.frame();
    EXPECT_EQ(out.transition, (std::array<uint32_t, 2>{PauseGraph::kLinkedPage, PauseGraph::kLinkedPage}));
    EXPECT_EQ(r.menu.selection, 8u);
    EXPECT_EQ(r.menu.return_page, 0);
    EXPECT_EQ(r.menu.return_state, 0);
    EXPECT_EQ(r.map_view.prepared, 1);
    // An idle state opens nothing.
    FrameRig idle;
    pause_menu_open(idle.menu, 2, idle.game);
    EXPECT_FALSE(idle.frame().transition_started);
}

TEST(PauseMenuFrame, PauseMenuOpen) {
    struct Case {
        uint32_t level;
        std::array<uint8_t, 2> flags;
        uint8_t slot6_default;
        uint32_t selection;
        uint8_t a, b, slot6;
    };
    // Levels 0 to 18 are kept as the selection; 19 and 300 fall back to 0, without taking on the
    // flag b that level 0 has here. Slot 6 is shown when either of the game's two flags or the
    // menu's default is set.
    const Case cases[] = {{4, {0, 0}, 0, 4, 0, 0, 0},  {13, {1, 0}, 0, 13, 1, 0, 1}, {0, {0, 1}, 0, 0, 0, 1, 1},
                          {14, {0, 0}, 1, 14, 0, 1, 1}, {19, {0, 0}, 0, 0, 0, 0, 0},  {300, {0, 0}, 0, 0, 0, 0, 0},
                          {18, {0, 0}, 0, 18, 0, 0, 0}};
    for (const Case& c : cases) {
        FrameRig r;
        r.menu.slot6_default = c.slot6_default;
        // Stale values from an earlier session, which the opening must clear. A counter left at 50
        // would already be past the tenth frame, which a close has to wait for.
        r.menu.frame_counter = 50;
        r.menu.close_command = 3;
        r.game.current_level = c.level;
        r.game.slot6_flags = c.flags;
        pause_menu_open(r.menu, 10, r.game);
        EXPECT_EQ(r.menu.selection, c.selection) << c.level;
        EXPECT_EQ(r.menu.level_flag_a, c.a) << c.level;
        EXPECT_EQ(r.menu.level_flag_b, c.b) << c.level;
        EXPECT_EQ(r.menu.slot6_shown, c.slot6) << c.level;
        EXPECT_EQ(r.menu.menu_state, 10u);
        EXPECT_EQ(r.menu.frame_counter, 0);
        EXPECT_EQ(r.menu.close_command, 0u);
        EXPECT_EQ(r.menu.menu_open, 1);
    }
    // The map page's routine sees the selection but not yet the level flags;
    // the last routine sees the menu open.
    struct Routines final : MenuOpenRoutines {
        std::vector<std::array<uint32_t, 4>> seen;  // (routine, selection, level flag a, menu open)
        void map_page_open(PauseMenu& m, const MenuGameView&) override {
            seen.push_back({0, m.selection, m.level_flag_a, m.menu_open});
        }
        void after_open(PauseMenu& m, const MenuGameView&) override {
            seen.push_back({1, m.selection, m.level_flag_a, m.menu_open});
        }
    } routines;
    {
        FrameRig o;
        o.game.current_level = 13;
        pause_menu_open(o.menu, 0, o.game, routines);
        EXPECT_EQ(routines.seen, (std::vector<std::array<uint32_t, 4>>{{0, 13, 0, 0}, {1, 13, 1, 1}}));
        EXPECT_EQ(o.menu.opened_in_35, 0);
        // The same menu is opened again without a frame in between, which shows that the opening
        // itself writes the flag.
        pause_menu_open(o.menu, 35, o.game, routines);
        EXPECT_EQ(o.menu.opened_in_35, 1);
    }
    // The two lists' neighbours: each other, or the third widget with slot 6 shown.
    FrameRig r;
    WidgetEntry list;
    list.kind = 0;
    // The first list's word 2 and the second list's word 3 are the links that change. The third
    // address needs no widget of its own, since just its number is stored.
    r.menu.data_addresses = {0xA00, 0xB00, 0xC00};
    r.menu.widget_map[0xA00] = list;
    r.menu.widget_map[0xB00] = list;
    pause_menu_open(r.menu, 0, r.game);
    EXPECT_EQ(r.menu.widget_map.at(0xA00).payload[2], 0xB00u);
    EXPECT_EQ(r.menu.widget_map.at(0xB00).payload[3], 0xA00u);
    r.game.slot6_flags = {0, 1};
    // Opening again must overwrite the links from the first time, so they are worked out afresh on
    // each opening and not just filled in when empty.
    pause_menu_open(r.menu, 0, r.game);
    EXPECT_EQ(r.menu.widget_map.at(0xA00).payload[2], 0xC00u);
    EXPECT_EQ(r.menu.widget_map.at(0xB00).payload[3], 0xC00u);
}

TEST(PauseMenuFrame, CloseKinds) {
    struct Case {
        uint32_t command;
        uint8_t kind;
        uint32_t value;
        std::optional<uint32_t> second;
    };
    // What close_value holds depends on the command: 2 reports the selection 5, 5 reports the
    // command value 9, and 3, 4 and 6 report the command itself with 9 as the second value.
    // Command 7 reports itself without a second value, and 0 and 8 end as the plain kind 0.
    const Case cases[] = {{1, 0, 0, {}}, {2, 1, 5, {}}, {3, 2, 3, 9}, {4, 2, 4, 9}, {5, 3, 9, {}},
                          {6, 2, 6, 9},  {7, 4, 7, {}}, {8, 0, 0, {}}, {0, 0, 0, {}}};
    for (const Case& c : cases) {
        // All three timers finish on this frame: 1 counts down to 0, and 0 and -3 are already
        // there. The timer reads 0 afterwards in each case, so a negative one is not carried on.
        for (const int32_t timer : {0, 1, -3}) {
            FrameRig r;
            r.menu.menu_state = 20;
            r.menu.transition_timer = timer;
            r.menu.close_command = c.command;
            r.menu.selection = 5;
            r.menu.command_value = 9;
            r.menu.menu_open = 1;
            // Triangle would normally start a page change; in state 20 it must not.
            const PauseMenuOutput out = r.frame(kPadTriangle);
            EXPECT_TRUE(out.closed) << c.command;
            EXPECT_EQ(out.close_kind, c.kind) << c.command;
            EXPECT_EQ(out.close_value, c.value) << c.command;
            EXPECT_EQ(out.close_second, c.second) << c.command;
            EXPECT_EQ(r.menu.transition_timer, 0);
            EXPECT_EQ(r.menu.menu_open, 0);
            EXPECT_FALSE(out.transition_started);
        }
    }
}

// Bit 0 of the saves page's menu requests freezes the menu. A close and a page change are queued
// beforehand to show that neither starts during the freeze and neither is lost.
TEST(PauseMenuFrame, WhileSuspendedNothingButTheReportHappens) {
    FrameRig r;
    pause_menu_open(r.menu, 0, r.game);
    for (int f = 1; f <= 13; ++f) r.frame();
    r.menu.saves_page.menu_requests = 1;
    r.menu.close_command = 1;
    r.menu.pending_page = PauseGraph::kLinkedPage;
    const size_t calls = r.saves.calls.size();
    for (int f = 0; f < 20; ++f) {
        const PauseMenuOutput out = r.frame(kPadStart);
        EXPECT_TRUE(out.suspended);
        EXPECT_EQ(out.suspended_value, PauseGraph::kMainPage);
        EXPECT_FALSE(out.transition_started);
    }
    EXPECT_EQ(r.saves.calls.size(), calls);
    EXPECT_EQ(r.menu.menu_state, PauseGraph::kPageShape);
    // The value 6 sets bits 1 and 2 but not bit 0. The first free frame goes to state 20, so the
    // queued close wins over the queued page.
    r.menu.saves_page.menu_requests = 6;  // other bits do not suspend
    EXPECT_FALSE(r.frame().suspended);
    EXPECT_EQ(r.menu.menu_state, 20u);
}

TEST(PauseMenuFrame, FocusChangeAndSpin) {
    FrameRig r;
    pause_menu_open(r.menu, 0, r.game);
    for (int f = 1; f <= 13; ++f) r.frame();
    PageEntry& main = r.menu.page_map.at(PauseGraph::kMainPage);
    main.focus = kFrameSavesWidget;
    main.pending_focus = PauseGraph::kTextPanel;
    // A value the entry must overwrite; without it the reset to 0xFFFFFFFF could not be told from
    // an update that did nothing.
    r.menu.widget_map.at(PauseGraph::kTextPanel).payload[4] = 7;
    const size_t leaves = r.count("leave");
    r.frame();
    EXPECT_EQ(main.focus, PauseGraph::kTextPanel);
    EXPECT_EQ(main.pending_focus, 0u);
    EXPECT_EQ(r.count("leave"), leaves + 1) << "the old focus is left";
    EXPECT_EQ(r.menu.widget_map.at(PauseGraph::kTextPanel).payload[4], 0xFFFFFFFFu) << "the new focus is entered";

    struct Spin {
        float before, after;
    };
    // The angle grows by 0.02 each frame and is kept from -pi up to but not including pi. So 3.13
    // becomes 3.15 and wraps to about -3.133, -3.5 becomes -3.48 and wraps to about 2.803, and
    // -3.14 simply becomes -3.12.
    for (const Spin& s : {Spin{0.0f, 0.02f}, Spin{3.13f, 3.15f - 6.28318548f}, Spin{-3.5f, -3.48f + 6.28318548f},
                          // One step lands exactly on pi: that wraps too.
                          Spin{3.14159274f - 0.02f, 3.14159274f - 6.28318548f}, Spin{-3.14f, -3.12f}}) {
        r.menu.spin_on = 1;
        r.menu.spin_angle = s.before;
        r.frame();
        EXPECT_FLOAT_EQ(r.menu.spin_angle, s.after) << s.before;
    }
    r.menu.spin_on = 0;
    r.frame();
    EXPECT_FLOAT_EQ(r.menu.spin_angle, -3.12f);
}

// ---- the draw pass

formats::Ps2Float draw_test_f(float v) { return formats::Ps2Float::from_host(v); }

// A menu on the main page with frame boxes and widgets of the saves page's
// drawing on slots 0 to 7 (slot 2 drawn in the first pass, slot 4 hidden).
struct DrawRig {
    PauseMenu menu;
    MenuGameView game;
    test::RecordingSavesPage fake;
    NoMenuCheatCodes cheats;
    MapPageViewPrepare map_view;
    PauseMenuNeighbours neighbours{fake, cheats, map_view};
    // With saves_widgets false the main page keeps the fixture's own slots, for tests that look at
    // the panels and boxes or put in their own widget.
    explicit DrawRig(bool saves_widgets = true) : menu(*pause_menu_new(testing::pause_fixture_image())) {
        menu.frame = pause_frame_new(FrameModel{}, false);
        menu.frame->boxes.emplace();
        // Each box lies 2 further in y than the one before, which moves it 25.4 to the left on
        // screen, so no two share a rectangle and a mixed-up slot is noticed.
        for (size_t k = 0; k < kWidgetSlots; ++k) {
            FrameBox& b = (*menu.frame->boxes)[k];
            b.anim.hold = 1;
            // On the screen: x = 256 - 12.7 (y - 256) from 510 down to 180.
            const float y = 236.0f + 2.0f * static_cast<float>(k);
            b.corners[0] = {draw_test_f(288), draw_test_f(y), draw_test_f(60), draw_test_f(1)};
            b.corners[3] = {draw_test_f(288), draw_test_f(y - 4), draw_test_f(40), draw_test_f(1)};
        }
        PageEntry& main = menu.page_map.at(PauseGraph::kMainPage);
        for (uint32_t k = 0; saves_widgets && k < 8; ++k) {
            WidgetEntry e;
            e.kind = 10;
            e.on_draw = 0x2973E8;
            e.flags = k == 2 ? kWidgetFirstPass : k == 4 ? kWidgetHidden : 0;
            menu.widget_map[0x1C0000 + k] = e;
            main.slots[k] = 0x1C0000 + k;
        }
        menu.current_page = PauseGraph::kMainPage;
        menu.menu_state = 2;
    }
    // Drawing is not read-only: it stores the slot rectangles, advances the seed and the glints,
    // and changes model requests, so two calls on one rig need not give the same list.
    MenuDrawList draw() {
        MenuDrawList list;
        pause_menu_draw(menu, game, MenuEngineFrame{}, {}, neighbours, list);
        return list;
    }
    // Works the rectangle out from the camera and two opposite corners, as x, y, width and height,
    // so the expected values do not come from what the draw pass stored.
    std::array<int32_t, 4> rect(size_t k) const {
        const FrameBox& b = (*menu.frame->boxes)[k];
        return pause_frame_box_rect(menu.frame->camera, b.corners[0], b.corners[3]);
    }
};

size_t draw_sprite_count(const MenuDrawList& list) {
    size_t n = 0;
    for (const MenuDrawItem& item : list) n += std::holds_alternative<menu_draw::LayerQuad>(item);
    return n;
}

TEST(PauseMenuDraw, PanelsFromTheFrameBoxesThenTwoPassesOfFramedItems) {
    DrawRig r;
    // Set to 0 so that the 2 found after the draw can only have been written by it.
    r.menu.model_requests[2].state = 0;
    const MenuDrawList list = r.draw();
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0], MenuDrawItem(menu_draw::Snapshot{}));
    EXPECT_EQ(list[1], MenuDrawItem(menu_draw::Dim{48}));
    EXPECT_EQ(r.menu.model_requests[2].state, 2);
    // 13 panels: slot 6 is not shown.
    size_t at = 2;
    for (size_t k = 0; k < kWidgetSlots; ++k) {
        if (k == 6) {
            EXPECT_FALSE(r.menu.slot_rects[6]);
            continue;
        }
        const auto p = r.rect(k);
        // For a box at {10, 20, 100, 50} the kept rectangle is {11, 21, 100, 50} and the fill runs
        // from 12, 22 to 110, 70, which is one pixel inside the kept one on each side.
        const std::array<int32_t, 4> kept = {p[0] + 1, p[1] + 1, p[2], p[3]};
        EXPECT_EQ(r.menu.slot_rects[k], kept) << k;
        EXPECT_EQ((*r.menu.frame->boxes)[k].rect, kept) << k;
        ASSERT_LT(at, list.size());
        EXPECT_EQ(list[at++], MenuDrawItem(menu_draw::FilledRect{p[0] + 2, p[1] + 2, p[0] + p[2], p[1] + p[3],
                                                                 PauseGraph::kMenuColour}))
            << k;
        // The widget's payload words 21 to 24 receive its slot's rectangle. This includes the
        // hidden widget on slot 4, which is given a rectangle although it is not drawn.
        if (k < 8) {
            const auto& q = r.menu.widget_map.at(0x1C0000 + static_cast<uint32_t>(k)).payload;
            EXPECT_EQ((std::array<uint32_t, 4>{q[21], q[22], q[23], q[24]}),
                      (std::array<uint32_t, 4>{static_cast<uint32_t>(kept[0]), static_cast<uint32_t>(kept[1]),
                                               static_cast<uint32_t>(kept[2]), static_cast<uint32_t>(kept[3])}));
        }
    }
    EXPECT_NE(r.rect(0), r.rect(1));
    // Then the boxes' sprites, every one on screen here.
    const size_t sprites = draw_sprite_count(list);
    EXPECT_GE(sprites, 3u * 13u);
    for (size_t i = at; i < at + sprites; ++i) EXPECT_TRUE(std::holds_alternative<menu_draw::LayerQuad>(list[i])) << i;
    at += sprites;
    // Pass 0: slot 2; pass 1: 0, 1, 3, 5, 7 (4 hidden, 6 not shown).
    EXPECT_EQ(r.fake.order(), (std::vector<uint32_t>{0x1C0002, 0x1C0000, 0x1C0001, 0x1C0003, 0x1C0005, 0x1C0007}));
    // Each framed widget adds three items: its panel, what the widget itself draws, and a clip
    // reset. Six widgets make 18.
    ASSERT_EQ(list.size(), at + 3 * 6);
    const auto kept2 = *r.menu.slot_rects[2];
    EXPECT_EQ(list[at],
              MenuDrawItem(menu_draw::Panel{kept2[0], kept2[1], kept2[2], kept2[3], PauseGraph::kMenuColour}));
    EXPECT_EQ(list[at + 1], MenuDrawItem(menu_draw::FilledRect{1, 2, 3, 4, 0x1C0002}));
    EXPECT_EQ(list[at + 2], MenuDrawItem(menu_draw::ResetClip{}));
}

TEST(PauseMenuDraw, DrawResultsAndTheUnframedFlag) {
    struct Case {
        int32_t result;
        bool unframed;
        size_t items;  // per drawn widget
    };
    // A result of 2, 4, 8 or 0x10 keeps the framed item, while 0, 1, 3 and 0x20 drop it together
    // with what the widget drew; 3 shows that bit 0 overrides bit 1. An unframed widget keeps its
    // single item whatever the result.
    const Case cases[] = {{0, false, 0}, {1, false, 0}, {2, false, 3}, {3, false, 0}, {4, false, 3}, {0x20, false, 0},
                          {0x10, false, 3}, {8, false, 3}, {1, true, 1}, {0, true, 1},  {2, true, 1}};
    for (const Case& c : cases) {
        DrawRig r;
        r.fake.draw_answer = c.result;
        if (c.unframed)
            for (auto& [k, e] : r.menu.widget_map) e.flags |= kWidgetUnframed;
        const MenuDrawList list = r.draw();
        // Two opening items, 13 panels and six widgets: result 2 gives 2 + 13 + 18 = 33 and an
        // unframed widget 2 + 13 + 6 = 21. Sprites are subtracted because their number depends on
        // the glints.
        EXPECT_EQ(list.size() - draw_sprite_count(list), 2 + 13 + 6 * c.items) << c.result << c.unframed;
    }
}

TEST(PauseMenuDraw, NothingButTheOpeningItemsWhileClosingAndNoPanelsWithoutOpenFrames) {
    DrawRig closing;
    closing.menu.menu_state = 20;
    EXPECT_EQ(closing.draw().size(), 2u);
    EXPECT_TRUE(closing.fake.draws.empty());

    DrawRig closed;
    closed.menu.frame->state = 2;
    EXPECT_EQ(closed.draw().size(), 2u) << "a widget without a rectangle is not drawn";
    DrawRig none;
    none.menu.frame.reset();
    EXPECT_EQ(none.draw().size(), 2u);
    // During a page change the panels are drawn, no widget.
    DrawRig changing;
    changing.menu.current_page = 0;
    const MenuDrawList panels_only = changing.draw();
    EXPECT_EQ(panels_only.size() - draw_sprite_count(panels_only), 2u + 13u);
    EXPECT_TRUE(changing.fake.draws.empty());
    // With slot 6 shown its widget draws too.
    DrawRig six;
    six.menu.slot6_shown = 1;
    WidgetEntry e;
    e.kind = 10;
    e.on_draw = 0x2973E8;
    six.menu.widget_map[0x1C0006] = e;
    six.menu.page_map.at(PauseGraph::kMainPage).slots[6] = 0x1C0006;
    const MenuDrawList with_six = six.draw();
    // Slot 6 brings one more panel and one more framed widget: 2 + 14 + 21 = 37.
    EXPECT_EQ(with_six.size() - draw_sprite_count(with_six), 2u + 14u + 3u * 7u);
}

// The boxes are drawn after the panels, in box order, each at the rectangle
// it keeps, through the box sprites on the menu's seed: the glint fields
// and the seed carry from frame to frame, a box off the screen is not drawn
// and leaves its glint as it was, slot 6 only when shown.
TEST(PauseMenuDraw, TheFrameBoxesDrawAfterThePanelsOnTheMenusSeed) {
    struct Case {
        const char* name;
        uint8_t slot6_shown;
        uint32_t seed;
        bool box3_off_screen;
    };
    const Case cases[] = {
        {"seed 0 starts box 0's glint at once", 0, 0, false},
        {"slot 6 shown", 1, 0, false},
        {"another seed", 0, 0x2468ACE1u, false},
        {"box 3 off the screen", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawRig r(false);
        r.menu.slot6_shown = c.slot6_shown;
        r.menu.seed = c.seed;
        if (c.box3_off_screen) {
            FrameBox& b = (*r.menu.frame->boxes)[3];
            // By the rig's projection 400 gives x = 256 - 12.7 * 144, about -1573, so the box lies
            // far to the left.
            b.corners[0][1] = draw_test_f(400);  // far off the screen
            b.corners[3][1] = draw_test_f(420);
            b.glint_active = 1;
            b.glint_phase = 100;
        }
        // The test keeps its own boxes and seed and runs the sprite routine on them alongside the
        // menu. They are copied before the first draw, since each draw advances the originals.
        auto boxes = *r.menu.frame->boxes;
        uint32_t seed = c.seed;
        for (int frame = 0; frame < 3; ++frame) {
            const MenuDrawList list = r.draw();
            std::vector<menu_draw::LayerQuad> want;
            for (size_t k = 0; k < kWidgetSlots; ++k) {
                // The skip must match the draw pass exactly. One seed runs through the boxes in
                // order, so an extra or missing box could shift the numbers of those after it.
                if (k == 6 && c.slot6_shown == 0) continue;
                const auto p = r.rect(k);
                boxes[k].rect = {p[0] + 1, p[1] + 1, p[2], p[3]};
                pause_frame_box_sprites(boxes[k].glint_phase, boxes[k].glint_active, boxes[k].rect, 0,
                                        FramePicture{}, seed, want);
            }
            const size_t panels = c.slot6_shown ? 14 : 13;
            ASSERT_EQ(list.size(), 2 + panels + want.size()) << frame;
            for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(list[2 + panels + i], MenuDrawItem(want[i])) << i;
            EXPECT_EQ(r.menu.seed, seed) << frame;
            for (size_t k = 0; k < kWidgetSlots; ++k) {
                EXPECT_EQ((*r.menu.frame->boxes)[k].glint_phase, boxes[k].glint_phase) << k;
                EXPECT_EQ((*r.menu.frame->boxes)[k].glint_active, boxes[k].glint_active) << k;
            }
        }
        EXPECT_NE(r.menu.seed, c.seed);
        if (c.box3_off_screen) {
            const auto p3 = r.rect(3);
            // Widened to 64 bits so that adding the width to a far-off coordinate cannot overflow.
            EXPECT_TRUE(int64_t{p3[0]} + 1 + p3[2] < 0 || int64_t{p3[0]} + 1 >= 512);
            EXPECT_EQ((*r.menu.frame->boxes)[3].glint_phase, 100u);
        }
        if (c.seed == 0) {
            EXPECT_EQ((*r.menu.frame->boxes)[0].glint_active, 1u);
        }
    }
}

// ---- 120 frames of a scripted pad

uint64_t menu_frame_digest(const PauseMenu& m, const PauseMenuOutput& o, const MenuDrawList& list) {
    Digest d;
    d.add(m.menu_state, m.current_page, m.pending_page, m.close_command, m.transition_timer, m.frame_counter,
          m.previous_page, m.selection, m.alt_text_state, m.slot6_shown, m.open_from_quick_menu, m.menu_open,
          m.spin_on, m.spin_angle, m.map_cursor, m.active_widget);
    for (const auto& [b, c] : m.header) d.add(b, c);
    d.add(m.seed);
    if (m.frame && m.frame->boxes)
        for (const FrameBox& b : *m.frame->boxes) d.add(b.rect, b.glint_phase, b.glint_active);
    for (const auto& [k, e] : m.widget_map) d.add(k, e.kind, e.payload, e.flags, e.slot);
    for (const auto& [k, p] : m.page_map) d.add(k, p.focus, p.pending_focus);
    for (const auto& [k, n] : m.unhandled_events) d.add(k, n);
    for (const auto& r : m.model_requests) d.add(r.state, r.rect, r.equipment, r.bytes);
    // A missing second close value is added as 0xFFFF, so it cannot be told from a real 0xFFFF.
    d.add(o.sound_events, o.suspended, o.suspended_value, o.page_entered, o.entered_page, o.back_request, o.back_value,
          o.transition_started, o.transition, o.close_kind, o.closed, o.close_value, o.close_second.value_or(0xFFFF),
          o.cancel, o.interactive, o.anim_released, o.circle_flag);
    for (const auto& e : o.equipment_changes) d.add(e);
    d.add(static_cast<uint64_t>(list.size()));
    // Just the kind of each draw item goes in, so a changed coordinate or colour inside an item
    // does not alter the digest by itself.
    for (const auto& item : list) d.add(static_cast<uint64_t>(item.index()));
    return d.finish();
}

// What the run did, by frame: pages entered, back requests, the close.
struct MenuFrameRun {
    std::vector<uint64_t> digests;
    std::vector<std::pair<int, uint32_t>> entered;
    std::vector<int> backs, closes;
};

MenuFrameRun menu_frame_run() {
    DrawRig r(false);
    // The equipment model request's widget on slot 5 of the main page.
    WidgetEntry request;
    request.kind = 24;
    request.on_draw = 0x291800;
    r.menu.widget_map[0x1C1000] = request;
    r.menu.page_map.at(PauseGraph::kMainPage).slots[5] = 0x1C1000;
    r.game.model_flags = {1, 0, 1};
    r.game.equipment = {3, 0, 5, 6};
    // The rig starts on the main page for the draw tests; this puts it back to no page, so the run
    // begins with a real opening.
    r.menu.current_page = 0;
    r.menu.menu_state = 0;
    // The text panel restarts its fade on entry; the back-and-close widget
    // takes the buttons.
    pause_menu_open(r.menu, 0, r.game);
    MenuFrameRun run;
    for (int f = 1; f <= 120; ++f) {
        MenuPadInput in;
        // The press on frame 20 starts the change on 21 and the entry falls on 33; the one on 45
        // leads to 46 and 58.
        if (f == 20 || f == 45) in.pressed = kPadTriangle;          // to the linked page and back
        if (f == 70) in.pressed = kPadCircle;                       // a back request
        if (f == 80) r.menu.page_map.at(PauseGraph::kMainPage).pending_focus = PauseGraph::kTextPanel;
        if (f == 90) in.pressed = kPadStart;                        // close
        in.held = in.pressed;
        // Repeat follows pressed here, unlike in FrameRig, so each scripted press also reaches the
        // widgets that step on repeat.
        in.repeat = in.pressed;
        const PauseMenuOutput out = pause_menu_update(r.menu, in, r.game, 0, r.neighbours);
        MenuDrawList list;
        pause_menu_draw(r.menu, r.game, MenuEngineFrame{static_cast<uint32_t>(f), {}}, {}, r.neighbours, list);
        // Taken after the draw, because drawing also changes the seed, the box rectangles and the
        // model requests that go into it.
        run.digests.push_back(menu_frame_digest(r.menu, out, list));
        if (out.page_entered) run.entered.emplace_back(f, out.entered_page);
        if (out.back_request) run.backs.push_back(f);
        if (out.closed) run.closes.push_back(f);
    }
    return run;
}

TEST(PauseMenuHeadless, OneHundredTwentyScriptedFramesTwiceGiveThePinnedDigests) {
    const MenuFrameRun run = menu_frame_run();
    const auto& a = run.digests;
    // Two runs are compared first, so a wrong pin further down points to changed behaviour and not
    // to a run that differs from itself.
    ASSERT_EQ(a, menu_frame_run().digests);
    ASSERT_EQ(a.size(), 120u);
    EXPECT_EQ(run.entered, (std::vector<std::pair<int, uint32_t>>{
                               {13, PauseGraph::kMainPage}, {33, PauseGraph::kLinkedPage}, {58, PauseGraph::kMainPage}}));
    EXPECT_EQ(run.backs, (std::vector<int>{70}));
    ASSERT_FALSE(run.closes.empty());
    // Start on frame 90 begins the close and it is reported two frames later. The run goes on to
    // frame 120, and just the first reported close is checked.
    EXPECT_EQ(run.closes.front(), 92);
    // Indices are frame numbers minus one. Most pins sit at or beside an event: 12, 32 and 57 are
    // the page entries, 19 and 44 the Triangle presses, 69 the Circle press, 79 the focus change,
    // and 89 and 91 the Start press and the close.
    const std::pair<size_t, uint64_t> pins[] = {{0, 0xdc69c6aeb5c8fac}, {12, 0xb9ff4fffc4f6603d}, {19, 0x9ef063baf5721516}, {20, 0xe6be47e1582a836d}, {32, 0xe1df0cc0321f7f5e}, {44, 0x9d72b9d93a9307ac}, {45, 0xc198af02d8d50814}, {57, 0x3ea49b074887e036}, {59, 0xca3b2f6435f8923b}, {69, 0x734be298016fa09e}, {79, 0xdb3545b49ee4d763}, {89, 0x296dc47d71ab429e}, {90, 0x89dee28481d0c0b9}, {91, 0xa22c5af011bbfcce}, {92, 0x18c25dcae730451a}, {119, 0xee7cbe79464a8b80}};
    // On a mismatch the message gives the frame counted from 1 and the digest found in hex, the
    // same form as the pins.
    for (const auto& [frame, pin] : pins) EXPECT_EQ(a[frame], pin) << "frame " << frame + 1 << std::hex << " 0x" << a[frame];
}

}  // namespace
}  // namespace qz::game
