// The goals of the shown planet: each goal's state (hidden, shown,
// completed) worked out from the game's progress, and the goal lines the
// pause pages show.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-game/src/game_state/progress.hpp"
#include "qz-game/src/menus/pause/pause_tables.hpp"

namespace qz::game {

// What the goal conditions read of the progress: the flag lists A (20), B
// (74, two halves of 37) and D (128), the state word of each of the 121
// tracked objects (list C), and per planet its four special flags and
// whether it has map data.
struct GoalPlanet {
    std::array<uint8_t, 4> special{};
    uint8_t has_map_data = 0;
};
struct GoalProgress {
    std::array<uint8_t, 20> list_a{};
    std::array<uint8_t, 74> list_b{};
    std::array<int32_t, 121> list_c{};
    std::array<uint8_t, 128> list_d{};
    std::vector<GoalPlanet> planets;
};

// From the start state: A the planet flags, B the owned then the obtained
// items, C the fourth word of each interaction record, D the progress
// bytes; a planet's special flags are its gold bolts and it has map data
// once entered.
GoalProgress goal_progress_from(const StartState& start);

uint32_t goal_special(const GoalProgress& progress, uint32_t address, uint32_t argument);
bool goal_condition(const GoalProgress& progress, uint32_t type, uint32_t argument);
// Sets every goal's state and run-time value; true when no goal is open
// (state 1 and listed).
bool goal_states(std::vector<GoalEntry>& goals, const GoalProgress& progress, int32_t planet);

struct GoalLine {
    int32_t text_id = 0;
    int32_t value = 0;
    uint8_t completed = 0;
    friend bool operator==(const GoalLine&, const GoalLine&) = default;
};
struct GoalLines {
    std::vector<GoalLine> lines;
    bool all_done = true;  // every goal never listed or completed
};
GoalLines goal_lines(std::span<const GoalEntry> goals, uint32_t mode);

// The shown planet's goals copied out of the tables (a negative planet is
// 0; one past the tables gives none), then their states; true when no goal
// is open.
bool load_planet_goals(PausePageData& data, int32_t planet, const GoalProgress& progress);

inline constexpr int32_t kGoalCompletedText = 21054;

}  // namespace qz::game
