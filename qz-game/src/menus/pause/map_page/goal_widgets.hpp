// The goal pages' widget routines: the page's entry, the list reset and the
// planet selector's input.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/menus/pause/map_page/goal_states.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

inline constexpr uint32_t kEnterGoalsPage = 0x28fe28;
inline constexpr uint32_t kResetListWidget = 0x2936e8;
inline constexpr uint32_t kGoalPrevious = 0x1000;
inline constexpr uint32_t kGoalNext = 0x4000;
inline constexpr uint32_t kPlanetChoiceUpdate = 0x28fec8;
inline constexpr uint32_t kPlanetKeysUpdate = 0x295370;
inline constexpr uint32_t kFixedTextPanelDraw = 0x292298;
inline constexpr uint32_t kButtonPromptDraw = 0x295960;
// The payload word that puts the button prompt's glyph on the left.
inline constexpr size_t kButtonPromptSide = 27;

void enter_goals_page(PauseMenu& menu, uint32_t key, const GoalProgress& progress);
void reset_list_widget(PauseMenu& menu, uint32_t key);
void planet_selector_input(PauseMenu& menu, uint32_t key, uint32_t input, bool planet_changed,
                           std::vector<uint32_t>& events, const GoalProgress& progress);
// The planet selector's step (kind 9) on the pressed buttons; true asks for
// a close. As the page's focus: Select, R3 or Start close (not when opened
// from the quick menu); R1 and then L1 move the chosen planet to the next
// and previous one that is the current level or unlocked; a new planet is
// also the goal pages' planet, its goals are loaded and the selector steps
// its line; Triangle goes to the page's link, or closes without one. Not
// the focus: the chosen planet's remembered line is forgotten.
bool planet_choice_update(PauseMenu& menu, uint32_t widget, const MenuPadInput& input, const MenuGameView& game,
                          const GoalProgress& progress, PauseMenuOutput& out);
// The planet page's keys (kind 8) on the pressed buttons, the first that
// matches only; true asks for a close. Triangle goes to the page's link, or
// closes without one (not when opened from the quick menu); Start chooses
// the current level and closes; Cross closes with sound 0; Circle closes
// with command 3 to open again on this page in state 15, the map of the
// chosen planet.
bool planet_keys_update(PauseMenu& menu, const MenuPadInput& input, const MenuGameView& game, PauseMenuOutput& out);
// The fixed text panel in the widget's rectangle (w x h), all in font 0 and
// the menu's text colour: message 20333 wrapped between 4 and w - 4 and
// centred, from y 6; message 20287 centred at h - 64; messages 21067 and
// 21071 at h - 40 and h - 20, both from the x that centres the wider.
// Result 2; 1 for a widget not in the map.
int32_t fixed_text_panel_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, MenuDrawList& list);
// The button prompt in the widget's rectangle (w x h, c = h / 2): with its
// side word set the one-byte text 16 at (4, h / 2 - 8) and button image 6
// turned a quarter between x 48 and 32, else the text 17 at (w - 24,
// h / 2 - 8) and the image turned the other way between x 4 and 20; the
// image 32 x 16 texels over c - 16 .. c + 16. Its first two corners round
// their y up from a half, the last two down. Result 2; 1 for a widget not
// in the map.
int32_t button_prompt_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, MenuDrawList& list);
// Line i of the current goals into the two display widgets.
void apply_goal_choice(PauseMenu& menu, int32_t i);

}  // namespace qz::game
