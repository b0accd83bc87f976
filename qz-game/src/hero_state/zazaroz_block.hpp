// The Zazaroz's words in the hero record: the ring block the effect
// renderer draws, and the whistle's counters and lure results. Its sound
// index and the list of usable sound indices are the hero core's
// taunt_index and taunt_mask.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qz::game {

inline constexpr size_t kTauntRings = 10;

struct TauntRing {
    float radius = 0;
    uint16_t life = 0;       // ticks left
    uint16_t ring_word = 0;  // 20 when spawned
    uint8_t active = 0;
    friend bool operator==(const TauntRing&, const TauntRing&) = default;
};

struct ZazarozState {
    uint32_t taunt_rings_on = 0;  // 1: the ring block is valid this tick
    int32_t taunt_rings_tick = 0;
    std::array<TauntRing, kTauntRings> taunt_rings{};
    uint32_t ring_wait = 0;  // ticks before the next ring
    uint32_t ring_life = 0;
    float ring_rate = 0;
    std::array<float, 3> ring_center{};
    std::array<float, 3> ring_axis{};
    std::array<float, 3> ring_back{};
    uint8_t rings_reset = 0;
    uint8_t rings_off = 0;  // no new ring may start this tick
    std::vector<uint64_t> taunted;
    float taunt_radius = 0;
    int32_t taunt_hold_ticks = 0;  // held without the whistle playing
    int32_t taunt_delay = 0;
    uint32_t taunt_count = 0;
    int32_t taunt_long_hold = 0;  // ticks the whistle has played
    uint32_t taunt_calls = 0;
    uint8_t taunt_playing = 0;
    friend bool operator==(const ZazarozState&, const ZazarozState&) = default;
};

}  // namespace qz::game
