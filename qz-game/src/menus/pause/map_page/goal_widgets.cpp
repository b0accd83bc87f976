/*
 * Runs the goal and planet widgets of the pause menu: choosing a planet, stepping through its
 * goals and drawing two fixed panels. The planet selector (kind 9) keeps one remembered goal line
 * per planet in payload words 0 to 19, with -1 for none, and the number of lines in its count
 * word. planet_choice_update moves the selection and hands the buttons to planet_selector_input,
 * which loads the goals of a new planet, steps the line and shows it through apply_goal_choice.
 * The goals live in the menu's page data, so they must be loaded before lines are counted or
 * applied.
 */
#include "qz-game/src/menus/pause/map_page/goal_widgets.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/draw_items.hpp"
#include "qz-game/src/menus/pause/map_page/map_page.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/rules.hpp"

namespace qz::game {

namespace {

// The mode changes only a line's text, so this count holds for both modes.
int32_t goal_line_count(const PauseMenu& menu) {
    return narrow<int32_t>(goal_lines(menu.page_data.current_goals, 1).lines.size());
}

}  // namespace

// The line is looked up by its place among the listed goals, not among all entries. An index
// outside the list, including the -1 of a planet without a remembered line, leaves both display
// widgets as they are.
void apply_goal_choice(PauseMenu& menu, int32_t i) {
    const GoalLines lines = goal_lines(menu.page_data.current_goals, 1);
    if (i < 0 || static_cast<size_t>(i) >= lines.lines.size()) return;
    const GoalLine& line = lines.lines[static_cast<size_t>(i)];
    if (const auto text = menu.widget_map.find(menu.display_keys[0]);
        text != menu.widget_map.end() && text->second.kind == 1)
        text->second.text_ids = std::vector<uint32_t>{std::bit_cast<uint32_t>(line.text_id)};
    if (const auto number = menu.widget_map.find(menu.display_keys[1]);
        number != menu.widget_map.end() && number->second.kind == 10)
        set_widget_word(number->second, kPictureList, line.value);
}

// The goals are loaded first because the line count is taken from them, and they are loaded even
// when the widget is missing.
void enter_goals_page(PauseMenu& menu, uint32_t key, const GoalProgress& progress) {
    const int32_t b = menu.planet;
    load_planet_goals(menu.page_data, b, progress);
    const int32_t n = goal_line_count(menu);
    const auto w = menu.widget_map.find(key);
    if (w == menu.widget_map.end()) return;
    if (w->second.kind == 9) set_widget_word(w->second, kSelectorCount, n);
    if (b <= 19) {
        // A negative planet uses slot 0, as load_planet_goals does. Planets above 19 have no slot,
        // so nothing is shown for them here.
        const int32_t choice = widget_word(w->second, static_cast<size_t>(std::max(b, 0)));
        if (choice != -1) apply_goal_choice(menu, choice);
    }
}

void reset_list_widget(PauseMenu& menu, uint32_t key) {
    const auto w = menu.widget_map.find(key);
    if (w == menu.widget_map.end() || w->second.kind != 10) return;
    set_widget_word(w->second, kPicturePhase, 0);
    // Both picture words take -1 here, while the phase restarts from 0.
    set_widget_word(w->second, kPictureCurrent, -1);
    set_widget_word(w->second, kPicturePrevious, -1);
}

void planet_selector_input(PauseMenu& menu, uint32_t key, uint32_t input, bool planet_changed,
                           std::vector<uint32_t>& events, const GoalProgress& progress) {
    const auto w = menu.widget_map.find(key);
    if (w == menu.widget_map.end() || w->second.kind != 9) return;
    // The sound and the load come before the count is tested, so a change of planet has both even
    // when there is no line to step through.
    if (planet_changed) {
        events.push_back(1);
        load_planet_goals(menu.page_data, menu.planet, progress);
    }
    const int32_t f = widget_word(w->second, kSelectorCount);
    if (f <= 0) return;
    const auto slot = static_cast<size_t>(std::clamp(menu.planet, 0, 19));
    const int32_t before = widget_word(w->second, slot);
    // The sum is taken in 64 bits so that adding the count cannot overflow.
    int64_t s = before;
    // The second remainder brings negative results back into range. With 5 lines, previous goes
    // from 0 to 4 and next from 4 to 0; from the unset -1, next gives 0 and previous gives 3. When
    // both bits are set, the two steps cancel out for a line in range.
    if ((input & kGoalPrevious) != 0) s = ((s + f - 1) % f + f) % f;
    if ((input & kGoalNext) != 0) s = ((s + 1) % f + f) % f;
    const int32_t stored = narrow<int32_t>(s);
    set_widget_word(w->second, slot, stored);
    // With a single line the step lands where it began, so it makes no sound.
    if (stored != before) events.push_back(1);
    // The count is taken again after the step, and the display widgets are refreshed even if the
    // line number is the same, since another planet has other texts behind it.
    if ((input & (kGoalPrevious | kGoalNext)) != 0 || planet_changed) {
        set_widget_word(w->second, kSelectorCount, goal_line_count(menu));
        apply_goal_choice(menu, stored);
    }
}

bool planet_keys_update(PauseMenu& menu, const MenuPadInput& input, const MenuGameView& game, PauseMenuOutput& out) {
    const uint16_t pressed = input.pressed;
    if ((pressed & kPadTriangle) != 0) {
        const auto page = menu.page_map.find(menu.current_page);
        if (page != menu.page_map.end() && page->second.link != 0) {
            // Following a link only names the next page; the menu stays open, so the result is
            // false.
            menu.pending_page = page->second.link;
            return false;
        }
        return menu.open_from_quick_menu == 0;
    }
    if ((pressed & kPadStart) != 0) {
        menu.selection = game.current_level;
        return true;
    }
    if ((pressed & kPadCross) != 0) {
        out.sound_events.push_back(0);
        return true;
    }
    if ((pressed & kPadCircle) != 0) {
        menu.command_value = menu.selection;
        // The page key is kept bit for bit in a signed field.
        menu.return_page = std::bit_cast<int32_t>(menu.current_page);
        menu.return_state = 15;
        // This branch makes its request through close_command and still falls through to the false
        // at the end; the true result belongs to the plain closes.
        menu.close_command = 3;
        out.sound_events.push_back(0);
    }
    return false;
}

bool planet_choice_update(PauseMenu& menu, uint32_t widget, const MenuPadInput& input, const MenuGameView& game,
                          const GoalProgress& progress, PauseMenuOutput& out) {
    const auto page = menu.page_map.find(menu.current_page);
    if (page == menu.page_map.end() || page->second.focus != widget) {
        // Out of focus, the selected planet's line goes back to -1. The limit of 19 keeps the
        // write inside the per-planet words and off the payload words behind them.
        const auto w = menu.widget_map.find(widget);
        if (w != menu.widget_map.end() && w->second.kind == 9 && menu.selection <= 19)
            set_widget_word(w->second, menu.selection, -1);
        return false;
    }
    const uint16_t pressed = input.pressed;
    if ((pressed & kPadBackOrClose) != 0 && menu.open_from_quick_menu == 0) return true;
    // A planet past the unlocked bytes is reachable only as the current level.
    const auto reachable = [&](uint32_t p) {
        return p == game.current_level || (p < game.planet_unlocked.size() && game.planet_unlocked[p] != 0);
    };
    const uint32_t f = menu.selection;
    uint32_t q = f;
    // The search stops at the first reachable planet and leaves q unchanged when there is none up
    // to 19, so the selection does not wrap.
    if ((pressed & kPadR1) != 0 && f < 19)
        for (uint32_t p = f + 1; p <= 19; ++p)
            if (reachable(p)) {
                q = p;
                break;
            }
    uint32_t r = q;
    // This search starts from the result of R1. With both pressed and planets 5 and 7 reachable
    // but 6 not, 5 moves to 7 and back to 5, which counts as no change. The loop decrements after
    // its test, so it visits q - 1 down to 0 without wrapping the unsigned index.
    if ((pressed & kPadL1) != 0 && q >= 1)
        for (uint32_t p = q; p-- > 0;)
            if (reachable(p)) {
                r = p;
                break;
            }
    const bool changed = r != f;
    menu.selection = r;
    // The goal pages and the selector read the chosen planet; the selector
    // loads its goals and plays the move's sound when it changed.
    menu.planet = wrapping_cast<int32_t>(r);
    std::vector<uint32_t> sounds;
    planet_selector_input(menu, widget, pressed, changed, sounds, progress);
    for (const uint32_t sound : sounds) out.sound_events.push_back(narrow<uint8_t>(sound));
    // Triangle is read after the move, so the linked page opens with the planet chosen in this
    // same step.
    if ((pressed & kPadTriangle) != 0) {
        if (page->second.link != 0) {
            menu.pending_page = page->second.link;
        } else if (menu.open_from_quick_menu == 0) {
            return true;
        }
    }
    return false;
}

int32_t fixed_text_panel_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, MenuDrawList& list) {
    const auto e = menu.widget_map.find(widget);
    if (e == menu.widget_map.end()) return 1;
    const int32_t w = std::bit_cast<int32_t>(at(e->second.payload, kPayloadRect + 2));
    const int32_t h = std::bit_cast<int32_t>(at(e->second.payload, kPayloadRect + 3));
    constexpr uint8_t kFont = 0;
    hud_item::CaptionText wrapped;
    wrapped.text = port_menu_text(source, 20333);
    wrapped.layout = {0, narrow<int16_t>(h), 4, narrow<int16_t>(strict_sub(w, 4)), narrow<int16_t>(w / 2), 6, 0, 0};
    wrapped.size = 16;
    wrapped.style = kTextBoxCentreX;
    wrapped.zero = 0;
    wrapped.colour = kMenuTextColour;
    wrapped.font = kFont;
    list.emplace_back(HudItem{std::move(wrapped)});
    const HudText title = port_menu_text(source, 20287);
    // Both halves are truncated on their own: a width of 301 and a title of 101 give 150 - 50 =
    // 100.
    push_menu_text(list, kFont, strict_sub(w / 2, hud_text_width(source, kFont, title) / 2), strict_sub(h, 64),
                   kMenuTextColour, title);
    const HudText first = port_menu_text(source, 21067), second = port_menu_text(source, 21071);
    // The two lines share one left edge, so the shorter one is not centred by itself.
    const int32_t wider = std::max(hud_text_width(source, kFont, first), hud_text_width(source, kFont, second));
    const int32_t x = strict_sub(w, wider) / 2;
    push_menu_text(list, kFont, x, strict_sub(h, 40), kMenuTextColour, first);
    push_menu_text(list, kFont, x, strict_sub(h, 20), kMenuTextColour, second);
    return 2;
}

