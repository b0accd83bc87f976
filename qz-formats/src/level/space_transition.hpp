// The plan of steps the travel code plays when the hero leaves a planet by
// ship: waits, camera shots and the departure, chosen from the destination,
// the planet being left and a few progress flags.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::formats {

enum class TransitionKind : uint8_t { Begin = 0, Fade, Card, Movie, SetLevel, Flight, FrontEnd, Enter };

struct TransitionStep {
    TransitionKind kind = TransitionKind::Begin;
    uint8_t flag = 0;     // Card: the load flag
    uint32_t value = 0;   // Fade, Card: scaled ticks; Movie: its number
    uint64_t first = 0;   // Card: a
    uint64_t second = 0;  // Card: b
    bool operator==(const TransitionStep&) const = default;
};

// What the travel code hands in from the progress record.
struct TransitionProgress {
    uint32_t current_level = 0;
    // The level table in the console's layout, 2,620 bytes per level; only
    // each entry's byte at 2,616 is read.
    std::span<const uint8_t> level_table;
    uint8_t p1 = 0, p2 = 0, p3 = 0, p4 = 0;
};

inline constexpr uint64_t kLevelEntrySize = 2620;
inline constexpr uint64_t kLevelEntryTransitionByte = 2616;

struct TransitionPlan {
    std::vector<TransitionStep> steps;
    uint32_t level = 0;
    uint32_t level_left = 0;
    uint16_t mode = 0;
    uint8_t final_flag = 0;
};

TransitionPlan space_transition_plan(int32_t destination, Ps2Float frame_scale, const TransitionProgress& progress);

}  // namespace qz::formats
