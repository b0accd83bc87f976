// The electric fist's block of the hero record: the drawing flag and tick
// the renderer reads, the hits of the last drain of strike points, the ten
// lightning arcs about the fist, the fist's place and axis, the counters of
// a use and the glow's ramp.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

inline constexpr size_t kDodovoviArcs = 10;

// A lightning arc: five points, the ticks it still lives and its brightness
// (64 when born, 32 in its second tick, 0 when dead).
struct WallArc {
    std::array<std::array<Ps2Float, 3>, 5> points{};
    uint16_t life = 0;
    uint16_t brightness = 0;
    friend bool operator==(const WallArc&, const WallArc&) = default;
};

// A moby hit by a drain: its row and class id (-1 past the moby table).
struct FistHit {
    uint64_t moby = 0;
    int16_t class_id = 0;
    friend bool operator==(const FistHit&, const FistHit&) = default;
};

struct DodovoviBlock {
    uint32_t wall_drawn = 0;
    int32_t wall_tick = 0;
    std::vector<FistHit> strike_hits;
    std::array<WallArc, kDodovoviArcs> arcs{};
    std::array<Ps2Float, 3> fist_position{};
    std::array<Ps2Float, 3> fist_axis{};
    int32_t strike_count = 0;
    int32_t hit_count = 0;
    int32_t spark_count = 0;
    int32_t hit_sound_count = 0;
    uint32_t glow_in = 0;   // ticks of ramp-up left
    uint32_t glow_out = 0;  // ticks of fade-out left
    Ps2Float glow{};        // 0..1
    friend bool operator==(const DodovoviBlock&, const DodovoviBlock&) = default;
};

}  // namespace qz::game
