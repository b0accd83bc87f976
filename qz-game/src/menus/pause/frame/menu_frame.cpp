/*
 * Runs the pause menu frame by frame, with PauseMenu holding the state that opening, updating and
 * drawing share. pause_menu_open puts the menu in an opening state; the next pause_menu_update
 * turns that state into a start page and requests a page change to it. A change leaves the old
 * page's widgets, runs a timer in state 1 and then enters the new page's widgets, so page changes
 * and opening take the same path. Closing works alike through state 20, and its last update fills
 * in the close result. pause_menu_draw builds the draw list from the current page and frame boxes,
 * and the widget routines are reached through the hubs of dispatch.hpp.
 */
#include "qz-game/src/menus/pause/frame/menu_frame.hpp"

#include <algorithm>

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/menus/pause/frame/pause_frame.hpp"
#include "qz-game/src/menus/pause/widgets/model_ammo.hpp"

namespace qz::game {

namespace {

// The spin angle is kept from -pi up to but not including pi. From 0 in steps of 0.02 it reaches
// 3.16 on the 158th update and wraps to about -3.123.
constexpr float kMenuFramePi = 3.14159274f;
constexpr float kMenuFrameTwoPi = 6.28318548f;
constexpr float kMenuFrameSpinStep = 0.02f;

bool menu_frame_is_kept(const PauseMenu& menu, uint32_t page) {
    return std::find(menu.kept_pages.begin(), menu.kept_pages.end(), page) != menu.kept_pages.end();
}

// The panel frames are told a slot's page word.
void menu_frame_tell(PauseMenu& menu, size_t slot, uint32_t word, bool changed) {
    // Without a frame nothing is told, but the callers still store the word in menu.header.
    if (menu.frame) pause_frame_box_start(*menu.frame, slot, word, changed);
}

// Returns a copy, so a loop over it keeps its list even if a widget routine changes the menu on
// the way. An unknown page gives all zeros, which the callers skip as empty slots.
std::array<uint32_t, kWidgetSlots> menu_frame_slots(const PauseMenu& menu, uint32_t page) {
    const auto it = menu.page_map.find(page);
    return it == menu.page_map.end() ? std::array<uint32_t, kWidgetSlots>{} : it->second.slots;
}

void menu_frame_leave_all(PauseMenu& menu, uint32_t page, PauseMenuOutput& out, MenuFrameContext& context) {
    for (const uint32_t w : menu_frame_slots(menu, page))
        if (w != 0) widget_leave(menu, w, out, context);
}

// Works in two phases over several updates. With a page pending it leaves the old page and sets
// state 1; in state 1 it counts the timer down and then enters the pending page. pending_page has
// to stay set in between, because the second phase reads its target from it.
void menu_frame_page_change(PauseMenu& menu, PauseMenuOutput& out, MenuFrameContext& context) {
    if (menu.menu_state == 1) {
        // A timer of 3 is seen as 3, 2 and 1 over three updates: the first two return here and the
        // third enters the page. A timer already at 0 enters at once.
        const int32_t before = menu.transition_timer;
        menu.transition_timer = std::max(before - 1, 0);
        if (before > 1) return;
        // The page, its state and the model tracks are all set before the first widget_enter, so
        // the routines see the new page as current. pending_page is cleared first too, so a page
        // requested by an entry routine survives and starts its change on the next update.
        menu.current_page = menu.pending_page;
        menu.pending_page = 0;
        const auto page = menu.page_map.find(menu.current_page);
        menu.menu_state = page == menu.page_map.end() ? 2 : page->second.shape;
        const std::array<uint32_t, kWidgetSlots> children = menu_frame_slots(menu, menu.current_page);
        reset_model_tracks(menu.model_tracks, menu.model_list, children);
        for (const uint32_t w : children)
            if (w != 0) widget_enter(menu, w, 0, context);
        out.page_entered = true;
        out.entered_page = menu.current_page;
        return;
    }
    if (menu.pending_page == 0) return;
    // Copied because both fields are needed after the leave routines have run and current_page has
    // been zeroed. At opening both hold the start page, so its widgets get a widget_leave before
    // their first widget_enter.
    const uint32_t left = menu.current_page, wanted = menu.pending_page;
    out.sound_events.push_back(wanted == left ? 3 : 4);
    menu_frame_leave_all(menu, left, out, context);
    const auto current = menu.page_map.find(left);
    // The old header words stay when the new page is the one the old page links to. Re-entering
    // the same page inverts that answer, unless the page is in kept_pages or the state is 35: a
    // page that does not link to itself then keeps its words, and one that does has them set
    // afresh.
    bool keep = current != menu.page_map.end() && current->second.link == wanted;
    if (wanted == left && !menu_frame_is_kept(menu, left) && menu.menu_state != 35) keep = !keep;
    const auto next = menu.page_map.find(wanted);
    // Each widget of the new page learns its slot index now, ahead of its widget_enter at the end
    // of the transition.
    if (next != menu.page_map.end())
        for (size_t k = 0; k < kWidgetSlots; ++k)
            if (const auto w = menu.widget_map.find(next->second.slots[k]); w != menu.widget_map.end())
                w->second.slot = static_cast<uint32_t>(k);
    for (size_t k = 0; k < kWidgetSlots; ++k) {
        if (keep) {
            const uint32_t word = current != menu.page_map.end() ? current->second.words[k] : 0;
            menu.header[k] = {word, true};
        } else {
            menu.header[k] = {next != menu.page_map.end() ? next->second.words[k] : 0, false};
        }
        menu_frame_tell(menu, k, menu.header[k].first, menu.header[k].second);
    }
    menu.menu_state = 1;
    // Page 0 stands for no page during the transition: widget updates are skipped, and a close
    // that starts meanwhile does not leave the old page's widgets a second time.
    menu.current_page = 0;
    menu.transition_timer = kPageChangeFrames;
    menu.previous_page = left;
    out.transition_started = true;
    out.transition = {left, wanted};
}

// Turns close_command into the close result. Command 2 reports the selection, 3 to 6 report
// command_value, and a plain close (1) gives kind 0 without a value. menu_state stays 20, so a
// further update without a new pause_menu_open reports closed again.
void menu_frame_close_output(PauseMenu& menu, PauseMenuOutput& out) {
    menu.transition_timer = 0;
    menu.menu_open = 0;
    out.closed = true;
    switch (menu.close_command) {
        case 2: out.close_kind = 1, out.close_value = menu.selection; break;
        case 5: out.close_kind = 3, out.close_value = menu.command_value; break;
        case 7: out.close_kind = 4, out.close_value = 7; break;
        case 3:
        case 4:
        case 6:
            out.close_kind = 2, out.close_value = menu.close_command, out.close_second = menu.command_value;
            break;
        default: out.close_kind = 0; break;
    }
}

}  // namespace

// Takes the selected planet from menu.selection, so the selection must be final before the call;
// pause_menu_update restores it from command_value first when it returns to state 11 or 15.
void MapPageViewPrepare::prepare(PauseMenu& menu, MenuGameView&) {
    MapPageState& page = menu.map_page;
    page.map_visible = 1;
    menu.page_data.map_state.alternate_map = progress.second_map;
    page.shown_planet = kMapPageRebuild;
    page.selected_planet = wrapping_cast<int32_t>(menu.selection);  // 0 to 19, or none above 18
    update_map_markers(menu, progress, page.selected_planet, true);
}

void pause_menu_open(PauseMenu& menu, uint32_t opening_state, const MenuGameView& game) {
    NoMenuOpenRoutines none;
    pause_menu_open(menu, opening_state, game, none);
}

void pause_menu_open(PauseMenu& menu, uint32_t opening_state, const MenuGameView& game, MenuOpenRoutines& routines) {
    // Either flag of the game shows slot 6; with both at zero the menu's own default decides.
    menu.slot6_shown = (game.slot6_flags[0] != 0 || game.slot6_flags[1] != 0) ? 1 : menu.slot6_default;
    const uint32_t a = menu.data_addresses[0], b = menu.data_addresses[1], c = menu.data_addresses[2];
    // Links the focus neighbours around slot 6. With it shown, c sits above a and below b; without
    // it, a and b lead straight to each other, so the focus cannot land on the hidden slot.
    // Entries of another kind are left as they are.
    if (auto it = menu.widget_map.find(a); it != menu.widget_map.end() && it->second.kind == 0)
        it->second.payload[2] = menu.slot6_shown != 0 ? c : b;  // up neighbour
    if (auto it = menu.widget_map.find(b); it != menu.widget_map.end() && it->second.kind == 0)
        it->second.payload[3] = menu.slot6_shown != 0 ? c : a;  // down neighbour
    // This must be one of the states the update treats as opening, or no start page is chosen.
    // return_page and return_state are not cleared here, so a return set up earlier still takes
    // effect in that update.
    menu.menu_state = opening_state;
    if (opening_state == 35) menu.opened_in_35 = 1;
    // Counts from the opening, because the update holds a close back until this counter reaches
    // kCloseEarliestFrame.
    menu.frame_counter = 0;
    menu.close_command = 0;
    // Levels 0 to 18 are preselected; 19 and above fall back to 0.
    menu.selection = game.current_level >= 19 ? 0 : game.current_level;
    routines.map_page_open(menu, game);
    menu.level_flag_a = game.current_level == 13 ? 1 : 0;
    menu.level_flag_b = (game.current_level == 0 || game.current_level == 14) ? 1 : 0;
    menu.menu_open = 1;
    routines.after_open(menu, game);
}

PauseMenuOutput pause_menu_update(PauseMenu& menu, const MenuPadInput& input, MenuGameView& game,
                                  uint8_t engine_byte, const PauseMenuNeighbours& neighbours) {
    PauseMenuOutput out;
    MenuFrameContext context{game, neighbours.saves, input};
    context.pages = neighbours.pages;
    context.step_right_cross = (input.repeat & 0x2040) != 0 ? 1 : 11;
    context.step_cross = (input.repeat & kPadCross) != 0 ? 1 : 29;

    // 1.
    menu.engine_byte = engine_byte;
    menu.frame_counter = strict_add(menu.frame_counter, 1);
    // Taken before the opening and page change steps, so it describes the state the update began
    // with. The update that enters a page still reports 0, and the next one can report 1.
    out.interactive = (menu.menu_state == 2 || menu.menu_state == 30 || menu.menu_state == 31) ? 1 : 0;

    const uint32_t s = menu.menu_state;
    if (s == 0 || s == 10 || s == 14 || s == 17 || s == 33 || s == 35 || s == 45) {
        // 2. Opening.
        menu.equipment = game.equipment;
        menu.open_from_quick_menu = 0;
        menu.previous_page = 0;
        uint32_t start = menu.start_pages[0], state = 2;
        switch (s) {
            case 10: state = 11, start = menu.start_pages[1]; break;
            case 14: state = 15, start = menu.start_pages[3]; break;
            case 33:
                state = 34, start = menu.start_pages[5];
                menu.open_from_quick_menu = 1;
                break;
            case 35: state = 35, start = menu.start_pages[6]; break;
            case 45: state = 2, start = menu.start_pages[7]; break;
            default: break;
        }
        // A stored return replaces both the start page and the state chosen above, and is cleared
        // so that it serves one opening. For states 11 and 15 the selection comes back from
        // command_value, ahead of the map preparation that reads it.
        if (menu.return_page != 0) {
            start = static_cast<uint32_t>(menu.return_page);
            state = static_cast<uint32_t>(menu.return_state);
            if (state == 11 || state == 15) menu.selection = menu.command_value;
            menu.return_page = 0;
            menu.return_state = 0;
        }
        menu.menu_state = state;
        menu.pending_page = start;
        // Making the start page both current and pending lets the page change step below run the
        // opening as a change from the page to itself. That step also replaces the opening state
        // with 1, so the opening is not repeated even for 35, which maps to itself.
        menu.current_page = start;
        if (state == 11 || state == 15) neighbours.map_view.prepare(menu, game);
        const auto page = menu.page_map.find(start);
        for (size_t k = 0; k < kWidgetSlots; ++k) {
            menu.header[k] = {page != menu.page_map.end() ? page->second.words[k] : 0, false};
            menu_frame_tell(menu, k, menu.header[k].first, false);
        }
    } else if (s == 20) {
        // 3. Closing.
        if (menu.transition_timer > 0) {
            // With a timer of 2, the first update returns at 1 and the second reaches 0 and
            // reports the close.
            menu.transition_timer -= 1;
            if (menu.transition_timer > 0) return out;
        }
        menu_frame_close_output(menu, out);
        return out;
    }

    // 4. Suspended.
    if ((menu.saves_page.menu_requests & 1u) != 0) {
        // Returns before cheats, page changes and widgets, so a running transition stands still
        // meanwhile. The frame counter and an opening have already been handled by this point.
        out.suspended = true;
        out.suspended_value = menu.current_page;
        return out;
    }
    // 5. Cheat codes.
    out.cheat_result = neighbours.cheats.recognise(input.held, input.pressed, menu.cheat_input, game);
    // 6. Page change.
    menu_frame_page_change(menu, out, context);
    // 7. Widget updates.
    if (menu.current_page != 0) {
        const auto slots = menu_frame_slots(menu, menu.current_page);
        for (const uint32_t w : slots) {
            // A widget routine can clear the current page; the remaining widgets of the copied
            // list are then not updated.
            if (menu.current_page == 0) break;
            const auto it = menu.widget_map.find(w);
            if (w == 0 || it == menu.widget_map.end() || it->second.on_update == 0) continue;
            // A close request does not end the loop, so the later widgets still update. A routine
            // that writes its own close_command and returns false keeps that value, unless a later
            // widget returns true and replaces it with 1 or 2.
            if (widget_update(menu, w, out, context))
                menu.close_command = (menu.menu_state == 15 || menu.menu_state == 16) ? 2 : 1;
        }
    }
    // 8. Focus change.
    if (const auto page = menu.page_map.find(menu.current_page);
        page != menu.page_map.end() && page->second.pending_focus != 0) {
        // Runs after all updates, so the focus does not move halfway through the widget loop.
        // pending_focus is read after the leave routine and cleared before the enter routine, so a
        // new request made while entering waits for the next update. The entry flag 1 marks a
        // focus change, against 0 for a page entry.
        widget_leave(menu, page->second.focus, out, context);
        page->second.focus = page->second.pending_focus;
        page->second.pending_focus = 0;
        widget_enter(menu, page->second.focus, 1, context);
    }
    // 9. Frames, spin and animation.
    if (menu.frame) pause_frame_step(*menu.frame);
    if (menu.spin_on == 1) {
        menu.spin_angle += kMenuFrameSpinStep;
        if (menu.spin_angle >= kMenuFramePi) menu.spin_angle -= kMenuFrameTwoPi;
        else if (menu.spin_angle < -kMenuFramePi) menu.spin_angle += kMenuFrameTwoPi;
    }
    // The Helpdesk girl's animation, while her page holds it.
    if (menu.helpdesk_model && menu.helpdesk.blend) formats::anim_advance(menu.helpdesk.anim, *menu.helpdesk_model);
    // 10. Close.
    if (menu.close_command != 0 && menu.frame_counter >= kCloseEarliestFrame) {
        menu_frame_leave_all(menu, menu.current_page, out, context);
        if (menu.frame) menu.frame->state = 2;
        for (size_t k = 0; k < 4; ++k) {
            const uint32_t mine = menu.equipment[k];
            // The pair is a changed flag and the value, with 0 sent as 38. The comparison uses the
            // unconverted value: 5 in the game and 0 here gives {1, 38}, while 0 in both gives {0,
            // 38}. The changes come with the update that starts the close, ahead of the one that
            // sets closed.
            out.equipment_changes[k] = {game.equipment[k] != mine ? 1u : 0u, mine == 0 ? 38u : mine};
        }
        menu.menu_state = 20;
        menu.current_page = 0;
        menu.transition_timer = kCloseFrames;
    }
    return out;
}

void pause_menu_draw(PauseMenu& menu, MenuGameView& game, const MenuEngineFrame& engine, std::span<const uint32_t>,
                     const PauseMenuNeighbours& neighbours, MenuDrawList& list) {
    // 1.
    list.emplace_back(menu_draw::Snapshot{});
    list.emplace_back(menu_draw::Dim{kMenuDimAlpha});
    // Requests last for one draw: they are cleared here, before the early return, so none linger
    // from the previous frame while the menu closes.
    menu.model_requests = {};
    menu.helpdesk_pose.reset();
    menu.item_preview.wanted = menu.model_preview.wanted = false;
    if (menu.menu_state == 20) return;
    MenuFrameContext context{game, neighbours.saves, {}};
    context.pages = neighbours.pages;
    context.frame_count = engine.frame_count;
    // 2. The slots' panels.
    const auto page = menu.page_map.find(menu.current_page);
    // A slot without a rectangle is skipped by the widget passes below, so no widget is drawn
    // while the frames are missing or closed.
    menu.slot_rects = {};
    const bool frames_open = menu.frame && menu.frame->boxes && menu.frame->state != 2;
    for (size_t k = 0; frames_open && k < kWidgetSlots; ++k) {
        if (k == 6 && menu.slot6_shown == 0) continue;
        FrameBox& box = (*menu.frame->boxes)[k];
        const auto r = pause_frame_box_rect(menu.frame->camera, box.corners[0], box.corners[3]);
        // For a projected rectangle {10, 20, 100, 50} the slot keeps {11, 21, 100, 50}, and the
        // fill below runs from (12, 22) to (110, 70).
        const std::array<int32_t, 4> kept = {saturating_add(r[0], 1), saturating_add(r[1], 1), r[2], r[3]};
        box.rect = kept;
        menu.slot_rects[k] = kept;
        if (page != menu.page_map.end())
            if (auto w = menu.widget_map.find(page->second.slots[k]); w != menu.widget_map.end())
                for (size_t i = 0; i < 4; ++i) w->second.payload[kPayloadRect + i] = static_cast<uint32_t>(kept[i]);
        list.emplace_back(menu_draw::FilledRect{saturating_add(r[0], 2), saturating_add(r[1], 2),
                                                saturating_add(r[0], r[2]), saturating_add(r[1], r[3]),
                                                menu.style.menu_colour});
    }
    // Then the boxes themselves, in box order, each at the rectangle it keeps;
    // their glints draw from the menu's seed.
    if (frames_open) {
        const FramePicture picture = context.pages.text ? pause_frame_picture(*context.pages.text) : FramePicture{};
        std::vector<menu_draw::LayerQuad> sprites;
        for (size_t k = 0; k < kWidgetSlots; ++k) {
            if (k == 6 && menu.slot6_shown == 0) continue;
            FrameBox& box = (*menu.frame->boxes)[k];
            pause_frame_box_sprites(box.glint_phase, box.glint_active, box.rect, 0, picture, menu.seed, sprites);
        }
        list.insert(list.end(), sprites.begin(), sprites.end());
    }
    // During a page change no page is current, so the picture ends with the panels and boxes.
    if (page == menu.page_map.end()) return;
    // 3 and 4. Two passes: the widgets of flag bit 1 first.
    for (uint32_t pass = 0; pass < 2; ++pass) {
        for (size_t k = 0; k < kWidgetSlots; ++k) {
            const auto w = menu.widget_map.find(page->second.slots[k]);
            if (w == menu.widget_map.end()) continue;
            const WidgetEntry& e = w->second;
            // The last test lets a widget through in the one pass that matches its flag, so
            // first-pass widgets lie beneath the others.
            if ((e.flags & kWidgetHidden) != 0 || e.on_draw == 0 || (k == 6 && menu.slot6_shown == 0) ||
                !menu.slot_rects[k] || ((e.flags & kWidgetFirstPass) != 0) != (pass == 0))
                continue;
            const uint32_t flags = e.flags;
            // Items go to a list of their own because the result that decides whether they are
            // kept is known only after drawing.
            MenuDrawList items;
            const int32_t result = widget_draw(menu, w->first, context, items);
            if ((flags & kWidgetUnframed) != 0) {
                // Unframed widgets are added whatever their result.
                list.insert(list.end(), items.begin(), items.end());
            } else if ((result & 0x1E) != 0 && (result & 1) == 0) {
                const std::array<int32_t, 4>& slot = *menu.slot_rects[k];
                list.emplace_back(menu_draw::Panel{slot[0], slot[1], slot[2], slot[3], menu.style.menu_colour});
                list.insert(list.end(), items.begin(), items.end());
                list.emplace_back(menu_draw::ResetClip{});
            }
        }
    }
}

}  // namespace qz::game
