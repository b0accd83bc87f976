// The race record a board level's race unit offers to the hero step through
// the tick view: the board weapon's targets, the track, the respawn points,
// the other racers and the race's switches. No race unit fills it yet, so
// the tick leaves it absent; tests fill it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

// A board weapon target: tag 0 empty, 2 ends the list.
struct RaceTarget {
    uint64_t tag = 2;
    uint64_t row = 0;
    std::array<formats::Ps2Float, 3> position{};
    friend bool operator==(const RaceTarget&, const RaceTarget&) = default;
};

// Another racer: bit 0 of the flags while he is in the race, and where he is.
struct RaceRacer {
    uint8_t flags = 0;
    formats::Ps2Float x{};
    formats::Ps2Float y{};
    friend bool operator==(const RaceRacer&, const RaceRacer&) = default;
};

struct RaceInfo {
    std::array<RaceTarget, 5> targets{};
    std::vector<formats::Ps2Vec> track_points;    // the checkpoints in driving order
    std::vector<formats::Ps2Vec> respawn_points;  // x, y, z, yaw
    std::vector<RaceRacer> racers;
    uint8_t award_block = 0;       // 1: no award request for a full trick
    uint8_t time_award_block = 0;  // 1: no award request for the time
    int64_t race_owner = -1;       // -1: no race is run
    int32_t result_id = -1;        // the result handed on at the finish (negative: none)
    int32_t racer_count = 0;       // the racers to rank (at most 8 are followed)
    int16_t sound_id = 439;        // the board's loop sound
    uint8_t scoring = 0;           // 1: tricks are scored
    uint8_t long_time_limit = 0;   // 1: the longer time limit of level 5
    friend bool operator==(const RaceInfo&, const RaceInfo&) = default;
};

}  // namespace qz::game
