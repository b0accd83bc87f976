// Values of the start state the engine copies into the game state before
// every tick (and, for the melee words, after it), beside the mirrors of
// the progress snapshot.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

// What the help block takes of the start state besides its logs.
struct HelpProgress {
    int32_t level = 0;       // the start state's current level
    uint32_t play_time = 0;  // the start state's tick counter
    std::array<uint8_t, 2> options{};  // show help texts, speak them (0 or 1)
    uint8_t allowed = 1;     // 0 while the start state's challenge byte is set and its count's low byte is not 0
    int32_t challenge_count = 0;
    friend bool operator==(const HelpProgress&, const HelpProgress&) = default;
};

struct ProgressMirrors {
    uint8_t hydropack_owned = 0;  // 0 or 1
    uint8_t second_map = 0;       // 0 or 1
    std::array<int32_t, 2> option_values{};  // the option slot's two values
    uint32_t max_hit_points = 0;
    uint8_t direct_boot = 0;  // 0 or 1
    std::array<uint64_t, 3> melee_words{};  // the start state's, after the held-wrench state was settled
    friend bool operator==(const ProgressMirrors&, const ProgressMirrors&) = default;
};

}  // namespace qz::game