int32_t button_prompt_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, MenuDrawList& list) {
    const auto e = menu.widget_map.find(widget);
    if (e == menu.widget_map.end()) return 1;
    const WidgetEntry& w = e->second;
    const int32_t width = widget_width(w), h = widget_height(w);
    // The centre stays a float so that an odd height keeps its half pixel for the rounding below.
    const float c = static_cast<float>(h) / 2.0f;
    const bool left = widget_word(w, kButtonPromptSide) != 0;
    const HudText glyph = {static_cast<uint8_t>(left ? 16 : 17)};
    push_menu_text(list, 0, left ? 4 : strict_sub(width, 24), strict_sub(h / 2, 8), kMenuTextColour, glyph);
    // The nudge decides a half: up for the first two corners, down for the last two.
    const auto y_of = [](float y, double nudge) {
        // For a height of 33 the top edge is 16.5 - 16 = 0.5: with the positive nudge it becomes
        // 1, with the negative one 0. An even height gives whole numbers, which the nudge does not
        // change.
        return saturating_cast<int32_t>(host::floor_f64(static_cast<double>(y) + nudge + 0.5));
    };
    const float top = c - 16.0f, bottom = c + 16.0f;
    // The texture corners below keep their order, so the order of the screen corners does the
    // turning: on the left side u runs down the screen and v to the left, on the right side u runs
    // up and v to the right.
    const std::array<MenuPoint, 4> corners =
        left ? std::array<MenuPoint, 4>{{{48, y_of(top, 7e-7)},
                                         {48, y_of(bottom, 7e-7)},
                                         {32, y_of(top, -7e-7)},
                                         {32, y_of(bottom, -7e-7)}}}
             : std::array<MenuPoint, 4>{
                   {{4, y_of(bottom, 7e-7)}, {4, y_of(top, 7e-7)}, {20, y_of(bottom, -7e-7)}, {20, y_of(top, -7e-7)}}};
    list.emplace_back(menu_frame_quad(wrapping_cast<uint64_t>(menu_button_image(source, 6)), corners,
                                      {{{0, 0}, {32, 0}, {0, 16}, {32, 16}}}, kMenuPlainColour));
    return 2;
}

}  // namespace qz::game
