/*
 * Routes a widget's enter, leave, update and draw events by switching on the handler number its
 * entry stores for that event. Short handlers are written in place and work on the widget's
 * payload words, whose meaning depends on the entry's kind; longer ones are calls into the other
 * menu modules. Updates steer the menu by setting pending_page or by returning true to ask for a
 * close, and report further effects through the output. Several enter handlers set up state that
 * the matching leave handler writes back or clears, so the two have to be changed together. An
 * unknown handler number is counted and the menu carries on.
 */
#include "qz-game/src/menus/pause/dispatch.hpp"

#include <bit>
#include <numbers>
#include <utility>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/menus/pause/audio.hpp"
#include "qz-game/src/menus/pause/grid.hpp"
#include "qz-game/src/menus/pause/helpdesk.hpp"
#include "qz-game/src/menus/pause/icon_column.hpp"
#include "qz-game/src/menus/pause/item_preview.hpp"
#include "qz-game/src/menus/pause/list.hpp"
#include "qz-game/src/menus/pause/map_page/goal_widgets.hpp"
#include "qz-game/src/menus/pause/map_page/map_widget.hpp"
#include "qz-game/src/menus/pause/options.hpp"
#include "qz-game/src/menus/pause/pages.hpp"
#include "qz-game/src/menus/pause/planet_select.hpp"
#include "qz-game/src/menus/pause/port/port_options.hpp"
#include "qz-game/src/menus/pause/port/port_page.hpp"
#include "qz-game/src/menus/pause/progress_pages.hpp"
#include "qz-game/src/menus/pause/saves/saves_texts.hpp"
#include "qz-game/src/menus/pause/slot_editor.hpp"
#include "qz-game/src/menus/pause/text_panel.hpp"
#include "qz-game/src/menus/pause/widgets/model_ammo.hpp"
#include "qz-game/src/menus/pause/widgets/picture_widget.hpp"

