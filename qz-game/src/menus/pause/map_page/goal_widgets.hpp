// The goal pages' widget routines: the page's entry, the list reset and the
// planet selector's input.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/menus/pause/map_page/goal_states.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

inline constexpr uint32_t kEnterGoalsPage = 0x28fe28;
inline constexpr uint32_t kResetListWidget = 0x2936e8;
inline constexpr uint32_t kGoalPrevious = 0x1000;
inline constexpr uint32_t kGoalNext = 0x4000;

void enter_goals_page(PauseMenu& menu, uint32_t key, const GoalProgress& progress);
void reset_list_widget(PauseMenu& menu, uint32_t key);
void planet_selector_input(PauseMenu& menu, uint32_t key, uint32_t input, bool planet_changed,
                           std::vector<uint32_t>& events, const GoalProgress& progress);
// Line i of the current goals into the two display widgets.
void apply_goal_choice(PauseMenu& menu, int32_t i);

}  // namespace qz::game
