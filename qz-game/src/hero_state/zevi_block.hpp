// The Z.E.V.I.'s words in the hero record: the lock, the targets of the
// rockets of the current salvo, and the timers, counters and barrel of the
// salvo.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

inline constexpr size_t kZeviSalvoSize = 7;

// A rocket's target: whether it was locked, and the moby.
struct ZeviSalvoEntry {
    uint64_t flag = 0;
    uint64_t moby = 0;
    friend bool operator==(const ZeviSalvoEntry&, const ZeviSalvoEntry&) = default;
};

using ZeviSalvo = std::array<ZeviSalvoEntry, kZeviSalvoSize>;

struct ZeviState {
    uint64_t locked = 0;
    uint64_t target = 0;
    ZeviSalvo salvo_targets{};
    int32_t lock_timer = 0;     // ticks the lock holds without a new search
    float target_height = 0;    // the aim point above the target
    float target_life = 0;      // counted down once a rocket
    uint16_t fire_timer = 0;    // ticks to the next rocket, or the rest after a salvo
    uint16_t reticle_timer = 0; // no lock reticle while not 0
    int16_t salvo_index = 0;    // the next entry of salvo_targets
    uint8_t rockets_fired = 0;
    uint8_t barrel = 0;         // the attach point of the next rocket (0..8)
    friend bool operator==(const ZeviState&, const ZeviState&) = default;
};

}  // namespace qz::game