namespace qz::game {

namespace {

constexpr uint32_t kDispatchMinusOne = 0xFFFFFFFF;

// Points at the entry inside the map, so writes through it reach the menu. An unknown widget gives
// null, and the four event functions then return without doing anything.
WidgetEntry* dispatch_entry(PauseMenu& menu, uint32_t widget) {
    const auto it = menu.widget_map.find(widget);
    return it == menu.widget_map.end() ? nullptr : &it->second;
}

void dispatch_unhandled(PauseMenu& menu, const char* event) { ++menu.unhandled_events[event]; }

const PageEntry* dispatch_current_page(const PauseMenu& menu) {
    const auto it = menu.page_map.find(menu.current_page);
    return it == menu.page_map.end() ? nullptr : &it->second;
}

// Gives 0 both for an unknown current page and for a page without a link; callers that test it
// take 0 as having no page to go back to.
uint32_t dispatch_link(const PauseMenu& menu) {
    const PageEntry* page = dispatch_current_page(menu);
    return page == nullptr ? 0 : page->link;
}

// Select, R3, Start close unless opened from the quick menu (they are then
// not looked at); Triangle goes to the link, closing when there is none
// unless opened from the quick menu. `handled` tells whether either acted.
bool dispatch_close_or_back(PauseMenu& menu, const MenuPadInput& input, bool& handled) {
    // The return value alone is not enough: Triangle with a link returns false but sets `handled`,
    // and the caller must stop there instead of reading more buttons.
    handled = true;
    if ((input.pressed & kPadBackOrClose) != 0 && menu.open_from_quick_menu == 0) return true;
    if ((input.pressed & kPadTriangle) != 0) {
        if (const uint32_t link = dispatch_link(menu); link != 0) {
            menu.pending_page = link;
            return false;
        }
        return menu.open_from_quick_menu == 0;
    }
    handled = false;
    return false;
}

}  // namespace

// Does the same as dispatch_close_or_back without the `handled` flag, so a caller that gets false
// cannot tell whether a page change was just scheduled. With `remember` set, `value` is stored in
// menu.selection for both buttons, even when Triangle ends up neither changing page nor closing.
bool menu_back_or_close(PauseMenu& menu, const MenuPadInput& input, bool remember, uint32_t value) {
    if ((input.pressed & kPadBackOrClose) != 0 && menu.open_from_quick_menu == 0) {
        if (remember) menu.selection = value;
        return true;
    }
    if ((input.pressed & kPadTriangle) != 0) {
        if (remember) menu.selection = value;
        if (const uint32_t link = dispatch_link(menu); link != 0) {
            menu.pending_page = link;
            return false;
        }
        return menu.open_from_quick_menu == 0;
    }
    return false;
}

void widget_enter(PauseMenu& menu, uint32_t widget, uint32_t entry_flag, MenuFrameContext& context) {
    WidgetEntry* e = dispatch_entry(menu, widget);
    if (e == nullptr) return;
    auto& q = e->payload;
    switch (e->on_enter) {
        case 0:
        // Handlers with nothing to do are listed by number, so that they are not counted as
        // unhandled.
        case 0x28DD10:
        case 0x28DD18:
        case 0x2904E8:
        case 0x295200: return;
        case 0x28DD20:
            if (e->kind == 1) q[4] = kDispatchMinusOne;
            return;
        case 0x2903D0:
            if (e->kind != 18) return;
            // Stays 0 when no slot is empty, so a full set starts on the first slot.
            q[0] = 0;
            for (size_t k = 8; k-- > 0;) {
                // Walked from the last slot, the first empty one is written last.
                const uint32_t slot = at(context.game.quick_select, k);
                // Words 1 to 8 hold a working copy of the slots. Leaving the widget copies them
                // back to quick_select, so edits made to these words in between reach the game
                // only then.
                at(q, 1 + k) = slot;
                if (slot == 0) q[0] = narrow<uint32_t>(k);
            }
            return;
        case 0x2904A0:
            if (e->kind != 1) return;
            q[1] = context.game.item_flag2 != 0 ? menu.id_tables[0] : menu.id_tables[1];
            q[4] = kDispatchMinusOne;
            return;
        case kGridEnter: grid_enter(menu, widget, entry_flag); return;
        case kEnterItemListA: enter_item_list_a(menu, context.game); return;
        case kEnterItemListB: enter_item_list_b(menu, context.game); return;
        case 0x2904D0: menu.map_cursor = kDispatchMinusOne; return;
        case 0x290C00:
            // Starts a three-step exchange: the widget is hidden here with state 1, its first
            // update shows it and moves to state 2, and leaving resets the state to 0.
            menu.alt_text_state = 1;
            e->flags |= kWidgetHidden;
            return;
        case 0x2917D8:
            // An empty table has no first row to change, so it is tested before the index.
            if (e->kind == 0 && !e->table.empty()) e->table[0].kind = menu.engine_byte == 1 ? 0 : 3;
            return;
        case 0x291938:
            if (e->kind == 14) {
                q[0] = 0;
                // Payload words are unsigned integers, so the float is stored by its bits. It has
                // to be read back with the same bit cast; a numeric conversion would give a huge
                // number.
                q[1] = std::bit_cast<uint32_t>(std::numbers::pi_v<float>);
                q[2] = kDispatchMinusOne;
                q[3] = 0;
            }
            return;
        case 0x292450:
            // The angle restarts from 0 on each entry; the leave handler 0x2924F8 clears only
            // spin_on.
            menu.spin_on = 1;
            menu.spin_angle = 0;
            return;
        case kEnterGoalsPage:
            // enter_goals_page takes a reference, so a null source is counted as an unhandled
            // event instead of being dereferenced.
            if (context.pages.goals == nullptr) dispatch_unhandled(menu, kEventEnter);
            else enter_goals_page(menu, widget, *context.pages.goals);
            return;
        case kResetListWidget:
            // One handler number serves several kinds: 10 resets a list, 16 and 17 set up a
            // picture, and other kinds are left alone.
            if (e->kind == 10) reset_list_widget(menu, widget);
            else if (e->kind == 16 || e->kind == 17) picture_enter(menu, widget);
            return;
        case kEnterHelpHistory: {
            // The help pairs are lent to the filler for the call.
            const std::vector<int32_t> pairs = std::exchange(menu.help_pairs, {});
            enter_help_history(menu, widget, context.game.help_count, context.game.help_history, pairs);
            // The exchange emptied the menu's own list, so it must be put back; anything the
            // filler stored there meanwhile is overwritten.
            menu.help_pairs = pairs;
            return;
        }
        case kEnterLevelTable: enter_level_table(menu, widget, context.game.current_level); return;
        case kEnterSavesTable: enter_saves_table(menu, widget, menu.saves_page.card.menu_list_select); return;
        case kMapListEnter: map_list_enter(menu, widget, context.game); return;
        // While there is no current page yet (0), the mark belongs to the page about to open. The
        // update handler 0x2954C0 later sets it to 1 on Circle or 0 on Triangle.
        case 0x295450: menu.saves_page.page_marks[menu.current_page != 0 ? menu.current_page : menu.pending_page] = 0; return;
        case 0x295DE0:
            if (e->kind == 11) q[2] = q[3] = q[4] = 0;
            return;
        case 0x296920: q[32] = 0; return;
        case kEnterCheatList: enter_cheat_list(menu, widget, context.game.settings); return;
        case 0x297AD0:
            // Claims the active place for this widget. A later entry simply takes it over, which
            // is why the leave handler checks the owner.
            menu.active_flag = 1;
            menu.active_widget = widget;
            return;
        case kHelpdeskEnter: helpdesk_enter(menu); return;
        default: dispatch_unhandled(menu, kEventEnter); return;
    }
}

void widget_leave(PauseMenu& menu, uint32_t widget, PauseMenuOutput& out, MenuFrameContext& context) {
    WidgetEntry* e = dispatch_entry(menu, widget);
    if (e == nullptr) return;
    auto& q = e->payload;
    switch (e->on_leave) {
        case 0:
        case 0x28DD10:
        case 0x28DD18:
        case 0x28F7A8:
        case 0x290508:
        case 0x290BF8:
        case 0x295490:
        case 0x296960: return;
        case 0x290468:
            // Writes back the working copy made on entry; payload word 0 is the cursor and is
            // skipped.
            if (e->kind == 18)
                for (size_t k = 0; k < 8; ++k) context.game.quick_select[k] = q[1 + k];
            return;
        case 0x290CD0: menu.alt_text_state = 0; return;
        case 0x291960:
            if (e->kind == 14) q[2] = kDispatchMinusOne;
            return;
        case 0x2924F8: menu.spin_on = 0; return;
        case 0x293780:
            if (e->kind == 10) {
                // Kind 10 is shared by the saves code and the picture widget, so both get their
                // leave call.
                context.saves.widget_leave(menu, widget);
                picture_widget_leave(menu, widget);
            }
            else if (e->kind == 16) q[6] = q[7] = q[8] = kDispatchMinusOne;
            else if (e->kind == 17) q[0] = kDispatchMinusOne;
            return;
        case 0x297CC0:
            // If another widget has claimed the active place since, its claim is kept. Clearing
            // without this test would switch off a widget that was entered before this one was
            // left.
            if (menu.active_widget == widget) {
                menu.active_flag = 0;
                menu.active_widget = 0;
            }
            return;
        case 0x299268:
            menu.helpdesk.blend.reset();
            out.anim_released = 1;
            return;
        default: dispatch_unhandled(menu, kEventLeave); return;
    }
}

bool widget_update(PauseMenu& menu, uint32_t widget, PauseMenuOutput& out, MenuFrameContext& context) {
    WidgetEntry* e = dispatch_entry(menu, widget);
    if (e == nullptr) return false;
    const MenuPadInput& in = context.input;
    auto& q = e->payload;
    bool handled = false;
    switch (e->on_update) {
        case 0:
        case 0x28D788:
        case 0x28F7A0:
        case 0x297D70: return false;
        case 0x290D40: {
            // The first update after entry reveals the widget; later updates find state 2 and skip
            // this.
            if (menu.alt_text_state == 1) {
                menu.alt_text_state = 2;
                e->flags &= ~kWidgetHidden;
            }
            const PageEntry* page = dispatch_current_page(menu);
            // Back and close are answered only while the page's focus is on this widget; otherwise
            // it ignores the buttons.
            if (page != nullptr && page->focus == widget)
                return menu_back_or_close(menu, in, false, context.game.current_level);
            return false;
        }
        case 0x2921D0:
            // Differs from dispatch_close_or_back: these buttons close the menu even when it was
            // opened from the quick menu.
            if ((in.pressed & kPadBackOrClose) != 0) return true;
            if ((in.pressed & kPadTriangle) != 0) {
                if (const uint32_t link = dispatch_link(menu); link != 0) {
                    menu.pending_page = link;
                    return false;
                }
                return menu.open_from_quick_menu == 0;
            }
            if ((in.pressed & kPadCircle) != 0) {
                out.cancel = 1;
                out.back_request = true;
                out.back_value = -1;
            }
            return false;
        case 0x295310:
            if ((in.repeat & kPadCross) != 0) menu.pending_page = menu.start_pages[4];
            return false;
        case 0x2954C0: {
            const uint32_t link = dispatch_link(menu);
            // In modes 1 and 16 the page waits for Circle or Triangle. In other modes it moves to
            // the link on its first update and leaves the page mark as it was.
            if (menu.saves_page.menu_mode == 1 || menu.saves_page.menu_mode == 16) {
                if ((in.repeat & kPadCircle) != 0) {
                    menu.saves_page.cleared_word = 0;
                    menu.pending_page = link;
                    menu.saves_page.page_marks[menu.current_page] = 1;
                } else if ((in.repeat & kPadTriangle) != 0) {
                    menu.pending_page = link;
                    menu.saves_page.page_marks[menu.current_page] = 0;
                }
            } else {
                menu.pending_page = link;
            }
            return false;
        }
        case 0x295770: {
            const bool close = dispatch_close_or_back(menu, in, handled);
            // Tests `handled`, not `close`, because a scheduled page change also has to end the
            // update.
            if (handled) return close;
            if (e->kind != 0) return false;
            if ((in.repeat & (kPadCross | kPadCircle)) != 0) {
                const uint32_t before = q[4];
                // Keeps the word between 0 and 29: 28 with a step of 3 gives 31 and wraps to 1.
                // The sum is made in 64 bits so it cannot overflow before the modulo. The sound
                // plays only if the value really changed.
                q[4] = static_cast<uint32_t>((uint64_t{before} + context.step_cross) % 30);
                if (q[4] != before) out.sound_events.push_back(1);
            }
            return false;
        }
        case 0x295858: {
            const bool close = dispatch_close_or_back(menu, in, handled);
            if (handled) return close;
            if ((in.repeat & 0xA060) != 0) {
                // The value lives in word_overrides under the widget number plus 84, not in the
                // payload. An absent key counts as 0, and the result stays between 0 and 11, so 11
                // with a step of 1 returns to 0.
                const uint32_t key = wrapping_add(widget, 84u);
                const auto it = menu.word_overrides.find(key);
                const uint32_t value = it == menu.word_overrides.end() ? 0 : it->second;
                menu.word_overrides[key] = static_cast<uint32_t>((uint64_t{value} + context.step_right_cross) % 12);
                out.sound_events.push_back(1);
            }
            return false;
        }
        case 0x295C98:
            if ((in.repeat & kPadCircle) != 0) {
                if (menu.alt_status == 1 || menu.alt_status == 16) {
                    menu.pending_page = menu.alt_page;
                } else {
                    out.back_request = true;
                    out.circle_flag = 1;
                }
            }
            // Tested after Circle, so with both pressed the menu closes and circle_flag ends as 0,
            // although back_request may already be set.
            if ((in.repeat & kPadCross) != 0) {
                out.circle_flag = 0;
                return true;
            }
            return false;
        case 0x294050: {
            // The two-half picture's state word: the halves are pictures
            // entry_value and entry_value + 6 of the help-moves images.
            if (e->kind != 17) return false;
            // The state word advances once per update: 0, 1, 2, 3, 4, checking the first picture
            // at 0 and the second at 2. With no extra images n is 12, so entry 8 passes the first
            // check, but 8 + 6 = 14 fails the second and the word becomes all ones. That value and
            // 4 are final here.
            const uint64_t n = uint64_t{12} + menu.help_moves_images;
            const uint64_t entry = menu.entry_value;
            switch (q[0]) {
                case 0: q[0] = entry < n ? 1 : kDispatchMinusOne; break;
                case 1: q[0] = 2; break;
                case 2: q[0] = entry + 6 < n ? 3 : kDispatchMinusOne; break;
                case 3: q[0] = 4; break;
                default: break;
            }
            return false;
        }
        case kScriptedTextUpdate: return scripted_text_update(menu, widget, in);
        case kPictureUpdate: picture_update(menu, widget, context.game); return false;
        case kListUpdate:
            return list_widget_update(menu, widget, in, context.game.current_level, context.game.menu_values, out);
        case kGridUpdate: return grid_update(menu, widget, in, context.game, out);
        case kIconColumnUpdate: return icon_column_update(menu, widget, in, out);
        case kItemPreviewUpdate: item_preview_update(menu, widget); return false;
        case kModelPreviewUpdate: model_preview_update(menu, widget); return false;
        case kMapPageUpdate: {
            const MenuPageSources& pages = context.pages;
            map_view_input(menu, pages.sticks, in.pressed);
            // The answer is held while the page is refreshed, so the refresh comes after this
            // frame's step and still runs when the step asks for a close.
            const int32_t step = map_widget_step(menu, widget, in, context.game, pages.goals, out);
            if (pages.map_files != nullptr && pages.map_progress != nullptr)
                map_page_refresh(menu, *pages.map_files, *pages.map_progress);
            return step != 0;
        }
        case kPortChoicesUpdate: return port_page_update(menu, widget, in, out) != 0;
        case kPlanetKeysUpdate: return planet_keys_update(menu, in, context.game, out);
        case kPlanetChoiceUpdate:
            if (context.pages.goals == nullptr) {
                dispatch_unhandled(menu, kEventUpdate);
                return false;
            }
            return planet_choice_update(menu, widget, in, context.game, *context.pages.goals, out);
        case kSlotEditorUpdate: slot_editor_update(menu, widget, in, context.game, out); return false;
        case kAudioSettingsUpdate: return audio_settings_update(menu, widget, in, context.game, out);
        case kToggleListUpdate: return toggle_list_update(menu, widget, in, context.game.settings, out);
        case kOptionListUpdate: return option_list_update(menu, widget, in, context.game.settings, out);
        case 0x293398: {
            // The saves page's step and the picture widget's, their answers merged.
            const bool close = context.saves.step(e->on_update, menu, widget, in, context.game, out);
            // Gives the reference below something to bind to when the page has no picture lists.
            static const NoPictureLists no_lists;
            const PictureLists& lists = context.pages.picture_lists ? *context.pages.picture_lists : no_lists;
            const int32_t level = wrapping_cast<int32_t>(context.game.current_level);
            return picture_widget_update(menu, widget, level, lists) != 0 || close;
        }
        case 0x296990:
        case 0x296CE0:
        // The three handlers share one entry point, which receives the handler number to tell them
        // apart.
        case 0x296FC0: return context.saves.step(e->on_update, menu, widget, in, context.game, out);
        case kHelpdeskUpdate: helpdesk_update(menu, context.game, out); return false;
        default: dispatch_unhandled(menu, kEventUpdate); return false;
    }
}

// Returns the handler's own result code, and 1 for an unknown widget, for handler 0 and for an
// unhandled event. Handlers that need a source test its pointer first and break out to the tally
// at the end when it is null.
int32_t widget_draw(PauseMenu& menu, uint32_t widget, MenuFrameContext& context, MenuDrawList& list) {
    WidgetEntry* e = dispatch_entry(menu, widget);
    if (e == nullptr) return 1;
    switch (e->on_draw) {
        case 0: return 1;
        case 0x291800: {
            ModelRequest& r = menu.model_requests[0];
            // Adds nothing to the draw list: the rectangle, the equipment and the flags go into
            // the first model request, and 4 is returned. The cast turns payload words back into
            // signed coordinates, so a negative position survives.
            for (size_t k = 0; k < 4; ++k) r.rect[k] = static_cast<int32_t>(e->payload[kPayloadRect + k]);
            r.equipment = menu.equipment;
            r.bytes = context.game.model_flags;
            r.state = context.game.model_flags[0];
            return 4;
        }
        case 0x292B60: {
            // The item pairs are lent to the drawing for the call.
            std::vector<int32_t> pairs = std::exchange(menu.item_pairs, {});
            const int32_t result = context.saves.draw(e->on_draw, menu, widget, pairs, list);
            // Put back before the ammunition count is drawn, because that call also receives the
            // menu.
            menu.item_pairs = std::move(pairs);
            // The ammunition count of the same handler, its answer merged.
            if (context.pages.ammo != nullptr && context.pages.text != nullptr) {
                const int32_t drawn = draw_ammo_count(menu, widget, context.game, *context.pages.ammo,
                                                      *context.pages.text, list);
                // A nonzero answer from the ammunition count replaces the one from the saves
                // drawing; 0 lets the earlier result stand.
                if (drawn != 0) return drawn;
            }
            return result;
        }
        case 0x2973E8: {
            // This handler lends no item pairs, so the shared drawing call gets an empty list.
            std::vector<int32_t> none;
            return context.saves.draw(e->on_draw, menu, widget, none, list);
        }
        case kTextPanelDraw:
            if (context.pages.context == nullptr) break;
            return text_panel_draw(menu, widget, context.game, *context.pages.context, context.pages.image, list);
        case kListDraw:
            if (context.pages.context == nullptr) break;
            return list_widget_draw(menu, widget, *context.pages.context, list);
        case kGridDraw:
            if (context.pages.text == nullptr) break;
            // Passes the low byte of the frame count, which repeats every 256 frames: frame 260
            // arrives as 4.
            return grid_draw(menu, widget, *context.pages.text, context.game,
                             static_cast<uint8_t>(context.frame_count & 0xFFu), list);
        case kIconColumnDraw:
            if (context.pages.text == nullptr) break;
            return icon_column_draw(menu, widget, *context.pages.text, static_cast<uint8_t>(context.frame_count & 0xFFu),
                                    list);
        case kItemPreviewDraw: return item_preview_draw(menu, widget, context.game, context.pages.image);
        case kModelPreviewDraw:
            if (context.pages.text == nullptr) break;
            return model_preview_draw(menu, widget, context.game, *context.pages.text, list);
        case kSaveSlotTextDraw:
        case kSaveResultDraw:
            // The saves page's slot description and result text.
            if (context.pages.text == nullptr) break;
            // The two handlers share the test for the text source, and the handler number is
            // looked at again to choose between them.
            if (e->on_draw == kSaveSlotTextDraw) return save_slot_text_draw(menu, widget, *context.pages.text, list);
            return save_result_draw(menu, widget, saves_result_state(menu), *context.pages.text, list);
        case kFixedTextPanelDraw:
        case kButtonPromptDraw:
            if (context.pages.text == nullptr) break;
            if (e->on_draw == kButtonPromptDraw) return button_prompt_draw(menu, widget, *context.pages.text, list);
            return fixed_text_panel_draw(menu, widget, *context.pages.text, list);
        case kPortChoicesDraw:
            if (context.pages.text == nullptr) break;
            return port_page_draw(menu, widget, *context.pages.text, list);
        case kDescriptionBoxDraw:
        case kScriptedTextDraw:
            if (context.pages.text == nullptr) break;
            if (e->on_draw == kDescriptionBoxDraw) return description_box_draw(menu, widget, *context.pages.text, list);
            return scripted_text_draw(menu, widget, *context.pages.text, list);
        case kPictureDraw: return picture_draw(menu, widget, context.game, list);
        case kMovesPictureDraw: return moves_picture_draw(menu, widget, list);
        case kDrawPlanetGlobe: return draw_planet_globe(menu, widget, context.frame_count, list);
        case kDrawWidgetPreview: return draw_widget_preview(menu, widget, list);
        case kHelpdeskDraw: return helpdesk_draw(menu, widget);
        case kDrawCentredTextList:
        case kDrawGoalList:
        case kDrawMapHeader:
        case kDrawMap: {
            const MenuPageSources& pages = context.pages;
            if (pages.text == nullptr) break;
            if (e->on_draw == kDrawCentredTextList)
                return draw_centred_text_list(menu, widget, *pages.text, pages.menu_input, list);
            if (e->on_draw == kDrawGoalList) return draw_goal_list(menu, widget, *pages.text, list);
            // Tested only after the two lists, which need just the texts: without map progress
            // they are still drawn, while the header and the map count as unhandled.
            if (pages.map_progress == nullptr) break;
            if (e->on_draw == kDrawMapHeader) return draw_map_header(menu, widget, *pages.text, *pages.map_progress, list);
            return draw_map(menu, widget, *pages.text, *pages.map_progress, list);
        }
        case kStatisticsDraw:
        case kGoldBoltPageDraw:
            if (context.pages.text == nullptr) break;
            if (e->on_draw == kStatisticsDraw) return statistics_draw(menu, widget, *context.pages.text, context.game, list);
            return gold_bolt_page_draw(menu, widget, *context.pages.text, context.game, list);
        case kSlotEditorDraw:
            if (context.pages.text == nullptr) break;
            return slot_editor_draw(menu, widget, *context.pages.text, context.game,
                                    static_cast<uint8_t>(context.frame_count & 0xFFu), list);
        case kAudioSettingsDraw:
            if (context.pages.text == nullptr) break;
            return audio_settings_draw(menu, widget, *context.pages.text, context.game, list);
        case kToggleListDraw:
        case kOptionListDraw:
            if (context.pages.text == nullptr) break;
            if (e->on_draw == kToggleListDraw)
                return toggle_list_draw(menu, widget, *context.pages.text, context.game.settings, list);
            return option_list_draw(menu, widget, *context.pages.text, context.game.settings, list);
        case kStarMapDraw:
            // The pause menu draws in 416 lines.
            if (context.pages.text == nullptr) break;
            return star_map_draw(menu, widget, *context.pages.text, context.game, context.frame_count, false, list);
        case kDestinationListDraw:
            if (context.pages.context == nullptr) break;
            return destination_list_draw(menu, widget, *context.pages.context, context.game, list);
        default: break;
    }
    // Reached by an unknown handler number and by the breaks above for a null source, so both land
    // in the same count.
    dispatch_unhandled(menu, kEventDraw);
    return 1;
}

}  // namespace qz::game
