// The small queues and marks of the game state that the engine serves after
// each tick: the hits to count, the per-level counters and the checkpoint
// tick that a checkpoint request marks.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qz::game {

// A hit the game logic reports for counting, keyed (class value, value).
struct HitCountRecord {
    uint16_t class_value = 0;
    uint32_t value = 0;
    friend bool operator==(const HitCountRecord&, const HitCountRecord&) = default;
};

inline constexpr size_t kLevelCounters = 20;

struct TickQueues {
    std::vector<HitCountRecord> hit_records;
    // One counter per level index (level number mod 20); the current level's
    // goes to its saved progress after each tick.
    std::array<int32_t, kLevelCounters> level_counters{};
    // The tick of the last checkpoint mark, and the value after it, which
    // the same mark clears.
    uint64_t checkpoint_tick = 0;
    uint32_t checkpoint_value = 0;
    friend bool operator==(const TickQueues&, const TickQueues&) = default;
};

}  // namespace qz::game
