// The help texts the game offers unasked: a hint when the hero first swims
// with the item that lets him, and one every 128 ticks for a player who
// owns many items without using them.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace qz::game {

struct HelpState;

// What the hints read of the tick: the hero's state and movement kind, his
// 37 owned bytes, the inventory's 37 per-item values and the tick counter.
struct HelpHintInput {
    uint32_t hero_state = 0;
    uint32_t hero_kind = 0;
    std::span<const uint8_t> owned;   // 37 bytes; a shorter list owns nothing past its end
    std::span<const int32_t> values;  // 37 values; a shorter list gives all-ones past its end
    uint64_t tick = 0;
};

// The hint requests of this tick as (voice id, help-log index) pairs, in
// the order they are to be asked.
std::vector<std::pair<int32_t, uint32_t>> help_hint_requests(const HelpHintInput& in, const HelpState& help);

}  // namespace qz::game
