/*
 * Steps a picture widget toward its target and stops it on leaving. All state lives in the
 * widget's payload words, which draw_widget_preview reads to decide what to show. An update either
 * takes up a new target or completes the change made by an earlier one, so a new picture needs two
 * updates.
 */
#include "qz-game/src/menus/pause/widgets/picture_widget.hpp"

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

// The kind-0 list keeps its selection in its cursor word, the kind-13 grid
// in word 12.
constexpr size_t kPictureListCursor = 4, kPictureGridCursor = 12;
constexpr uint8_t kPictureListKind = 0, kPictureGridKind = 13;

// Null for an absent widget and for one of another kind, so both public routines leave those
// untouched.
WidgetEntry* picture_widget_find(PauseMenu& menu, uint32_t widget) {
    const auto it = menu.widget_map.find(widget);
    return it == menu.widget_map.end() || it->second.kind != kPictureWidgetKind ? nullptr : &it->second;
}

// The target picture from the focused widget of the current page.
int32_t picture_focus_target(const PauseMenu& menu, bool grid) {
    const auto page = menu.page_map.find(menu.current_page);
    if (page == menu.page_map.end()) return 0;
    const auto it = menu.widget_map.find(page->second.focus);
    if (it == menu.widget_map.end()) return 0;
    const WidgetEntry& focus = it->second;
    // The grid's word is passed on as it is, and a negative one is refused later by the update. A
    // negative list cursor becomes picture 0 instead.
    if (grid) return focus.kind == kPictureGridKind ? widget_word(focus, kPictureGridCursor) : 0;
    if (focus.kind != kPictureListKind) return 0;
    const int32_t m = widget_word(focus, kPictureListCursor);
    return m < 0 ? 0 : m;
}

}  // namespace

int32_t picture_widget_update(PauseMenu& menu, uint32_t widget, int32_t level, const PictureLists& lists) {
    WidgetEntry* w = picture_widget_find(menu, widget);
    if (w == nullptr) return 0;
    const int32_t options = widget_word(*w, kPictureOptions);
    int32_t m = 0;
    // The fixed option wins over the level, and the level over the focus. A fixed picture of -1
    // returns at once, so even a change under way stays where it is.
    if ((options & picture_option::kFixed) != 0) {
        m = widget_word(*w, kPictureFixed);
        if (m == -1) return 0;
    } else if ((options & picture_option::kLevel) != 0) {
        m = level;
    } else {
        m = picture_focus_target(menu, (options & picture_option::kGridFocus) != 0);
    }
    int32_t phase = widget_word(*w, kPicturePhase);
    int32_t current = widget_word(*w, kPictureCurrent);
    int32_t previous = widget_word(*w, kPicturePrevious);
    // This step ignores the target. From phase 0 a new target 5 gives phase 1 with current 5; the
    // next update gives phase 2 with previous 5. A later target 7 passes through phase 3 back to
    // 2.
    if (phase == 1 || phase == 3) {
        phase = 2;
        previous = current;
    } else if (phase == 0 || phase == 2) {
        if (current == m) return 0;
        // Four pictures give a last index of 3, so target 4 is refused. An empty list wraps to the
        // largest value and bounds nothing.
        const uint32_t last = wrapping_sub(lists.picture_list_length(widget_word(*w, kPictureList)), 1u);
        if (m < 0 || wrapping_cast<uint32_t>(m) > last) return 0;
        current = m;
        phase = strict_add(phase, 1);
    }
    set_widget_word(*w, kPicturePhase, phase);
    set_widget_word(*w, kPictureCurrent, current);
    set_widget_word(*w, kPicturePrevious, previous);
    return 0;
}

void picture_widget_leave(PauseMenu& menu, uint32_t widget) {
    WidgetEntry* w = picture_widget_find(menu, widget);
    if (w == nullptr) return;
    // Phase -1 matches neither branch of the update, so the widget stays stopped until its phase
    // word is set again.
    set_widget_word(*w, kPicturePhase, -1);
    set_widget_word(*w, kPictureCurrent, -1);
}

}  // namespace qz::game
