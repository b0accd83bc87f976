/*
 * Checks the stepping of a pause menu widget that changes from one picture to another. Each update
 * first works out a target from the fixed picture, the level or the focused widget's selection,
 * then moves the phase at most once; leaving the widget stops it. The tests build a menu with
 * picture_menu, run updates against a map of list lengths, and compare phase, current and previous
 * picture through picture_state. The last test drives the same steps through the widget_update and
 * widget_leave hubs, next to the saves page's own routines.
 */
#include "qz-game/src/menus/pause/widgets/picture_widget.hpp"

#include <gtest/gtest.h>

#include <map>

#include "qz-game/src/menus/pause/dispatch.hpp"

namespace qz::game::test {
namespace {

constexpr uint32_t kPictureTestWidget = 0x1C0100;
constexpr uint32_t kPictureTestFocus = 0x1C0200;
constexpr uint32_t kPictureTestPage = 0x1C0300;
constexpr int32_t kPictureTestList = 0x21;

class MapPictureLists final : public PictureLists {
public:
    std::map<int32_t, uint32_t> lengths;
    uint32_t picture_list_length(int32_t id) const override {
        const auto it = lengths.find(id);
        // An id not in the map has length 0, which the update takes as no upper limit, not as a
        // list without pictures. Tests that need the limit must set a length.
        return it == lengths.end() ? 0 : it->second;
    }
};

// A picture widget with the carry words 0xC1, 0xC2, on a page whose focus is
// a widget of `focus_kind` with its selection `cursor` (list word 4, grid word 12).
PauseMenu picture_menu(int32_t options, int32_t fixed, int32_t phase, int32_t current, int32_t previous,
                       uint8_t focus_kind = 0, int32_t cursor = 0) {
    PauseMenu menu;
    WidgetEntry w;
    w.kind = kPictureWidgetKind;
    set_widget_word(w, kPictureList, kPictureTestList);
    set_widget_word(w, kPictureOptions, options);
    w.payload[2] = 0xC1, w.payload[3] = 0xC2;
    set_widget_word(w, kPicturePhase, phase);
    set_widget_word(w, kPictureCurrent, current);
    set_widget_word(w, kPictureFixed, fixed);
    set_widget_word(w, kPicturePrevious, previous);
    menu.widget_map[kPictureTestWidget] = w;
    WidgetEntry f;
    f.kind = focus_kind;
    // Only the word that belongs to the focus kind holds the cursor. The other gets 77 or 88,
    // which lies past the short lists used here, so reading the wrong word would give a refused
    // target instead of the expected move.
    set_widget_word(f, 4, focus_kind == 0 ? cursor : 77);
    set_widget_word(f, 12, focus_kind == 13 ? cursor : 88);
    menu.widget_map[kPictureTestFocus] = f;
    PageEntry page;
    page.focus = kPictureTestFocus;
    menu.page_map[kPictureTestPage] = page;
    menu.current_page = kPictureTestPage;
    return menu;
}

struct PictureState {
    int32_t phase, current, previous;
    friend bool operator==(const PictureState&, const PictureState&) = default;
};
// GoogleTest uses this to print the three numbers when a comparison fails; without it a mismatch
// would show as raw bytes.
std::ostream& operator<<(std::ostream& o, const PictureState& s) {
    return o << "{" << s.phase << ", " << s.current << ", " << s.previous << "}";
}
PictureState picture_state(const PauseMenu& menu) {
    // The widget must exist, since at() throws for a missing id.
    const WidgetEntry& w = menu.widget_map.at(kPictureTestWidget);
    return {widget_word(w, kPicturePhase), widget_word(w, kPictureCurrent), widget_word(w, kPicturePrevious)};
}

// From phase 0 or 2, a new target becomes the current picture and the phase goes to 1 or 3. The
// next update copies current to previous and settles in phase 2. For example, with target 4, {2,
// 3, 3} becomes {3, 4, 3}, and one more update makes it {2, 4, 4}.
TEST(PictureWidgetUpdate, EachPhaseMovesOnceTowardItsTarget) {
    struct Case {
        const char* name;
        int32_t options, fixed;
        uint8_t focus_kind;
        int32_t cursor;
        int32_t level;
        uint32_t length;  // of the widget's picture list
        PictureState before, after;
    };
    // The hand-over from phase 1 or 3 ignores a changed target: with the cursor at 4, {1, 3, 9}
    // still ends on picture 3. A fixed picture of -1 ends the step before that, so even phase 1
    // stays. Targets must be below the list length unless that is 0, and a negative fixed or grid
    // value is refused even then, while a negative list cursor counts as 0. A focus of the wrong
    // kind also gives picture 0.
    const Case cases[] = {
        {"phase 0 on its target stays", 0, -1, 0, 2, 0, 5, {0, 2, 9}, {0, 2, 9}},
        {"phase 0, a new target in the list", 0, -1, 0, 3, 0, 5, {0, 2, 9}, {1, 3, 9}},
        {"phase 1 hands over to 2", 0, -1, 0, 4, 0, 5, {1, 3, 9}, {2, 3, 3}},
        {"phase 2, the target changed", 0, -1, 0, 4, 0, 5, {2, 3, 3}, {3, 4, 3}},
        {"phase 3 hands over to 2", 0, -1, 0, 1, 0, 5, {3, 4, 3}, {2, 4, 4}},
        {"phase 2 on its target stays", 0, -1, 0, 4, 0, 5, {2, 4, 4}, {2, 4, 4}},
        {"stopped", 0, -1, 0, 3, 0, 5, {-1, -1, 9}, {-1, -1, 9}},
        {"phase 4 is no phase", 0, -1, 0, 3, 0, 5, {4, 1, 9}, {4, 1, 9}},
        {"the last picture of the list", 0, -1, 0, 4, 0, 5, {0, 1, 9}, {1, 4, 9}},
        {"past the list", 0, -1, 0, 5, 0, 5, {0, 1, 9}, {0, 1, 9}},
        {"an empty list takes any target", 0, -1, 0, 1000, 0, 0, {0, 1, 9}, {1, 1000, 9}},
        {"a list's negative cursor is picture 0", 0, -1, 0, -3, 0, 5, {0, 1, 9}, {1, 0, 9}},
        {"the fixed picture", picture_option::kFixed, 3, 0, 1, 2, 5, {0, 1, 9}, {1, 3, 9}},
        {"the fixed picture before the level", 0x3, 3, 0, 1, 2, 5, {0, 1, 9}, {1, 3, 9}},
        {"no fixed picture ends the step", picture_option::kFixed, -1, 0, 1, 2, 5, {1, 3, 9}, {1, 3, 9}},
        {"a negative fixed picture", picture_option::kFixed, -2, 0, 1, 2, 0, {0, 1, 9}, {0, 1, 9}},
        {"the level", picture_option::kLevel, -1, 0, 1, 2, 5, {0, 1, 9}, {1, 2, 9}},
        {"the level past the list", picture_option::kLevel, -1, 0, 1, 7, 5, {0, 1, 9}, {0, 1, 9}},
        {"a grid's selection", picture_option::kGridFocus, -1, 13, 3, 0, 5, {0, 1, 9}, {1, 3, 9}},
        {"a grid's negative selection", picture_option::kGridFocus, -1, 13, -2, 0, 0, {0, 1, 9}, {0, 1, 9}},
        {"a list where a grid is followed", picture_option::kGridFocus, -1, 0, 3, 0, 5, {0, 1, 9}, {1, 0, 9}},
        {"a grid where a list is followed", 0, -1, 13, 3, 0, 5, {0, 1, 9}, {1, 0, 9}},
        {"another kind", 0, -1, 22, 3, 0, 5, {0, 1, 9}, {1, 0, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PauseMenu menu = picture_menu(c.options, c.fixed, c.before.phase, c.before.current, c.before.previous,
                                      c.focus_kind, c.cursor);
        MapPictureLists lists;
        lists.lengths[kPictureTestList] = c.length;
        // The neighbouring list has a single picture, so looking up the wrong id would refuse
        // every target above 0.
        lists.lengths[kPictureTestList + 1] = 1;
        const WidgetEntry before = menu.widget_map.at(kPictureTestWidget);
        EXPECT_EQ(picture_widget_update(menu, kPictureTestWidget, c.level, lists), 0);
        EXPECT_EQ(picture_state(menu), c.after);
        const WidgetEntry& w = menu.widget_map.at(kPictureTestWidget);
        // These words lie outside the three that picture_state reads. They include the list, the
        // options, the fixed picture and the two carry words, and a step must leave them as they
        // were.
        for (size_t k : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{6}, size_t{8}})
            EXPECT_EQ(w.payload[k], before.payload[k]) << "word " << k;
    }
}

TEST(PictureWidgetUpdate, NoPageOrFocusFollowsPictureZeroAndOtherKindsAreLeftAlone) {
    MapPictureLists lists;
    lists.lengths[kPictureTestList] = 5;
    PauseMenu no_page = picture_menu(0, -1, 0, 2, 9);
    // With no page under 0 there is no focus to follow, and the target falls back to picture 0.
    // The widget shows picture 2, so it starts a move: {0, 2, 9} becomes {1, 0, 9}.
    no_page.current_page = 0;
    picture_widget_update(no_page, kPictureTestWidget, 0, lists);
    EXPECT_EQ(picture_state(no_page), (PictureState{1, 0, 9}));
    PauseMenu no_focus = picture_menu(0, -1, 0, 2, 9);
    // The page still names its focus, but the widget behind that id is gone; this must act like
    // having no page.
    no_focus.widget_map.erase(kPictureTestFocus);
    picture_widget_update(no_focus, kPictureTestWidget, 0, lists);
    EXPECT_EQ(picture_state(no_focus), (PictureState{1, 0, 9}));
    PauseMenu other = picture_menu(0, -1, 0, 2, 9);
    other.widget_map.at(kPictureTestWidget).kind = 16;
    // The whole widget map is compared with this copy, so a write to the focus widget or a new
    // entry for the unknown id 0x1234 would be caught as well.
    const PauseMenu kept = other;
    EXPECT_EQ(picture_widget_update(other, kPictureTestWidget, 0, lists), 0) << "answers 0: asks for no close";
    picture_widget_leave(other, kPictureTestWidget);
    EXPECT_EQ(other.widget_map, kept.widget_map);
    EXPECT_EQ(picture_widget_update(other, 0x1234, 0, lists), 0);  // no such widget
    picture_widget_leave(other, 0x1234);
    EXPECT_EQ(other.widget_map, kept.widget_map);
}

TEST(PictureWidgetLeave, ALeftWidgetStaysStoppedUntilItsPhaseIsSetAgain) {
    MapPictureLists lists;
    lists.lengths[kPictureTestList] = 5;
    PauseMenu menu = picture_menu(0, -1, 2, 3, 1, 0, 4);
    picture_widget_leave(menu, kPictureTestWidget);
    // Leaving sets phase and current to -1 but keeps the previous picture, here 1.
    EXPECT_EQ(picture_state(menu), (PictureState{-1, -1, 1}));
    // The cursor is at 4, a valid target that differs from the current -1, so only the stopped
    // phase holds the widget still.
    for (int k = 0; k < 3; ++k) picture_widget_update(menu, kPictureTestWidget, 0, lists);
    EXPECT_EQ(picture_state(menu), (PictureState{-1, -1, 1}));
    // Setting the phase to 0 is enough to start again. Current is still -1, so target 4 counts as
    // new and the move begins at once.
    set_widget_word(menu.widget_map.at(kPictureTestWidget), kPicturePhase, 0);
    picture_widget_update(menu, kPictureTestWidget, 0, lists);
    EXPECT_EQ(picture_state(menu), (PictureState{1, 4, 1}));
}

// Through the hubs: the picture widget's step and leave run beside the saves
// page's routines of the same handlers.
TEST(PictureWidgetHubs, TheUpdateAndLeaveHandlersRunThePictureWidget) {
    // Current starts at -1, so the cursor's picture 2 counts as new on the first update.
    PauseMenu menu = picture_menu(0, -1, 0, -1, -1, 0, 2);
    WidgetEntry& w = menu.widget_map.at(kPictureTestWidget);
    w.on_update = kPictureWidgetUpdate;
    w.on_leave = kPictureWidgetLeave;
    MenuGameView game;
    SavesPageWithoutGame saves;
    MapPictureLists lists;
    lists.lengths[kPictureTestList] = 3;
    MenuFrameContext context{game, saves};
    context.pages.picture_lists = &lists;
    PauseMenuOutput out;
    // The false answer matches the 0 that picture_widget_update returns: the step does not ask for
    // the menu to close.
    EXPECT_FALSE(widget_update(menu, kPictureTestWidget, out, context));
    EXPECT_EQ(picture_state(menu), (PictureState{1, 2, -1}));
    EXPECT_FALSE(widget_update(menu, kPictureTestWidget, out, context));
    EXPECT_EQ(picture_state(menu), (PictureState{2, 2, 2}));
    // A target past the list's three pictures is refused.
    set_widget_word(menu.widget_map.at(kPictureTestFocus), 4, 3);
    widget_update(menu, kPictureTestWidget, out, context);
    EXPECT_EQ(picture_state(menu), (PictureState{2, 2, 2}));
    // Without lists every list counts empty.
    context.pages.picture_lists = nullptr;
    // The same target 3 that was just refused is now accepted, because a length of 0 sets no
    // limit. The phase therefore goes from 2 to 3 with picture 2 kept as the previous one.
    widget_update(menu, kPictureTestWidget, out, context);
    EXPECT_EQ(picture_state(menu), (PictureState{3, 3, 2}));
    widget_leave(menu, kPictureTestWidget, out, context);
    EXPECT_EQ(picture_state(menu), (PictureState{-1, -1, 2}));
    // The saves page's routine is called on each of the four updates, including the one whose
    // target was refused, and once on leaving.
    EXPECT_EQ(saves.calls, (std::vector<SavesPageWithoutGame::Call>{{"step", kPictureWidgetUpdate, kPictureTestWidget},
                                                                {"step", kPictureWidgetUpdate, kPictureTestWidget},
                                                                {"step", kPictureWidgetUpdate, kPictureTestWidget},
                                                                {"step", kPictureWidgetUpdate, kPictureTestWidget},
                                                                {"leave", kPictureWidgetLeave, kPictureTestWidget}}));
    // Had the hubs not known these handlers, they would be expected among the unhandled events.
    EXPECT_TRUE(menu.unhandled_events.empty());
}

}  // namespace
}  // namespace qz::game::test
