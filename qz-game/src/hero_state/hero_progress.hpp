// The progress values the hero record carries between the engine's records
// and the game logic: the engine fills them before each tick and takes them
// back after it.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

inline constexpr size_t kHeroProgressItems = 37;
inline constexpr size_t kHeroHelpLogBytes = 1768;

struct HeroProgress {
    // Per item: set when the HUD's item table lists the item as present.
    std::array<uint8_t, kHeroProgressItems> item_presence{};
    // The help logs as the start state holds them (the 148-entry log, the
    // 36-entry log and the 37 item records), kept beside the help block.
    std::array<uint8_t, kHeroHelpLogBytes> help_logs{};
    // Four values the start state keeps for the hero and takes back after
    // every tick.
    std::array<int32_t, 4> kept_values{};
    // The hero status's three further words and its 16-bit word.
    std::array<int32_t, 3> status_words{};
    uint16_t status_half = 0;
    // Two per-item counters the tick adds into the start state and then zeroes.
    std::array<uint32_t, kHeroProgressItems> item_counters_first{};
    std::array<uint32_t, kHeroProgressItems> item_counters_second{};
    // The held-wrench state to settle with the start state (48 bits; 0: nothing to settle).
    uint64_t melee_value = 0;
    friend bool operator==(const HeroProgress&, const HeroProgress&) = default;
};

}  // namespace qz::game
