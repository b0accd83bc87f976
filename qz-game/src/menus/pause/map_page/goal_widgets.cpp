#include "qz-game/src/menus/pause/map_page/goal_widgets.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

int32_t goal_line_count(const PauseMenu& menu) {
    return narrow<int32_t>(goal_lines(menu.page_data.current_goals, 1).lines.size());
}

}  // namespace

void apply_goal_choice(PauseMenu& menu, int32_t i) {
    const GoalLines lines = goal_lines(menu.page_data.current_goals, 1);
    if (i < 0 || static_cast<size_t>(i) >= lines.lines.size()) return;
    const GoalLine& line = lines.lines[static_cast<size_t>(i)];
    if (const auto text = menu.widgets.find(menu.display_keys[0]); text != menu.widgets.end() && text->second.kind == 1)
        text->second.texts = {line.text_id};
    if (const auto number = menu.widgets.find(menu.display_keys[1]);
        number != menu.widgets.end() && number->second.kind == 10)
        number->second.first_word = std::bit_cast<uint32_t>(line.value);
}

void enter_goals_page(PauseMenu& menu, uint32_t key, const GoalProgress& progress) {
    const int32_t b = menu.planet;
    load_planet_goals(menu.page_data, b, progress);
    const int32_t n = goal_line_count(menu);
    const auto w = menu.widgets.find(key);
    if (w == menu.widgets.end()) return;
    if (w->second.kind == 9) w->second.count = n;
    if (b <= 19) {
        const int32_t choice = at(w->second.selections, static_cast<size_t>(std::max(b, 0)));
        if (choice != -1) apply_goal_choice(menu, choice);
    }
}

void reset_list_widget(PauseMenu& menu, uint32_t key) {
    const auto w = menu.widgets.find(key);
    if (w == menu.widgets.end() || w->second.kind != 10) return;
    w->second.position = {0, -1};
    w->second.current = -1;
}

void planet_selector_input(PauseMenu& menu, uint32_t key, uint32_t input, bool planet_changed,
                           std::vector<uint32_t>& events, const GoalProgress& progress) {
    const auto w = menu.widgets.find(key);
    if (w == menu.widgets.end() || w->second.kind != 9) return;
    if (planet_changed) {
        events.push_back(1);
        load_planet_goals(menu.page_data, menu.planet, progress);
    }
    const int32_t f = w->second.count;
    if (f <= 0) return;
    int32_t& stored = at(w->second.selections, static_cast<size_t>(std::clamp(menu.planet, 0, 19)));
    const int32_t before = stored;
    int64_t s = before;
    if ((input & kGoalPrevious) != 0) s = ((s + f - 1) % f + f) % f;
    if ((input & kGoalNext) != 0) s = ((s + 1) % f + f) % f;
    stored = narrow<int32_t>(s);
    if (stored != before) events.push_back(1);
    if ((input & (kGoalPrevious | kGoalNext)) != 0 || planet_changed) {
        w->second.count = goal_line_count(menu);
        apply_goal_choice(menu, stored);
    }
}

}  // namespace qz::game
