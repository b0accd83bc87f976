// The hoverboard's race and jump-bonus words beside the rider's own board
// fields of the hero record: the heading into a wall the board hit, the
// laps, the wrong-way count, the other racers' standing, the result for the
// engine, the ride's time and credited bonuses, and the jump bonus.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

// The bonus of one jump: taken over from the trick tally while the board is
// in the air, then held for a while after the landing (mode 3) or a crash
// (mode 2) and credited ten ticks after a landing.
struct BoardBonus {
    std::array<uint32_t, 4> grab_flags{};
    std::array<int32_t, 4> history{-1, -1, -1, -1};  // bonus rows of this landing and the three before
    int32_t best_tier = 0;
    int32_t grab_kind = 0;
    int32_t bonus = 0;
    uint8_t mode = 0;  // 0 idle, 1 in the air, 2 crashed, 3 landed
    uint8_t counter = 0;
    uint8_t display = 0;
    uint8_t enabled = 0;
    friend bool operator==(const BoardBonus&, const BoardBonus&) = default;
};

inline constexpr size_t kBoardRacers = 8;

struct BoardRaceState {
    std::array<int16_t, kBoardRacers> racer_laps{};
    std::array<int16_t, kBoardRacers> racer_checkpoints{};
    std::array<int16_t, kBoardRacers> racer_ranks{};
    uint64_t race_result_tag = 0;  // 1: the result is set
    uint64_t race_result_id = 0;
    int32_t race_rank = 0;
    int32_t trick_score = 0;
    int16_t laps = 0;
    uint8_t wrong_way_ticks = 0;
    uint8_t fade_pending = 0;
    uint8_t result_sent = 0;
    uint8_t scoring_seen = 0;
    uint8_t result_route = 0;  // the hero core's: the result goes to the engine without a request
    BoardBonus bonus{};
    friend bool operator==(const BoardRaceState&, const BoardRaceState&) = default;
};

}  // namespace qz::game
